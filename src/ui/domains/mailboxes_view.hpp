/*
 * Declares a box widget that owns its MailboxesModel by value and keeps pointers to cards and
 * status labels beside the widgets it holds directly. Members are destroyed in reverse order, so
 * the slices, connections and widgets go before the model they show.
 */
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include <memory>
#include <string>

#include "ui/common/confirmation.hpp"
#include "ui/common/sliced_rows.hpp"
#include "ui/common/copy_marks.hpp"
#include "ui/common/heading_block.hpp"
#include "ui/domains/mailboxes_model.hpp"

namespace quillhaven::ui {

// The Mailboxes screen: the creation card, the hosted mailboxes with their receiving addresses
// and password controls, or the card that leads to connecting a domain.
class MailboxesView : public Gtk::Box {
public:
    explicit MailboxesView(AppContext& context);
    ~MailboxesView() override;

    // The reference is mutable and valid only as long as this view lives.
    MailboxesModel& model() { return model_; }

private:
    void render();
    void renderForm();
    void renderRows();
    Gtk::Widget* row(const WorkspaceMailbox& mailbox);
    Gtk::Widget* passwordPanel(const WorkspaceMailbox& mailbox, const std::string& password);
    void onHeaderAction();
    void glideTo(Gtk::ScrolledWindow& scroller, double target);
    void askRemove(std::int64_t addressId, std::string question);
    void askReset(std::string mailboxId, std::string question);

    // Held by reference, so the context must outlive the view.
    AppContext& context_;
    MailboxesModel model_;
    std::shared_ptr<CopyMarks> marks_;
    Gtk::Button headerAction_;
    HeadingBlock heading_;

    Gtk::Box* createCard_ = nullptr;
    Gtk::ComboBoxText workspace_;
    Gtk::Entry name_;
    Gtk::Entry label_;
    Gtk::Box hint_;
    Gtk::Button submit_;

    Gtk::Box* listCard_ = nullptr;
    Gtk::Box rows_;
    Gtk::Label empty_;
    std::string shownRows_;
    std::string shownWorkspaces_;
    // The button pointers own nothing: an entry dangles once its button is destroyed.
    std::vector<std::pair<std::string, Gtk::Button*>> changeButtons_;

    Gtk::Box* connectCard_ = nullptr;
    Gtk::Label* success_ = nullptr;
    Gtk::Label* error_ = nullptr;

    Confirmation confirm_;
    bool rendering_ = false;
    sigc::connection changed_;
    sigc::connection dropped_;
    // Declared last and so destroyed first, while rows_ and model_ still exist.
    SlicedRows slices_;
};

}  // namespace quillhaven::ui
