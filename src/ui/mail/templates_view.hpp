/*
 * Declares the screen that shows the saved templates and their editor and owns the model behind
 * them. The model's signals drive the private render methods, while the remaining fields remember
 * what was last drawn, which deletion awaits an answer and which layout is in force. Member order
 * matters, since destruction runs from the last member to the first.
 */
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/expander.h>
#include <gtkmm/label.h>
#include <gtkmm/messagedialog.h>

#include <memory>
#include <string>
#include <vector>

#include "ui/common/heading_block.hpp"
#include "ui/common/loading_indicator.hpp"
#include "ui/mail/compose_widgets.hpp"
#include "ui/mail/templates_model.hpp"

#include "ui/common/sliced_rows.hpp"

namespace quillhaven::ui {

// The Email templates screen: saved templates beside (or above, in narrow windows) the editor.
class TemplatesView : public Gtk::Box {
public:
    // Compared with the width of the whole window, not of this view.
    static constexpr int kSideBySideMinWidth = 1024;
    static constexpr int kEditorMinWidth = 288;

    explicit TemplatesView(AppContext& context);
    ~TemplatesView() override;

    TemplatesModel& model() { return model_; }
    // Whether the two cards sit side by side, for tests.
    bool sideBySide() const { return sideBySide_; }

protected:
    void on_size_allocate(Gtk::Allocation& allocation) override;

private:
    void render();
    void renderList();
    Gtk::Widget* templateRow(const Template& t);
    void onSubmit();
    void askDelete(std::int64_t id);
    void onDeleteAnswer(int responseId);
    void showEditor();
    void applyLayout(bool sideBySide, int editorWidth);

    // Declared first, so it outlives the widgets and callbacks that read it.
    TemplatesModel model_;

    Gtk::Button newTemplate_;
    HeadingBlock heading_;
    Gtk::Box cards_;

    Gtk::Box listCard_;
    Gtk::Box rows_;
    Gtk::Label empty_;
    LoadingIndicator loadingIndicator_;
    // The key of the rows last built; renderList() compares it to decide on a rebuild.
    std::string shownList_;
    // Not owned: the buttons belong to the rows in rows_.
    std::vector<Gtk::Button*> deleteButtons_;

    Gtk::Box editorCard_;
    Gtk::Label editorTitle_;
    Gtk::Entry name_;
    Gtk::Entry subject_;
    mailform::MultiLineField textBody_;
    Gtk::Expander htmlSection_;
    mailform::MultiLineField htmlBody_;
    Gtk::Button submit_;
    Gtk::Button cancel_;

    Gtk::Label* success_ = nullptr;
    Gtk::Label* error_ = nullptr;

    std::unique_ptr<Gtk::MessageDialog> confirm_;
    // Meaningful only while confirm_ is open.
    std::int64_t pendingDelete_ = 0;

    bool rendering_ = false;
    bool sideBySide_ = false;
    int editorWidth_ = -1;
    sigc::connection layoutCheck_;
    sigc::connection changed_;
    sigc::connection showEditor_;
    // Declared last and so destroyed first, before the rows and the model its callbacks use.
    SlicedRows slices_;
};

}  // namespace quillhaven::ui
