#pragma once

#include <gtkmm/button.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/dialog.h>
#include <gtkmm/entry.h>
#include <gtkmm/expander.h>
#include <gtkmm/filechoosernative.h>
#include <gtkmm/grid.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>

#include <memory>
#include <vector>

#include "ui/mail/compose_model.hpp"
#include "ui/mail/compose_widgets.hpp"

namespace quillhaven::ui {

// The modal compose dialog over the Inbox. It renders a ComposeModel the Inbox owns, so hiding
// it (close control, Escape) keeps everything typed; a send that is accepted hides it.
class ComposeDialog : public Gtk::Dialog {
public:
    ComposeDialog(Gtk::Window& parent, ComposeModel& model);
    ~ComposeDialog() override;

    // Clears the model to a fresh form and shows the dialog.
    void open();

protected:
    void on_response(int responseId) override;

private:
    void render();
    void renderFrom();
    void renderTemplates();
    void renderVariables();
    void renderAttachments();
    void onSubmit();
    void chooseFiles();
    void onFilesChosen(int responseId);

    ComposeModel& model_;
    bool rendering_ = false;

    Gtk::ScrolledWindow scroller_;
    Gtk::Box form_;

    Gtk::Box fromBox_;
    Gtk::ComboBoxText from_;
    Gtk::Label fromNote_;

    Gtk::Entry to_;
    Gtk::Button copiesToggle_;
    Gtk::Grid copies_;
    Gtk::Entry cc_;
    Gtk::Entry bcc_;

    Gtk::Box templateBox_;
    Gtk::ComboBoxText template_;
    Gtk::Box variablesPanel_;
    Gtk::Grid variablesGrid_;
    std::vector<std::string> shownVariables_;
    std::vector<Gtk::Entry*> variableEntries_;

    Gtk::Entry subject_;
    mailform::MultiLineField message_;
    Gtk::Expander htmlSection_;
    mailform::MultiLineField html_;

    Gtk::ComboBoxText category_;

    Gtk::Button chooseFiles_;
    Gtk::Box attachmentList_;
    Glib::RefPtr<Gtk::FileChooserNative> chooser_;  // the desktop's own dialog

    Gtk::Label* error_ = nullptr;
    Gtk::Button send_;

    std::vector<Sender> shownSenders_;
    std::vector<std::pair<std::int64_t, std::string>> shownTemplates_;
    std::vector<std::string> shownAttachments_;
    sigc::connection changed_;
    sigc::connection sent_;
};

}  // namespace quillhaven::ui
