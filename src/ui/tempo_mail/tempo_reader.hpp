#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/textview.h>

#include <functional>
#include <memory>
#include <string>

#include "ui/common/copy_marks.hpp"
#include "ui/core/tempo_records.hpp"

namespace quillhaven::ui {

// The reader of a temporary inbox's message: heading, From, To and Received, the code and link
// buttons, and the body as plain text (HTML is never rendered).
//
// A link opens only after its whole address has been shown: "Open link" puts the address on
// screen with "Open in browser" and "Cancel"; only then can it go to the system browser.
class TempoReader : public Gtk::Box {
public:
    // `opener` hands an https address to the system browser; false when none took it.
    using Opener = std::function<bool(const std::string& address)>;

    TempoReader(std::shared_ptr<CopyMarks> marks, Opener opener);

    // Shows this message (null: none chosen). The same message again changes nothing.
    void show(const TempoMessage* message);

    // The address waiting for "Open in browser", if any.
    const std::string& pendingLink() const { return pending_; }

    // Raised when a copy button's clipboard refused.
    sigc::signal<void()>& signalCopyRefused() { return copyRefused_; }
    sigc::signal<void(const std::string&)>& signalOpenFailed() { return openFailed_; }

private:
    void showFindings(const TempoMessage& message);
    void askToOpen(const std::string& address);
    void renderPending();

    std::shared_ptr<CopyMarks> marks_;
    Opener opener_;
    std::string shownId_;
    bool shownAny_ = false;

    Gtk::Label none_;
    Gtk::Box message_;
    Gtk::Label subject_;
    Gtk::Label from_;
    Gtk::Label to_;
    Gtk::Label received_;
    Gtk::Box findings_;
    Gtk::Box confirm_;
    Gtk::Label confirmAddress_;
    Gtk::Button openNow_;
    Gtk::Button cancel_;
    Gtk::Label truncated_;
    Gtk::ScrolledWindow scroller_;
    Gtk::TextView body_;
    std::string pending_;
    sigc::signal<void()> copyRefused_;
    sigc::signal<void(const std::string&)> openFailed_;
};

}  // namespace quillhaven::ui
