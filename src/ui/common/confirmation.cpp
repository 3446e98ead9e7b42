#include "ui/common/confirmation.hpp"

#include <glibmm/main.h>

namespace quillhaven::ui {

Confirmation::~Confirmation() {
    response_.disconnect();
    dialog_.reset();
}

void Confirmation::ask(Gtk::Widget& from, const std::string& question, std::function<void(bool)> answered,
                       const std::string& title) {
    response_.disconnect();
    dialog_.reset();
    auto* window = dynamic_cast<Gtk::Window*>(from.get_toplevel());
    if (window && window->get_is_toplevel())
        dialog_ = std::make_unique<Gtk::MessageDialog>(*window, question, false, Gtk::MESSAGE_QUESTION,
                                                       Gtk::BUTTONS_OK_CANCEL, true);
    else
        dialog_ =
            std::make_unique<Gtk::MessageDialog>(question, false, Gtk::MESSAGE_QUESTION, Gtk::BUTTONS_OK_CANCEL, true);
    answered_ = std::move(answered);
    if (!title.empty()) dialog_->set_title(title);
    dialog_->set_default_response(Gtk::RESPONSE_CANCEL);
    // A destructive step is never one stray Enter away.
    if (Gtk::Widget* cancel = dialog_->get_widget_for_response(Gtk::RESPONSE_CANCEL)) cancel->grab_focus();
    response_ = dialog_->signal_response().connect(sigc::mem_fun(*this, &Confirmation::onResponse));
    dialog_->show();
}

void Confirmation::onResponse(int response) {
    // The dialog is inside its own signal emission: hide it now, let it go once that is over.
    response_.disconnect();
    dialog_->hide();
    Glib::signal_idle().connect_once([old = dialog_.release()] { delete old; });
    auto answered = std::move(answered_);
    answered_ = nullptr;
    // Last: the answer may end the screen that owns this.
    if (answered) answered(response == Gtk::RESPONSE_OK);
}

}  // namespace quillhaven::ui
