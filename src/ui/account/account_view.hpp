/*
 * Declares a GTK box that holds its AccountModel by value beside the widgets, so the model lives
 * exactly as long as the view; the connection handles and the rendering_ flag are further state of
 * the view itself.
 */
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <sigc++/connection.h>

#include "ui/account/account_model.hpp"
#include "ui/common/heading_block.hpp"
#include "ui/common/status_lines.hpp"

namespace quillhaven::ui {

// The Account settings screen: profile, e-mail, phone, colour theme and privacy cards.
class AccountView : public Gtk::Box {
public:
    explicit AccountView(AppContext& context);
    ~AccountView() override;

    AccountModel& model() { return model_; }

private:
    void render();
    void offerAuditFile(std::string fileName);

    // Declared ahead of the widgets and connections, so it is constructed before them and
    // destroyed after them.
    AccountModel model_;
    HeadingBlock heading_;
    Gtk::Entry name_, company_;
    Gtk::Button saveProfile_;
    Gtk::Label emailDescription_;
    Gtk::Entry email_;
    Gtk::Button saveEmail_, resendEmail_;
    Gtk::Label phoneDescription_;
    Gtk::Entry phone_;
    Gtk::Button sendPhone_;
    Gtk::Box codeForm_;
    Gtk::Entry code_;
    Gtk::Button verify_, resendCode_;
    Gtk::ComboBoxText preset_;
    StatusLines status_;
    Gtk::CheckButton registered_;
    Gtk::Entry certificate_, date_, retention_;
    Gtk::Button savePrivacy_, download_;
    Gtk::Label updated_;
    StatusLines privacyStatus_;
    bool rendering_ = false;
    // Destroying a sigc::connection does not disconnect its slot, so this handle and the next need
    // an explicit disconnect to end the subscription early.
    sigc::connection changed_;
    sigc::connection auditReady_;
};

}  // namespace quillhaven::ui
