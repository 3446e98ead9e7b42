/*
 * Lays out a loading page and a result card in one stack and copies the model's state into them. A
 * click on the brand link or the button goes to the model, whose change signal leads back to
 * refresh, the one place where texts and sensitivity are set.
 */
#include "ui/auth/verify_email_view.hpp"

#include "ui/common/loading_indicator.hpp"

#include "ui/common/widgets.hpp"
#include "ui/core/i18n.hpp"

namespace quillhaven::ui {

VerifyEmailView::VerifyEmailView(AppContext& context) : model_(context) {
    addClass(*this, "qh-auth");
    add(*Gtk::make_managed<LoadingIndicator>(_(VerifyEmailModel::kLoadingName)), "checking");

    auto* page = Gtk::make_managed<AuthPage>();
    Gtk::Box& card = page->card();
    auto* brand = makeBrandLink();
    brand->signal_clicked().connect(sigc::mem_fun(model_, &VerifyEmailModel::openHome));
    card.pack_start(*brand, Gtk::PACK_SHRINK);
    title_ = makeLabel("", "qh-auth-title");
    description_ = makeLabel("", "qh-muted");
    button_ = Gtk::make_managed<Gtk::Button>();
    addClass(*button_, "suggested-action");
    error_ = makeAlertLine();
    status_ = makeStatusLine();
    card.pack_start(*title_, Gtk::PACK_SHRINK);
    card.pack_start(*description_, Gtk::PACK_SHRINK);
    card.pack_start(*button_, Gtk::PACK_SHRINK);
    card.pack_start(*error_, Gtk::PACK_SHRINK);
    card.pack_start(*status_, Gtk::PACK_SHRINK);
    add(*page, "result");

    button_->signal_clicked().connect(sigc::mem_fun(model_, &VerifyEmailModel::activateButton));
    model_.signalChanged().connect(sigc::mem_fun(*this, &VerifyEmailView::refresh));
    // A GtkStack switches to a child only if that child is itself visible, so the pages are shown
    // before refresh picks one.
    show_all_children();
    // The model may already have failed in its own constructor, before the signal was connected;
    // this call draws that state.
    refresh();
}

void VerifyEmailView::refresh() {
    const bool checking = model_.phase() == VerifyEmailModel::Phase::Checking;
    // These names must match the ones given to add() in the constructor.
    set_visible_child(checking ? "checking" : "result");
    title_->set_text(model_.title());
    description_->set_text(model_.description());
    button_->set_label(model_.buttonLabel());
    button_->set_sensitive(model_.buttonSensitive());
    showLine(*error_, model_.errorText());
    showLine(*status_, model_.statusText());
}

}  // namespace quillhaven::ui
