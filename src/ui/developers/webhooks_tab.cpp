/*
 * Keeps the endpoint form, the endpoint blocks and the recent messages in step with
 * DevelopersModel. The constructor lays out the fixed parts and wires them to the model; render()
 * then compares two text signatures with the ones last drawn and rebuilds only the list that
 * changed. Rebuilding the endpoints goes through webhookBlock() and deliveryBlock(), which also
 * refill the button list and the two pointers of the signature check. Sensitivity and the check's
 * outcome are applied after that on every render, as they can change without a rebuild.
 */
#include "ui/developers/webhooks_tab.hpp"

#include <gtkmm/separator.h>
#include <sigc++/adaptors/track_obj.h>

#include "ui/core/i18n.hpp"
#include "ui/developers/developer_widgets.hpp"

namespace quillhaven::ui {

using namespace devui;

WebhooksTab::WebhooksTab(DevelopersModel& model)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 16),
      model_(model),
      picker_(model),
      hooks_(Gtk::ORIENTATION_VERTICAL, 8),
      recent_(Gtk::ORIENTATION_VERTICAL, 0) {
    auto* connect = card("network-transmit-symbolic", _("Connect an inbox webhook"),
                         _("Quillhaven will post received-message events to your endpoint. Use HTTPS and keep your "
                           "signing secret private."));
    connect->pack_start(*field(_("Receiving address"), picker_), Gtk::PACK_SHRINK);
    auto* form = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    url_.set_placeholder_text("https://hooks.example.com/quillhaven-hook");
    url_.set_input_purpose(Gtk::INPUT_PURPOSE_URL);
    url_.set_hexpand(true);
    setAccessible(url_, _("Endpoint URL"));
    form->pack_start(url_, Gtk::PACK_EXPAND_WIDGET);
    secret_.set_placeholder_text(_("Signing secret"));
    secret_.set_hexpand(true);
    setAccessible(secret_, _("Signing secret"));
    form->pack_start(secret_, Gtk::PACK_EXPAND_WIDGET);
    add_ = button(_("Add webhook"), "list-add-symbolic");
    addClass(*add_, "suggested-action");
    form->pack_start(*add_, Gtk::PACK_SHRINK);
    connect->pack_start(*form, Gtk::PACK_SHRINK);
    pack_start(*connect, Gtk::PACK_SHRINK);

    auto* endpoints = card("network-server-symbolic", _("Webhook endpoints"), "");
    endpoints->pack_start(hooks_, Gtk::PACK_SHRINK);
    empty_.set_text(_("No webhooks for this receiving address."));
    empty_.set_xalign(0);
    addClass(empty_, "qh-muted");
    // Without this, show_all_children() below would reveal the label before render() has decided
    // whether the list is empty.
    empty_.set_no_show_all(true);
    endpoints->pack_start(empty_, Gtk::PACK_SHRINK);
    endpoints->pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);
    auto* heading = text(_("Trigger delivery for a recent message"), "qh-dev-strong");
    setAccessible(*heading, _("Trigger delivery for a recent message"), Atk::ROLE_HEADING);
    endpoints->pack_start(*heading, Gtk::PACK_SHRINK);
    endpoints->pack_start(recent_, Gtk::PACK_SHRINK);
    pack_start(*endpoints, Gtk::PACK_SHRINK);

    bindEntry(url_, *this, model_, &DevelopersModel::setWebhookUrl);
    bindEntry(secret_, *this, model_, &DevelopersModel::setWebhookSecret);
    add_->signal_clicked().connect(sigc::mem_fun(model_, &DevelopersModel::addWebhook));
    // Enter in either entry calls addWebhook() just as the button does, but without passing
    // through the button's sensitivity.
    url_.signal_activate().connect(sigc::mem_fun(model_, &DevelopersModel::addWebhook));
    secret_.signal_activate().connect(sigc::mem_fun(model_, &DevelopersModel::addWebhook));
    show_all_children();
}

void WebhooksTab::render() {
    picker_.render();
    syncEntry(url_, model_.webhookUrl());
    syncEntry(secret_, model_.webhookSecret());
    add_->set_sensitive(model_.canAddWebhook());
    // A typed URL that is not absolute is marked, and the form is not sent.
    setClass(url_, "error", !model_.webhookUrl().empty() && !DevelopersModel::isAbsoluteUrl(model_.webhookUrl()));

    // The delivery being checked leads the signature, so opening or closing a check rebuilds the
    // blocks even when the endpoints are the same. The pasted secret is left out: typing it must
    // not rebuild the entry under the cursor.
    std::string sig = model_.verifyingDelivery() + "\n";
    for (const auto& hook : model_.webhooks()) {
        sig += hook.id + "|" + hook.url + "\n";
        if (const auto* list = model_.deliveries(hook.id))
            for (const auto& d : *list)
                sig += " " + d.id + "|" + DevelopersModel::deliveryLine(d) + "|" + d.signature + "\n";
    }
    if (sig != shownHooks_) {
        shownHooks_ = sig;
        // Both widgets live inside hooks_ and go away with its old content. They stay null unless
        // deliveryBlock() builds a check again, which is how the code below and renderVerify()
        // know whether one is open.
        verifySecret_ = nullptr;
        verifyOutcome_ = nullptr;
        actions_.clear();
        clear(hooks_);
        for (const auto& hook : model_.webhooks()) hooks_.pack_start(*webhookBlock(hook), Gtk::PACK_SHRINK);
        hooks_.show_all();
        // Done after show_all(), since GTK gives focus only to a widget that can be shown in its
        // window. It also returns focus to the entry when new deliveries cause a rebuild during a
        // check.
        if (verifySecret_) verifySecret_->grab_focus();
    }
    empty_.set_visible(model_.webhooks().empty() && !model_.busy());

    // Only the ids are compared, one per line, so messages 12 and 3 give "12\n3\n" and cannot be
    // mistaken for 1 and 23. A change in order also counts as a change.
    std::string recentSig;
    for (const auto& m : model_.recentMessages()) recentSig += std::to_string(m.id) + "\n";
    if (recentSig != shownRecent_) {
        shownRecent_ = recentSig;
        triggers_.clear();
        clear(recent_);
        for (const auto& m : model_.recentMessages()) {
            auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
            addClass(*row, "qh-dev-message");
            auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
            texts->pack_start(*text(m.displaySubject(), "qh-dev-strong"), Gtk::PACK_SHRINK);
            texts->pack_start(*text(DevelopersModel::recentMessageLine(m), "qh-muted"), Gtk::PACK_SHRINK);
            row->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
            auto* trigger = button(_("Trigger"));
            trigger->signal_clicked().connect(sigc::track_obj([this, id = m.id] { model_.trigger(id); }, *this));
            row->pack_start(*trigger, Gtk::PACK_SHRINK);
            triggers_.push_back(trigger);
            recent_.pack_start(*row, Gtk::PACK_SHRINK);
        }
        recent_.show_all();
    }
    // Applied outside the rebuild branches, because neither signature contains the busy state.
    // Both lists hold only buttons of the current build, as each is cleared just before its
    // container.
    for (auto* b : actions_) b->set_sensitive(!model_.busy());
    for (auto* b : triggers_) b->set_sensitive(model_.canTrigger());
    renderVerify();
}

// Builds one endpoint with its deliveries beneath it. It adds to actions_, so it may run only
// after render() has cleared that list. The returned block is managed and belongs to the container
// it is packed into.
Gtk::Widget* WebhooksTab::webhookBlock(const Webhook& hook) {
    auto* block = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
    addClass(*block, "qh-dev-row");
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    line->pack_start(*code(hook.url), Gtk::PACK_EXPAND_WIDGET);
    auto* test = button(_("Test"), "send-to-symbolic");
    test->signal_clicked().connect(sigc::track_obj([this, id = hook.id] { model_.testWebhook(id); }, *this));
    line->pack_start(*test, Gtk::PACK_SHRINK);
    auto* remove = button(_("Remove"), "user-trash-symbolic");
    remove->signal_clicked().connect(sigc::track_obj([this, id = hook.id] { model_.removeWebhook(id); }, *this));
    line->pack_start(*remove, Gtk::PACK_SHRINK);
    // Test and Remove are locked while the model is busy; the deliveries button is not registered
    // and keeps its sensitivity.
    actions_.push_back(test);
    actions_.push_back(remove);
    block->pack_start(*line, Gtk::PACK_SHRINK);
    auto* view = button(_("View deliveries"));
    view->set_halign(Gtk::ALIGN_START);
    view->signal_clicked().connect(sigc::track_obj([this, id = hook.id] { model_.viewDeliveries(id); }, *this));
    block->pack_start(*view, Gtk::PACK_SHRINK);
    // A null list draws no deliveries. When viewDeliveries() brings some in, the signature in
    // render() changes and this block is built anew.
    if (const auto* list = model_.deliveries(hook.id))
        for (const auto& d : *list) block->pack_start(*deliveryBlock(d), Gtk::PACK_SHRINK);
    return block;
}

Gtk::Widget* WebhooksTab::deliveryBlock(const WebhookDelivery& d) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    addClass(*box, "qh-dev-delivery");
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    line->pack_start(*text(DevelopersModel::deliveryLine(d)), Gtk::PACK_EXPAND_WIDGET);
    // Fixed for the life of this block: a change of the checked delivery alters the signature and
    // replaces the block. That is why the click handler below can capture the flag by value and
    // act as a toggle.
    const bool verifying = model_.verifyingDelivery() == d.id;
    if (!d.signature.empty()) {
        auto* verify = button(verifying ? _("Close check") : _("Verify signature"), "security-high-symbolic");
        verify->set_relief(Gtk::RELIEF_NONE);
        verify->signal_clicked().connect(sigc::track_obj(
            [this, id = d.id, verifying] {
                if (verifying)
                    model_.closeVerify();
                else
                    model_.startVerify(id);
            },
            *this));
        line->pack_start(*verify, Gtk::PACK_SHRINK);
    }
    box->pack_start(*line, Gtk::PACK_SHRINK);
    if (!d.signature.empty()) {
        // A delivery without a header name falls back to the translated word. With the header name
        // X-Sign and the signature sha256=ab, the line reads "X-Sign: sha256=ab".
        auto* header =
            code((d.signature_header.empty() ? std::string(_("Signature")) : d.signature_header) + ": " + d.signature);
        addClass(*header, "qh-muted");
        box->pack_start(*header, Gtk::PACK_SHRINK);
    }
    if (verifying) {
        auto* check = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
        addClass(*check, "qh-dev-secret");
        check->pack_start(
            *text(_("Paste the endpoint's signing secret. It is checked on this computer and never sent."), "qh-muted"),
            Gtk::PACK_SHRINK);
        verifySecret_ = Gtk::make_managed<Gtk::Entry>();
        verifySecret_->set_visibility(false);
        verifySecret_->set_input_purpose(Gtk::INPUT_PURPOSE_PASSWORD);
        verifySecret_->set_placeholder_text(_("Signing secret"));
        setAccessible(*verifySecret_, _("Secret to check the signature with"));
        // The text is restored before signal_changed is connected, so refilling the entry during a
        // rebuild does not call back into the model in the middle of render().
        verifySecret_->set_text(model_.verifySecret());
        // The handler captures this entry itself instead of reading verifySecret_, which render()
        // resets to null before removing the old widgets.
        verifySecret_->signal_changed().connect(
            sigc::track_obj([this, entry = verifySecret_] { model_.setVerifySecret(entry->get_text()); }, *this));
        check->pack_start(*verifySecret_, Gtk::PACK_SHRINK);
        verifyOutcome_ = Gtk::make_managed<Gtk::Label>();
        verifyOutcome_->set_xalign(0);
        verifyOutcome_->get_accessible()->set_role(Atk::ROLE_STATUSBAR);
        // Keeps hooks_.show_all() from revealing an outcome line that is still empty;
        // renderVerify() sets its visibility.
        verifyOutcome_->set_no_show_all(true);
        check->pack_start(*verifyOutcome_, Gtk::PACK_SHRINK);
        box->pack_start(*check, Gtk::PACK_SHRINK);
    }
    return box;
}

// Updates the outcome in place, so the result can follow the secret as it is typed while the entry
// keeps its focus. It does nothing when no check is open.
void WebhooksTab::renderVerify() {
    if (!verifyOutcome_) return;
    const std::string outcome = model_.verifyOutcome();
    verifyOutcome_->set_text(outcome);
    verifyOutcome_->set_visible(!outcome.empty());
    const auto match = model_.verifyMatch();
    setClass(*verifyOutcome_, "qh-success", match == SignatureMatch::Matches);
    // The match is empty when there is no result, and an empty optional also compares unequal to
    // Matches. Testing it first keeps the label neutral then; DoesNotMatch and Unreadable both
    // show as errors.
    setClass(*verifyOutcome_, "qh-error", match && match != SignatureMatch::Matches);
}

}  // namespace quillhaven::ui
