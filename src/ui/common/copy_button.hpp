#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <chrono>
#include <memory>
#include <string>

#include "ui/common/copy_marks.hpp"
#include "ui/core/i18n.hpp"

namespace quillhaven::ui {

// A button that puts a text on the system clipboard and then reads "Copied" with a check, until
// its time is up or another button of its group copies. The buttons of one group share their
// CopyMarks.
class CopyButton : public Gtk::Button {
public:
    struct Options {
        std::string accessibleName;               // "Copy TXT value"
        std::chrono::milliseconds markFor{1600};  // how long it reads "Copied"
        std::string label = _("Copy");            // at rest; empty for an icon-only button
    };

    CopyButton(std::shared_ptr<CopyMarks> marks, std::string text, Options options);
    ~CopyButton() override;

    void setText(std::string text) { text_ = std::move(text); }
    const std::string& text() const { return text_; }
    bool copied() const { return marks_->isMarked(id_); }

    // Raised when the clipboard refuses the text; the screen says so in its own words.
    sigc::signal<void()>& signalRefused() { return refused_; }

protected:
    void on_clicked() override;
    // Writes to the CLIPBOARD selection; false when the clipboard refused.
    virtual bool writeClipboard(const std::string& text);

private:
    void render();

    std::shared_ptr<CopyMarks> marks_;
    CopyMarks::Id id_;
    std::string text_;
    Options options_;
    Gtk::Box content_;
    Gtk::Image icon_;
    Gtk::Label label_;
    sigc::connection marksChanged_;
    sigc::signal<void()> refused_;
};

}  // namespace quillhaven::ui
