#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>

#include <string>

#include "ui/common/confirmation.hpp"
#include "ui/common/heading_block.hpp"
#include "ui/domains/senders_model.hpp"

#include "ui/common/sliced_rows.hpp"

namespace quillhaven::ui {

// The Sender addresses screen: the form that adds an identity and the list of identities.
class SendersView : public Gtk::Box {
public:
    explicit SendersView(AppContext& context);
    ~SendersView() override;

    SendersModel& model() { return model_; }

private:
    void render();
    Gtk::Widget* senderRow(const Sender& s);
    void onAdd();

    SendersModel model_;
    HeadingBlock heading_;
    Gtk::ComboBoxText domain_;
    Gtk::Entry name_;
    Gtk::Button add_;
    Gtk::Label noDomain_;
    Gtk::Box rows_;
    Gtk::Label empty_;
    std::string shownRows_;
    std::string shownDomains_;
    Gtk::Label* success_ = nullptr;
    Gtk::Label* error_ = nullptr;
    Confirmation confirm_;
    bool rendering_ = false;
    SlicedRows slices_;  // last: it stops before the rest goes
    sigc::connection changed_;
};

}  // namespace quillhaven::ui
