/*
 * Declares a form widget that owns its model and redraws itself from it. Some members record what
 * was last built, so that a render can tell a changed list from changed text.
 */
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/filechoosernative.h>
#include <gtkmm/label.h>
#include <gtkmm/spinner.h>

#include <map>
#include <string>
#include <vector>

#include "ui/common/heading_block.hpp"
#include "ui/mail/bulk_send_model.hpp"
#include "ui/mail/compose_widgets.hpp"

namespace quillhaven::ui {

// The Bulk send screen: the campaign form, and the totals the service reported for it.
class BulkSendView : public Gtk::Box {
public:
    explicit BulkSendView(AppContext& context);
    ~BulkSendView() override;

    BulkSendModel& model() { return model_; }

private:
    void render();
    void renderPickers();
    void renderVariables();
    void renderResult();
    void chooseImportFile();
    void onImportAnswer(int responseId);

    // Declared first so that it is destroyed last, after the widgets whose handlers point into it.
    BulkSendModel model_;

    HeadingBlock heading_;
    Gtk::Box formCard_;
    Gtk::ComboBoxText domain_;
    Gtk::Label recipientCount_;
    Gtk::Button import_;
    // Keeps the chooser alive while it is open.
    Glib::RefPtr<Gtk::FileChooserNative> importDialog_;
    mailform::MultiLineField recipients_;
    Gtk::Label invalidRecipients_;
    Gtk::Box templateRow_;
    Gtk::ComboBoxText template_;
    Gtk::Box variablesBox_;
    std::vector<std::string> shownVariables_;
    // Not owned: the entries belong to variablesBox_ and are valid until its next rebuild.
    std::map<std::string, Gtk::Entry*> variableEntries_;
    Gtk::Entry subject_;
    mailform::MultiLineField message_;
    Gtk::Box submitRow_;
    Gtk::Button submit_;
    Gtk::Spinner progress_;

    Gtk::Box resultCard_;
    Gtk::Label totalValue_;
    Gtk::Label sentValue_;
    Gtk::Label failedValue_;
    Gtk::Label* error_ = nullptr;

    std::string shownPickers_;
    // True while render() writes to the widgets; the change handlers then do nothing.
    bool rendering_ = false;
    sigc::connection changed_;
};

}  // namespace quillhaven::ui
