/*
 * Builds the key form and the key list once, then lets render() bring them in line with the model.
 * Input goes straight to the model, which decides whether a key may be created or revoked. The
 * secret box and the rows are rebuilt when their content differs from what was last shown, while
 * button states are refreshed on each render. Revoking passes through a confirmation before it
 * reaches the model.
 */
#include "ui/developers/api_keys_tab.hpp"

#include <sigc++/adaptors/track_obj.h>

#include "ui/core/i18n.hpp"
#include "ui/developers/developer_widgets.hpp"

namespace quillhaven::ui {

using namespace devui;

ApiKeysTab::ApiKeysTab(DevelopersModel& model, std::shared_ptr<CopyMarks> marks)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 16),
      model_(model),
      marks_(std::move(marks)),
      secret_(Gtk::ORIENTATION_VERTICAL, 0),
      rows_(Gtk::ORIENTATION_VERTICAL, 0) {
    auto* create =
        card(nullptr, _("Create an API key"),
             _("Use a key to authenticate server-side integrations. The secret is shown once after creation."));
    auto* form = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    name_.set_placeholder_text(_("Production integration"));
    name_.set_hexpand(true);
    setAccessible(name_, _("Key name"));
    form->pack_start(name_, Gtk::PACK_EXPAND_WIDGET);
    // Rows follow the order of expiryChoices(), so a row number can serve as the index given to
    // setExpiryChoice().
    for (const auto& choice : DevelopersModel::expiryChoices()) expiry_.append(choice.value, _(choice.label));
    setAccessible(expiry_, _("API key expiration"));
    form->pack_start(expiry_, Gtk::PACK_SHRINK);
    create_ = button(_("Create key"), "dialog-password-symbolic");
    addClass(*create_, "suggested-action");
    form->pack_start(*create_, Gtk::PACK_SHRINK);
    create->pack_start(*form, Gtk::PACK_SHRINK);
    create->pack_start(secret_, Gtk::PACK_SHRINK);
    pack_start(*create, Gtk::PACK_SHRINK);

    auto* list = card(nullptr, _("Your API keys"), "");
    list->pack_start(rows_, Gtk::PACK_SHRINK);
    empty_.set_text(_("No API keys yet."));
    empty_.set_xalign(0);
    addClass(empty_, "qh-muted");
    // Keeps show_all_children() from revealing this label; render() decides when it is visible.
    empty_.set_no_show_all(true);
    list->pack_start(empty_, Gtk::PACK_SHRINK);
    pack_start(*list, Gtk::PACK_SHRINK);

    bindEntry(name_, *this, model_, &DevelopersModel::setKeyName);
    // Enter in the name field takes the same path as the button, and createKey() checks its own
    // conditions.
    name_.signal_activate().connect(sigc::mem_fun(model_, &DevelopersModel::createKey));
    create_->signal_clicked().connect(sigc::mem_fun(model_, &DevelopersModel::createKey));
    expiry_.signal_changed().connect(sigc::track_obj(
        [this] {
            // The row number is -1 when nothing is selected, which would turn into a huge index in
            // the cast.
            if (!rendering_ && expiry_.get_active_row_number() >= 0)
                model_.setExpiryChoice(static_cast<std::size_t>(expiry_.get_active_row_number()));
        },
        *this));
    show_all_children();
}

void ApiKeysTab::render() {
    rendering_ = true;
    syncEntry(name_, model_.keyName());
    expiry_.set_active(static_cast<int>(model_.expiryChoice()));
    create_->set_sensitive(model_.canCreateKey());

    // Comparing with the last shown secret keeps the box and its copy button in place across
    // unrelated renders.
    if (model_.newKey() != shownSecret_) {
        shownSecret_ = model_.newKey();
        clear(secret_);
        if (!shownSecret_.empty()) {
            secret_.pack_start(*secretBox("", shownSecret_, _("Copy API key"), marks_), Gtk::PACK_SHRINK);
            secret_.show_all();
        }
    }

    // One line per key holds what its row displays, with "R" for a revoked key, so a revocation
    // alone also triggers a rebuild.
    std::string sig;
    for (const auto& key : model_.apiKeys())
        sig +=
            key.id + "|" + key.name + "|" + DevelopersModel::keyDetails(key) + "|" + (key.revoked() ? "R" : "") + "\n";
    if (sig != shownRows_) {
        shownRows_ = sig;
        clear(rows_);
        // clear() has just deleted these buttons, so the pointers must go before the loop below
        // uses them.
        revokes_.clear();
        // keyRow() leaves the button of an active key enabled, so the closing callback applies the
        // busy state to the new rows.
        slices_.start(
            model_.apiKeys().size(), [this](std::size_t i) { rows_.pack_start(*keyRow(model_.apiKeys()[i]), Gtk::PACK_SHRINK); },
            [this] {
                rows_.show_all();
                for (auto* revoke : revokes_) revoke->set_sensitive(!model_.busy());
            });
    }
    // The busy state is not part of the signature, so it is applied even when the rows stay.
    for (auto* revoke : revokes_) revoke->set_sensitive(!model_.busy());
    empty_.set_visible(model_.keysEmptyShown());
    rendering_ = false;
}

void ApiKeysTab::askRevoke(std::string id, std::string question) {
    confirm_.ask(*this, question, [this, id](bool confirmed) {
        if (confirmed) model_.revokeKey(id);
    });
}

Gtk::Widget* ApiKeysTab::keyRow(const ApiKey& key) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
    addClass(*row, "qh-dev-message");
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    texts->pack_start(*text(key.name, "qh-dev-strong"), Gtk::PACK_SHRINK);
    texts->pack_start(*text(DevelopersModel::keyDetails(key), "qh-muted"), Gtk::PACK_SHRINK);
    row->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
    auto* revoke = button(key.revoked() ? _("Revoked") : _("Revoke"), "user-trash-symbolic");
    if (key.revoked()) {
        // A revoked key's button is left out of revokes_, so render() cannot enable it again.
        revoke->set_sensitive(false);
    } else {
        // The id and the question are copied because the key belongs to a list that the model
        // replaces on reload.
        revoke->signal_clicked().connect(
            sigc::track_obj([this, id = key.id,
                             question = DevelopersModel::revokeKeyQuestion(key)] { askRevoke(id, question); },
                            *this));
        revokes_.push_back(revoke);
    }
    row->pack_start(*revoke, Gtk::PACK_SHRINK);
    return row;
}

}  // namespace quillhaven::ui
