/*
 * Builds the campaign form and the card with its totals, and keeps both in step with a model that
 * the view owns. Edits go one way and display the other: a widget's change signal calls a setter
 * of the model, and the model's change signal calls render(), which writes the whole state back
 * into the widgets. The shared flag rendering_ parts the two, so that what render() writes is not
 * taken for typing. Pickers and variable fields are rebuilt only when their contents differ from
 * what was last built. The import button opens a native file chooser, whose file is read and
 * handed to the model.
 */
#include "ui/mail/bulk_send_view.hpp"

#include <gtkmm/dialog.h>
#include <gtkmm/filefilter.h>
#include <gtkmm/image.h>
#include <gtkmm/window.h>
#include <sigc++/adaptors/track_obj.h>

#include "ui/common/spell_check.hpp"
#include "ui/common/widgets.hpp"
#include "ui/core/i18n.hpp"

namespace quillhaven::ui {

using namespace mailform;

namespace {

constexpr const char* kRecipientsPlaceholder = "amina@kilimacoffee.co.tz\njuma.mushi@arushahotels.co.tz";

void styleCard(Gtk::Box& card) {
    addClass(card, "qh-card");
    addClass(card, "qh-mail-card");
}

// The caption is tied to control, while shown is what gets packed. The two differ for a multi-line
// field, where the text view sits inside the widget that is laid out; for an entry or a picker
// both are the same widget. The box is managed, so the container it is packed into owns it.
Gtk::Box* labelled(const std::string& caption, Gtk::Widget& control, Gtk::Widget& shown) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
    box->pack_start(*makeCaption(caption, control), Gtk::PACK_SHRINK);
    box->pack_start(shown, Gtk::PACK_SHRINK);
    return box;
}

// One total of the result card: its name over its number.
Gtk::Box* tile(const std::string& name, Gtk::Label& value) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
    addClass(*box, "qh-card");
    box->set_hexpand(true);
    box->set_border_width(12);
    box->pack_start(*makeText(name, "qh-muted"), Gtk::PACK_SHRINK);
    value.set_xalign(0);
    addClass(value, "qh-card-title");
    box->pack_start(value, Gtk::PACK_SHRINK);
    // The label itself holds just a number, so it is given the tile's name for assistive tools.
    setAccessible(value, name);
    return box;
}

// The picker's entry for this id; the empty id is the first entry (no id at all would read as
// no entry chosen).
void showChoice(Gtk::ComboBoxText& picker, const std::string& id) {
    // get_active_id() gives an empty string both for an entry with an empty id and for no entry at
    // all, so the row number is compared here: -1 while nothing is chosen, 0 once the first entry
    // is active.
    if (id.empty()) {
        if (picker.get_active_row_number() != 0) picker.set_active(0);
    } else if (picker.get_active_id() != id) {
        picker.set_active_id(id);
    }
}

}  // namespace

// Builds the form from top to bottom, connects the signals, draws once and then starts loading.
// The model is constructed before the member widgets, so the handlers and render() can rely on it
// from the start.
BulkSendView::BulkSendView(AppContext& context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 16),
      model_(context),
      heading_(_("Bulk send"), _("Send a campaign to a list of recipients. Bulk messages include unsubscribe handling.")),
      formCard_(Gtk::ORIENTATION_VERTICAL, 12),
      import_(_("Import recipients…")),
      recipients_(kRecipientsPlaceholder, 140),
      templateRow_(Gtk::ORIENTATION_VERTICAL, 6),
      variablesBox_(Gtk::ORIENTATION_VERTICAL, 12),
      message_("", 140),
      submitRow_(Gtk::ORIENTATION_HORIZONTAL, 8),
      resultCard_(Gtk::ORIENTATION_VERTICAL, 12) {
    installMailStyles();
    addClass(*this, "qh-bulk-send");
    pack_start(heading_, Gtk::PACK_SHRINK);

    // The campaign form.
    styleCard(formCard_);
    auto* titleRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    titleRow->set_valign(Gtk::ALIGN_START);
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name("mail-send-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR);
    titleRow->pack_start(*icon, Gtk::PACK_SHRINK);
    auto* title = makeText(_("Campaign details"), "qh-card-title");
    setAccessible(*title, _("Campaign details"), Atk::ROLE_HEADING);
    title->set_hexpand(true);
    titleRow->pack_start(*title, Gtk::PACK_EXPAND_WIDGET);
    formCard_.pack_start(*titleRow, Gtk::PACK_SHRINK);
    formCard_.pack_start(*makeText(_("Quillhaven sends recipients in API-supported batches and reports accepted and "
                                     "failed totals."),
                                   "qh-muted"),
                         Gtk::PACK_SHRINK);

    formCard_.pack_start(*labelled(_("Verified sending domain"), domain_, domain_), Gtk::PACK_SHRINK);

    auto* recipientsBox = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
    auto* recipientsCaption = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
    auto* recipientsLabel = makeCaption(_("Recipients"), recipients_.view());
    // In a row the caption keeps its words whole.
    recipientsLabel->set_line_wrap(false);
    recipientsLabel->set_max_width_chars(-1);
    recipientsCaption->pack_start(*recipientsLabel, Gtk::PACK_SHRINK);
    addClass(recipientCount_, "qh-muted");
    recipientCount_.set_hexpand(true);
    recipientCount_.set_xalign(0);
    import_.set_valign(Gtk::ALIGN_CENTER);
    recipientsCaption->pack_start(recipientCount_, Gtk::PACK_EXPAND_WIDGET);
    addClass(import_, "qh-outline");
    recipientsCaption->pack_end(import_, Gtk::PACK_SHRINK);
    recipientsBox->pack_start(*recipientsCaption, Gtk::PACK_SHRINK);
    recipientsBox->pack_start(recipients_, Gtk::PACK_SHRINK);
    invalidRecipients_.set_xalign(0);
    invalidRecipients_.set_line_wrap(true);
    addClass(invalidRecipients_, "qh-error");
    // Without this, show_all_children() at the end of the constructor would reveal the line after
    // render() has hidden it. The same holds for the other widgets marked this way below.
    invalidRecipients_.set_no_show_all(true);
    recipientsBox->pack_start(invalidRecipients_, Gtk::PACK_SHRINK);
    formCard_.pack_start(*recipientsBox, Gtk::PACK_SHRINK);

    templateRow_.pack_start(*makeCaption(_("Campaign template"), template_), Gtk::PACK_SHRINK);
    templateRow_.pack_start(template_, Gtk::PACK_SHRINK);
    // The mark also keeps show_all_children() from reaching the caption and picker inside, which
    // is why renderPickers() shows them itself.
    templateRow_.set_no_show_all(true);
    formCard_.pack_start(templateRow_, Gtk::PACK_SHRINK);
    formCard_.pack_start(variablesBox_, Gtk::PACK_SHRINK);

    formCard_.pack_start(*labelled(_("Subject"), subject_, subject_), Gtk::PACK_SHRINK);
    enableSpellChecking(message_.view());
    formCard_.pack_start(*labelled(_("Message"), message_.view(), message_), Gtk::PACK_SHRINK);
    auto* note = makeText(
        _("Bulk emails are categorized as campaigns and include the API’s unsubscribe footer and "
          "list-unsubscribe headers."),
        "qh-muted");
    note->set_line_wrap(true);
    formCard_.pack_start(*note, Gtk::PACK_SHRINK);

    submit_.set_image_from_icon_name("mail-send-symbolic", Gtk::ICON_SIZE_BUTTON);
    submit_.set_always_show_image(true);
    addClass(submit_, "suggested-action");
    submitRow_.pack_start(submit_, Gtk::PACK_SHRINK);
    progress_.set_no_show_all(true);
    submitRow_.pack_start(progress_, Gtk::PACK_SHRINK);
    formCard_.pack_start(submitRow_, Gtk::PACK_SHRINK);
    pack_start(formCard_, Gtk::PACK_SHRINK);

    // The totals of the last submission.
    styleCard(resultCard_);
    auto* resultTitle = makeText(_("Campaign submitted"), "qh-card-title");
    setAccessible(*resultTitle, _("Campaign submitted"), Atk::ROLE_HEADING);
    resultCard_.pack_start(*resultTitle, Gtk::PACK_SHRINK);
    resultCard_.pack_start(*makeText(_("Results reported by Quillhaven for this request."), "qh-muted"), Gtk::PACK_SHRINK);
    auto* tiles = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
    tiles->set_homogeneous(true);
    tiles->pack_start(*tile(_("Recipients"), totalValue_), Gtk::PACK_EXPAND_WIDGET);
    // TRANSLATORS: totals of a campaign: how many messages were accepted / failed (plural).
    tiles->pack_start(*tile(C_("campaign total", "Accepted"), sentValue_), Gtk::PACK_EXPAND_WIDGET);
    tiles->pack_start(*tile(C_("campaign total", "Failed"), failedValue_), Gtk::PACK_EXPAND_WIDGET);
    resultCard_.pack_start(*tiles, Gtk::PACK_SHRINK);
    resultCard_.set_no_show_all(true);
    pack_start(resultCard_, Gtk::PACK_SHRINK);

    error_ = makeAlertLine();
    pack_start(*error_, Gtk::PACK_SHRINK);

    // track_obj ties the lambda to the view: a lambda that merely captures this would not be
    // disconnected when the view goes away.
    domain_.signal_changed().connect(sigc::track_obj(
        [this] {
            // Refilling the picker in renderPickers() drops its active entry and can emit this
            // signal with an empty id; without the check that would reset the domain chosen in the
            // model.
            if (!rendering_) model_.chooseDomain(domain_.get_active_id());
        },
        *this));
    template_.signal_changed().connect(sigc::track_obj(
        [this] {
            if (!rendering_) model_.chooseTemplate(template_.get_active_id());
        },
        *this));
    recipients_.signalChanged().connect(sigc::track_obj(
        [this] {
            if (!rendering_) model_.setRecipientsText(recipients_.text());
        },
        *this));
    subject_.signal_changed().connect(sigc::track_obj(
        [this] {
            if (!rendering_) model_.setSubject(subject_.get_text());
        },
        *this));
    message_.signalChanged().connect(sigc::track_obj(
        [this] {
            if (!rendering_) model_.setMessage(message_.text());
        },
        *this));
    // The model is not a trackable object, so this slot is not cut automatically. It stays valid
    // because model_ is declared before the button and is therefore destroyed after it.
    submit_.signal_clicked().connect(sigc::mem_fun(model_, &BulkSendModel::submit));
    import_.signal_clicked().connect(sigc::mem_fun(*this, &BulkSendView::chooseImportFile));
    changed_ = model_.signalChanged().connect(sigc::mem_fun(*this, &BulkSendView::render));

    // Visibility is settled before show_all_children(), which leaves the marked widgets alone.
    // Loading comes last, so that a change signalled during load() already finds a complete,
    // connected form.
    render();
    show_all_children();
    model_.load();
}

// model_ outlives the other members during destruction, so its signal is cut first: render() must
// not run on widgets that are already gone. The native chooser is no child of the view and has to
// be hidden separately.
BulkSendView::~BulkSendView() {
    changed_.disconnect();
    if (importDialog_) importDialog_->hide();
}

void BulkSendView::chooseImportFile() {
    auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
    // Each click makes a new chooser. show() does not wait for the answer, so the member reference
    // has to keep the chooser alive until onImportAnswer() is called.
    importDialog_ =
        Gtk::FileChooserNative::create(_("Import recipients"), Gtk::FILE_CHOOSER_ACTION_OPEN, _("Import"), _("Cancel"));
    // For a view that is in no window, get_toplevel() returns the topmost widget there is, so the
    // result is checked before it is used as a parent.
    if (window && window->get_is_toplevel()) importDialog_->set_transient_for(*window);
    auto lists = Gtk::FileFilter::create();
    lists->set_name(_("CSV and text files"));
    lists->add_mime_type("text/csv");
    lists->add_mime_type("text/plain");
    // A filter accepts a file that matches any one of its rules, so the patterns still let in a
    // .csv file that the system reports under another MIME type.
    lists->add_pattern("*.csv");
    lists->add_pattern("*.txt");
    importDialog_->add_filter(lists);
    auto all = Gtk::FileFilter::create();
    all->set_name(_("All files"));
    all->add_pattern("*");
    importDialog_->add_filter(all);
    importDialog_->signal_response().connect(sigc::mem_fun(*this, &BulkSendView::onImportAnswer));
    importDialog_->show();
}

void BulkSendView::onImportAnswer(int responseId) {
    if (responseId != Gtk::RESPONSE_ACCEPT || !importDialog_) return;
    // Cancelling has ended above with the text untouched. A choice without a local path gives an
    // empty name here and is ignored as well.
    const std::string path = importDialog_->get_filename();
    if (!path.empty()) model_.importRecipients(mail::recipientsFromFile(path));
}

// Redraws everything from the model on any change, whichever field caused it, so no handler has to
// know what depends on it: choosing a template, for instance, can alter the variables, subject and
// message in one pass.
void BulkSendView::render() {
    // Has to be set before the first write to a widget and cleared after the last. An early return
    // added in between would leave it set, and from then on the handlers would ignore what the
    // user types.
    rendering_ = true;
    renderPickers();
    recipientCount_.set_text(model_.uniqueCountText());
    recipients_.setText(model_.recipientsText());
    const std::string invalid = model_.invalidRecipientsText();
    invalidRecipients_.set_text(invalid);
    invalidRecipients_.set_visible(!invalid.empty());
    renderVariables();
    syncEntry(subject_, model_.subject());
    subject_.set_editable(model_.contentEditable());
    subject_.set_sensitive(model_.contentEditable());
    message_.setText(model_.message());
    message_.setEditable(model_.contentEditable());
    submit_.set_label(model_.submitLabel());
    submit_.set_sensitive(model_.canSubmit());
    import_.set_sensitive(!model_.submitting());
    progress_.set_visible(model_.submitting());
    progress_.property_active() = model_.submitting();
    renderResult();
    showLine(*error_, model_.errorText());
    rendering_ = false;
}

// Refills the pickers only when their contents changed, since a refill drops the active entry.
// Both lists are folded into one key: domain 7 named example.com and template 3 named News give 7
// \x1f example.com \x1e \x1d 3 \x1f News \x1e, without the spaces.
void BulkSendView::renderPickers() {
    std::string key;
    for (const auto& d : model_.domains()) key += std::to_string(d.id) + '\x1f' + d.domain + '\x1e';
    // Added even when both lists are empty, so the key then differs from the initial shownPickers_
    // and the very first render already fills in the fixed entries.
    key += '\x1d';
    for (const auto& t : model_.templates()) key += std::to_string(t.id) + '\x1f' + t.name + '\x1e';
    if (key != shownPickers_ || !domain_.get_model() || domain_.get_model()->children().empty()) {
        domain_.remove_all();
        domain_.append("", _(BulkSendModel::kDefaultSenderText));
        for (const auto& d : model_.domains()) domain_.append(std::to_string(d.id), d.domain);
        template_.remove_all();
        template_.append("", _(BulkSendModel::kWriteContentText));
        for (const auto& t : model_.templates()) template_.append(std::to_string(t.id), t.name);
        shownPickers_ = std::move(key);
    }
    // After a refill nothing is active, so the choices are put back from the model.
    showChoice(domain_, model_.domainId());
    showChoice(template_, model_.templateId());
    templateRow_.set_visible(!model_.templates().empty());
    if (!model_.templates().empty()) templateRow_.show_all_children();
}

// The fields are rebuilt only when the names or their order change, so that the entry being typed
// in keeps its focus and cursor through a render.
void BulkSendView::renderVariables() {
    const std::vector<std::string> names = model_.variables();
    if (names != shownVariables_) {
        for (auto* child : variablesBox_.get_children()) variablesBox_.remove(*child);
        // Removing a managed child destroys it, so these pointers dangle and must be dropped
        // before the loop at the end goes over the map.
        variableEntries_.clear();
        for (const auto& name : names) {
            auto* entry = Gtk::make_managed<Gtk::Entry>();
            // The name is captured by copy, as the local list is gone by the time the user types.
            entry->signal_changed().connect(sigc::track_obj(
                [this, name, entry] {
                    if (!rendering_) model_.setVariable(name, entry->get_text());
                },
                *this));
            variableEntries_[name] = entry;
            variablesBox_.pack_start(*labelled(name, *entry, *entry), Gtk::PACK_SHRINK);
        }
        variablesBox_.show_all_children();
        shownVariables_ = names;
    }
    // New entries start out blank and take the value the model keeps for their name.
    for (const auto& [name, entry] : variableEntries_) syncEntry(*entry, model_.variableValue(name));
    variablesBox_.set_visible(!names.empty());
}

void BulkSendView::renderResult() {
    const auto& result = model_.result();
    resultCard_.set_visible(result.has_value());
    if (!result) return;
    // The view's own show_all_children() skips the marked card, so its contents have to be shown
    // here.
    resultCard_.show_all_children();
    totalValue_.set_text(std::to_string(result->total));
    sentValue_.set_text(std::to_string(result->sent));
    failedValue_.set_text(std::to_string(result->failed));
}

}  // namespace quillhaven::ui
