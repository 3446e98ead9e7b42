/*
 * Shows the model's single line of text and reads it again at each change signal. Success draws
 * nothing new, as the model then replaces the route.
 */
#include "ui/auth/callback_view.hpp"

#include <atkmm/object.h>

#include "ui/common/widgets.hpp"

namespace quillhaven::ui {

CallbackView::CallbackView(AppContext& context) : Gtk::Box(Gtk::ORIENTATION_VERTICAL), model_(context) {
    addClass(*this, "qh-auth");
    line_ = Gtk::make_managed<Gtk::Label>();
    line_->set_halign(Gtk::ALIGN_CENTER);
    line_->set_valign(Gtk::ALIGN_CENTER);
    line_->set_line_wrap(true);
    addClass(*line_, "dim-label");
    pack_start(*line_, Gtk::PACK_EXPAND_WIDGET);
    model_.signalChanged().connect(sigc::mem_fun(*this, &CallbackView::refresh));
    // The model can fail in its constructor, before the signal is connected.
    refresh();
    show_all_children();
}

void CallbackView::refresh() {
    line_->set_text(model_.text());
    if (model_.failed()) line_->get_accessible()->set_role(Atk::ROLE_ALERT);
}

}  // namespace quillhaven::ui
