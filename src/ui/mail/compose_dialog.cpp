/*
 * Shows one message being composed, in a modal dialog over a model that it only refers to. User
 * edits go to the model, the model's change signal runs render(), and render() writes the state
 * back with rendering_ set, so that handlers checking it do not take this for typing. Senders,
 * templates, variables and attachments each have a record of what was last built and are rebuilt
 * only when it differs. open() starts a blank message; closing just hides the dialog. Sending goes
 * through onSubmit(), which stops at a missing field, and the dialog hides once the model reports
 * the message as sent.
 */
#include "ui/mail/compose_dialog.hpp"

#include <algorithm>

#include <glibmm/main.h>
#include <sigc++/adaptors/track_obj.h>

#include "ui/common/spell_check.hpp"
#include "ui/common/widgets.hpp"
#include "ui/core/i18n.hpp"

namespace quillhaven::ui {

using namespace mailform;

namespace {

// The preferred size, which open() reduces to fit a smaller parent window.
constexpr int kWidth = 640;
constexpr int kHeight = 760;

// TRANSLATORS: placeholder of the To field; keep the example address as it is.
constexpr const char* kToPlaceholder = N_("amina@example.com (separate multiple with commas)");
constexpr const char* kCopiesPlaceholder = N_("Optional, comma-separated");
// Stands for no template. The other entries of the picker have a decimal id that goes through
// std::stoll, which would throw on this text, so it has to be told apart first.
constexpr const char* kScratchId = "scratch";

}  // namespace

// Builds the form, connects it and draws it once, but leaves showing the window to open(). The
// model is held by reference and must outlive the dialog.
ComposeDialog::ComposeDialog(Gtk::Window& parent, ComposeModel& model)
    : Gtk::Dialog(_("Compose email"), parent, true),
      model_(model),
      form_(Gtk::ORIENTATION_VERTICAL, 14),
      fromBox_(Gtk::ORIENTATION_VERTICAL, 6),
      templateBox_(Gtk::ORIENTATION_VERTICAL, 6),
      variablesPanel_(Gtk::ORIENTATION_VERTICAL, 10),
      message_(_("Write your message…"), 140),
      htmlSection_(_("HTML body (optional)")),
      // TRANSLATORS: placeholder of the HTML body field; keep the <p> and </p> tags.
      html_(_("<p>Your email content</p>"), 120),
      chooseFiles_(_("Choose files…")),
      attachmentList_(Gtk::ORIENTATION_VERTICAL, 4),
      send_(_("Send email")) {
    installMailStyles();
    set_default_size(kWidth, kHeight);
    property_destroy_with_parent() = true;

    form_.set_margin_start(24);
    form_.set_margin_end(24);
    form_.set_margin_top(20);
    form_.set_margin_bottom(12);

    // 1. Title and description.
    auto* heading = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
    auto* title = makeText(_("Compose email"), "qh-dialog-title");
    setAccessible(*title, _("Compose email"), Atk::ROLE_HEADING);
    heading->pack_start(*title, Gtk::PACK_SHRINK);
    heading->pack_start(*makeText(_("Send a message from your Quillhaven account."), "qh-muted"), Gtk::PACK_SHRINK);
    form_.pack_start(*heading, Gtk::PACK_SHRINK);

    // 2. From: the picker, or the note when there is no verified sender.
    // TRANSLATORS: caption of the sender of a message.
    fromBox_.pack_start(*makeText(_("From"), "qh-field-caption"), Gtk::PACK_SHRINK);
    setAccessible(from_, _("Select sending email address"));
    // Either the picker or the note is visible, as renderFrom() decides. Unmarked, both would be
    // revealed by the show_all() at the end.
    from_.set_no_show_all(true);
    fromBox_.pack_start(from_, Gtk::PACK_SHRINK);
    fromNote_.set_text(_("A verified sending address is required to choose a custom From address."));
    fromNote_.set_xalign(0);
    fromNote_.set_line_wrap(true);
    addClass(fromNote_, "qh-muted");
    fromNote_.set_no_show_all(true);
    fromBox_.pack_start(fromNote_, Gtk::PACK_SHRINK);
    form_.pack_start(fromBox_, Gtk::PACK_SHRINK);

    // 3. To, with the copies toggle at the right of its caption.
    auto* toRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    // TRANSLATORS: caption of the recipients of a message.
    toRow->pack_start(*makeCaption(_("To"), to_), Gtk::PACK_EXPAND_WIDGET);
    copiesToggle_.set_relief(Gtk::RELIEF_NONE);
    addClass(copiesToggle_, "qh-link");
    toRow->pack_end(copiesToggle_, Gtk::PACK_SHRINK);
    auto* toBox = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
    toBox->pack_start(*toRow, Gtk::PACK_SHRINK);
    to_.set_placeholder_text(_(kToPlaceholder));
    to_.set_input_purpose(Gtk::INPUT_PURPOSE_EMAIL);
    toBox->pack_start(to_, Gtk::PACK_SHRINK);
    form_.pack_start(*toBox, Gtk::PACK_SHRINK);

    // 4. Cc and Bcc side by side.
    copies_.set_column_spacing(12);
    copies_.set_row_spacing(6);
    copies_.set_column_homogeneous(true);
    cc_.set_placeholder_text(_(kCopiesPlaceholder));
    bcc_.set_placeholder_text(_(kCopiesPlaceholder));
    cc_.set_hexpand(true);
    bcc_.set_hexpand(true);
    // TRANSLATORS: caption of the copy (carbon copy) recipients.
    copies_.attach(*makeCaption(_("Cc"), cc_), 0, 0);
    // TRANSLATORS: caption of the hidden copy (blind carbon copy) recipients.
    copies_.attach(*makeCaption(_("Bcc"), bcc_), 1, 0);
    copies_.attach(cc_, 0, 1);
    copies_.attach(bcc_, 1, 1);
    // As with the other optional sections, render() alone decides whether this grid is seen;
    // show_all() must not override it.
    copies_.set_no_show_all(true);
    form_.pack_start(copies_, Gtk::PACK_SHRINK);

    // 5. Template picker.
    templateBox_.pack_start(*makeCaption(_("Start from a template"), template_), Gtk::PACK_SHRINK);
    templateBox_.pack_start(template_, Gtk::PACK_SHRINK);
    templateBox_.set_no_show_all(true);
    form_.pack_start(templateBox_, Gtk::PACK_SHRINK);

    // 6. Template variables.
    addClass(variablesPanel_, "qh-card");
    addClass(variablesPanel_, "qh-variables");
    variablesPanel_.pack_start(*makeText(_("Fill in the template variables for this message."), "qh-muted"),
                               Gtk::PACK_SHRINK);
    variablesGrid_.set_row_spacing(6);
    variablesGrid_.set_column_spacing(12);
    variablesPanel_.pack_start(variablesGrid_, Gtk::PACK_SHRINK);
    variablesPanel_.set_no_show_all(true);
    form_.pack_start(variablesPanel_, Gtk::PACK_SHRINK);

    // 7-8. Subject and message.
    auto* subjectBox = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
    subjectBox->pack_start(*makeCaption(_("Subject"), subject_), Gtk::PACK_SHRINK);
    subject_.set_placeholder_text(_("Subject"));
    subjectBox->pack_start(subject_, Gtk::PACK_SHRINK);
    form_.pack_start(*subjectBox, Gtk::PACK_SHRINK);

    auto* messageBox = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
    enableSpellChecking(message_.view());
    messageBox->pack_start(*makeCaption(_("Message"), message_.view()), Gtk::PACK_SHRINK);
    messageBox->pack_start(message_, Gtk::PACK_SHRINK);
    form_.pack_start(*messageBox, Gtk::PACK_SHRINK);

    // 9. The collapsed HTML body.
    html_.setMonospace(true);
    setAccessible(html_.view(), _("HTML email body"));
    html_.set_margin_top(6);
    htmlSection_.add(html_);
    htmlSection_.set_expanded(false);
    htmlSection_.set_no_show_all(true);
    form_.pack_start(htmlSection_, Gtk::PACK_SHRINK);

    // 10. Message type.
    auto* categoryBox = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
    categoryBox->pack_start(*makeCaption(_("Message type"), category_), Gtk::PACK_SHRINK);
    // render() selects an entry by comparing these ids with the model's category, and the handler
    // passes them back to it, so they have to be the model's own values.
    category_.append("transactional", _("Transactional · no unsubscribe footer"));
    category_.append("bulk", _("Bulk · includes unsubscribe handling"));
    categoryBox->pack_start(category_, Gtk::PACK_SHRINK);
    form_.pack_start(*categoryBox, Gtk::PACK_SHRINK);

    // 11. Attachments.
    auto* attachBox = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
    attachBox->pack_start(*makeText(_("Attachments"), "qh-field-caption"), Gtk::PACK_SHRINK);
    chooseFiles_.set_halign(Gtk::ALIGN_START);
    chooseFiles_.set_image_from_icon_name("mail-attachment-symbolic", Gtk::ICON_SIZE_BUTTON);
    chooseFiles_.set_always_show_image(true);
    addClass(chooseFiles_, "qh-outline");
    attachBox->pack_start(chooseFiles_, Gtk::PACK_SHRINK);
    attachBox->pack_start(*makeText(_("Up to 10 files, 20 MB total."), "qh-muted"), Gtk::PACK_SHRINK);
    attachBox->pack_start(attachmentList_, Gtk::PACK_SHRINK);
    form_.pack_start(*attachBox, Gtk::PACK_SHRINK);

    // 12. The error line.
    error_ = makeAlertLine();
    form_.pack_start(*error_, Gtk::PACK_SHRINK);

    // The form scrolls only vertically, so the dialog cannot become narrower than the form needs.
    scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    scroller_.add(form_);
    get_content_area()->pack_start(scroller_, Gtk::PACK_EXPAND_WIDGET);

    // 13. Send.
    addClass(send_, "suggested-action");
    send_.set_halign(Gtk::ALIGN_END);
    send_.set_margin_end(24);
    send_.set_margin_bottom(16);
    send_.set_margin_top(8);
    // Packed beside the scroller and not into the form, so that the button stays in view while the
    // form scrolls.
    get_content_area()->pack_start(send_, Gtk::PACK_SHRINK);

    from_.signal_changed().connect(sigc::track_obj(
        [this] {
            // Clearing the list in renderFrom() can emit this signal with no entry active; without
            // the check a rebuild would overwrite the sender selected in the model.
            if (!rendering_) model_.selectSender(from_.get_active_id());
        },
        *this));
    bindEntry(to_, *this, model_, &ComposeModel::setTo);
    bindEntry(cc_, *this, model_, &ComposeModel::setCc);
    bindEntry(bcc_, *this, model_, &ComposeModel::setBcc);
    copiesToggle_.signal_clicked().connect(sigc::mem_fun(model_, &ComposeModel::toggleCopies));
    template_.signal_changed().connect(sigc::track_obj(
        [this] {
            if (rendering_) return;
            // An empty id means that no entry is active, which is not a choice. Otherwise
            // "scratch" becomes an empty optional and "42" becomes the number 42.
            const std::string id = template_.get_active_id();
            if (id.empty()) return;
            model_.chooseTemplate(id == kScratchId ? std::nullopt : std::optional<std::int64_t>(std::stoll(id)));
        },
        *this));
    bindEntry(subject_, *this, model_, &ComposeModel::setSubject);
    // A field marked as missing is unmarked by any change of its text.
    for (Gtk::Entry* entry : {&to_, &subject_})
        entry->signal_changed().connect(sigc::track_obj([entry] { setClass(*entry, "error", false); }, *this));
    message_.signalChanged().connect(sigc::track_obj(
        [this] {
            if (!rendering_) model_.setText(message_.text());
        },
        *this));
    html_.signalChanged().connect(sigc::track_obj(
        [this] {
            if (!rendering_) model_.setHtml(html_.text());
        },
        *this));
    category_.signal_changed().connect(sigc::track_obj(
        [this] {
            if (!rendering_) model_.setCategory(category_.get_active_id());
        },
        *this));
    chooseFiles_.signal_clicked().connect(sigc::mem_fun(*this, &ComposeDialog::chooseFiles));
    // Enter in either of these fields sends just as the button does. A disabled button does not
    // stop the Enter key, so onSubmit() checks canSubmit() itself.
    to_.signal_activate().connect(sigc::mem_fun(*this, &ComposeDialog::onSubmit));
    subject_.signal_activate().connect(sigc::mem_fun(*this, &ComposeDialog::onSubmit));
    send_.signal_clicked().connect(sigc::mem_fun(*this, &ComposeDialog::onSubmit));

    // Both connections are kept because the model's signals go on existing after the dialog; the
    // destructor cuts them.
    changed_ = model_.signalChanged().connect(sigc::mem_fun(*this, &ComposeDialog::render));
    // The dialog closes on this signal and not on the click, so a message that has not gone out
    // stays on the screen with its error line.
    sent_ = model_.signalSent().connect(sigc::track_obj([this](const std::string&) { hide(); }, *this));

    // Visibility is set before anything is shown. show_all() is called on the content area because
    // on the dialog itself it would also open the window.
    render();
    get_content_area()->show_all();
}

// The signals are cut before the members are destroyed, since render() would otherwise write to
// widgets that are gone. A chooser that is still open is a window of its own and is hidden here
// too.
ComposeDialog::~ComposeDialog() {
    changed_.disconnect();
    sent_.disconnect();
    if (chooser_) chooser_->hide();
}

// Each opening starts a new message: the model is cleared, and marks, folding, scroll position and
// size are reset before the dialog appears.
void ComposeDialog::open() {
    model_.clear();
    // The marks normally go away when the text changes. A field that was marked because it was
    // empty does not change when the model is cleared, so it is unmarked explicitly.
    for (auto* entry : {&to_, &subject_}) setClass(*entry, "error", false);
    htmlSection_.set_expanded(false);
    scroller_.get_vadjustment()->set_value(0);
    // Never taller or wider than the window it belongs to, so that "Send email" is always in
    // reach on a small screen; the form scrolls instead.
    if (Gtk::Window* parent = get_transient_for()) {
        int width = 0, height = 0;
        parent->get_size(width, height);
        // Leaves 48 pixels of the parent free in each direction: a parent of 1366 by 768 gives 640
        // by 720. The lower bounds are applied last and win, so a parent 400 wide gives 420 and
        // not 352.
        resize(std::max(420, std::min(kWidth, width - 48)), std::max(360, std::min(kHeight, height - 48)));
    }
    present();
    to_.grab_focus();
}

void ComposeDialog::on_response(int) {
    // The close control and Escape only hide the dialog: the Inbox keeps what was typed.
    hide();
}

void ComposeDialog::render() {
    // Covers every write below up to the last line. Filling a field emits the same signals as
    // typing does, and those must not reach the model as edits.
    rendering_ = true;
    renderFrom();

    syncEntry(to_, model_.to());
    copiesToggle_.set_label(model_.copiesToggleLabel());
    copies_.set_visible(model_.copiesShown());
    // set_visible() shows only the grid itself. Its captions and fields were skipped by show_all()
    // along with it and have to be shown separately.
    if (model_.copiesShown()) copies_.show_all_children();
    syncEntry(cc_, model_.cc());
    syncEntry(bcc_, model_.bcc());

    renderTemplates();
    renderVariables();

    syncEntry(subject_, model_.subject());
    subject_.set_sensitive(model_.contentEditable());
    message_.setText(model_.text());
    message_.setEditable(model_.contentEditable());
    htmlSection_.set_visible(model_.htmlSectionShown());
    if (model_.htmlSectionShown()) htmlSection_.show_all_children();
    html_.setText(model_.html());

    if (category_.get_active_id() != model_.category()) category_.set_active_id(model_.category());

    renderAttachments();

    showLine(*error_, model_.errorText());
    send_.set_label(model_.submitLabel());
    send_.set_sensitive(model_.canSubmit());
    rendering_ = false;
}

void ComposeDialog::renderFrom() {
    const auto& senders = model_.senders();
    // The sizes are compared first because this form of std::equal reads as many elements from
    // shownSenders_ as there are senders. The displayed address counts as well as the id, so a
    // sender whose text changed also refreshes the list.
    const bool same =
        senders.size() == shownSenders_.size() &&
        std::equal(senders.begin(), senders.end(), shownSenders_.begin(),
                   [](const Sender& a, const Sender& b) { return a.id == b.id && fullAddress(a) == fullAddress(b); });
    if (!same) {
        from_.remove_all();
        for (const auto& sender : senders) from_.append(sender.id, fullAddress(sender));
        shownSenders_ = senders;
    }
    from_.set_visible(!senders.empty());
    fromNote_.set_visible(senders.empty());
    // A rebuilt list has no active entry, so the selection is put back from the model. With no
    // senders there is nothing to select and the note is shown instead.
    if (!senders.empty() && from_.get_active_id() != model_.selectedSenderId())
        from_.set_active_id(model_.selectedSenderId());
}

void ComposeDialog::renderTemplates() {
    std::vector<std::pair<std::int64_t, std::string>> wanted;
    for (const auto& t : model_.templates()) wanted.emplace_back(t.id, t.name);
    // With no templates from the start both lists are empty and the picker stays without entries,
    // which goes unseen because its box is hidden. The entry for writing from scratch is added
    // together with the first template.
    if (wanted != shownTemplates_) {
        template_.remove_all();
        template_.append(kScratchId, _("Write from scratch"));
        for (const auto& [id, name] : wanted) template_.append(std::to_string(id), name);
        shownTemplates_ = std::move(wanted);
    }
    templateBox_.set_visible(!model_.templates().empty());
    if (!model_.templates().empty()) templateBox_.show_all_children();
    const auto selected = model_.selectedTemplateId();
    // The reverse of the conversion in the change handler: no template gives "scratch", template
    // 42 gives "42".
    const std::string activeId = selected ? std::to_string(*selected) : std::string(kScratchId);
    if (template_.get_active_id() != activeId) template_.set_active_id(activeId);
}

// Rebuilds the grid only when the names or their order change, as a rebuild destroys the entry
// that may have the focus. variableEntries_ runs parallel to shownVariables_: entry i is the field
// for name i, which onSubmit() relies on too.
void ComposeDialog::renderVariables() {
    const auto& names = model_.variableNames();
    if (names != shownVariables_) {
        for (auto* child : variablesGrid_.get_children()) variablesGrid_.remove(*child);  // managed: freed here
        // These pointers refer to the entries just freed and must not survive the rebuild.
        variableEntries_.clear();
        int row = 0;
        for (const auto& name : names) {
            auto* entry = Gtk::make_managed<Gtk::Entry>();
            entry->set_hexpand(true);
            auto* caption = makeCaption(name, *entry);
            caption->set_valign(Gtk::ALIGN_CENTER);
            // A variable name on one line beside its field (cut short with "…" only when long).
            caption->set_line_wrap(false);
            caption->set_ellipsize(Pango::ELLIPSIZE_END);
            caption->set_max_width_chars(28);
            caption->set_tooltip_text(name);
            variablesGrid_.attach(*caption, 0, row);
            variablesGrid_.attach(*entry, 1, row);
            // The name is captured by copy, so the handler stays valid when the model's list of
            // names changes.
            bindEntry(*entry, *this, [this, name](std::string text) { model_.setVariable(name, std::move(text)); });
            // No track_obj is needed: the slot uses only the entry that emits it and goes away
            // together with it.
            entry->signal_changed().connect([entry] { setClass(*entry, "error", false); });
            variableEntries_.push_back(entry);
            ++row;
        }
        shownVariables_ = names;
        variablesGrid_.show_all_children();
    }
    // Indexing by name position is valid because the entries were rebuilt above if the names
    // differed, so both lists have the same length here.
    for (std::size_t i = 0; i < names.size(); ++i) syncEntry(*variableEntries_[i], model_.variable(names[i]));
    variablesPanel_.set_visible(!names.empty());
    if (!names.empty()) variablesPanel_.show_all_children();
}

// Compares each file's path and displayed text with the rows last built and leaves early when
// nothing changed. Rows therefore survive the renders set off by typing elsewhere in the form.
void ComposeDialog::renderAttachments() {
    std::vector<std::string> wanted;
    // The path is part of the comparison because two files from different folders can have the
    // same displayed text, and the remove button of a row works by path.
    for (std::size_t i = 0; i < model_.attachments().size(); ++i)
        wanted.push_back(model_.attachments()[i].path + "\n" + model_.attachmentText(i));
    if (wanted == shownAttachments_) return;
    for (auto* child : attachmentList_.get_children()) attachmentList_.remove(*child);
    for (std::size_t i = 0; i < model_.attachments().size(); ++i) {
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
        auto* label = makeText(model_.attachmentText(i));
        label->set_line_wrap(false);
        label->set_ellipsize(Pango::ELLIPSIZE_MIDDLE);
        label->set_hexpand(true);
        row->pack_start(*label, Gtk::PACK_EXPAND_WIDGET);
        auto* remove = Gtk::make_managed<Gtk::Button>(_("Remove"));
        remove->set_relief(Gtk::RELIEF_NONE);
        // Every row's button reads "Remove", so each gets a label of its own that tells it apart
        // from the others.
        setAccessible(*remove, model_.removeLabel(i));
        remove->set_tooltip_text(model_.removeLabel(i));
        // The row goes away with the file: drop it once the click has been handled.
        const std::string path = model_.attachments()[i].path;
        remove->signal_clicked().connect(sigc::track_obj(
            [this, path] {
                // Removing the file can lead straight to a render that destroys this very button
                // while its click is still being delivered, so the work waits for the idle loop.
                // track_obj drops the waiting call if the dialog is destroyed first.
                Glib::signal_idle().connect_once(sigc::track_obj(
                    [this, path] {
                        // The position is looked up now and not captured with the row, since the
                        // list may have changed before the idle call runs. A path that is no
                        // longer there is simply ignored.
                        const auto& files = model_.attachments();
                        // Returning at the first match matters, as the loop must not go on over a
                        // list that has just lost an element.
                        for (std::size_t k = 0; k < files.size(); ++k)
                            if (files[k].path == path) return model_.removeAttachment(k);
                    },
                    *this));
            },
            *this));
        row->pack_end(*remove, Gtk::PACK_SHRINK);
        attachmentList_.pack_start(*row, Gtk::PACK_SHRINK);
    }
    attachmentList_.show_all_children();
    shownAttachments_ = std::move(wanted);
}

// The one way to send, shared by the button and the Enter key. Whether sending is possible at all
// and whether a field is still missing are separate questions, asked in that order.
void ComposeDialog::onSubmit() {
    if (!model_.canSubmit()) return;
    // Required fields: point at the first empty one instead of sending.
    const std::string missing = model_.missingField();
    if (missing == "to") {
        setClass(to_, "error", true);
        return to_.grab_focus();
    }
    if (missing == "subject") {
        setClass(subject_, "error", true);
        return subject_.grab_focus();
    }
    // The message gets only the focus; the "error" class is used on the single-line fields.
    if (missing == "message") return message_.view().grab_focus();
    if (missing.rfind("variable:", 0) == 0) {
        // The prefix "variable:" has nine characters, so "variable:first_name" leaves
        // "first_name".
        const std::string name = missing.substr(9);
        for (std::size_t i = 0; i < shownVariables_.size(); ++i)
            if (shownVariables_[i] == name) {
                setClass(*variableEntries_[i], "error", true);
                variableEntries_[i]->grab_focus();
            }
        // Leaves even when no field has that name, so a message with a missing variable is not
        // sent.
        return;
    }
    // The dialog stays open after this call; it hides when the model emits its sent signal.
    model_.send();
}

void ComposeDialog::chooseFiles() {
    // The chooser is made on first use and then reused. The response handler is connected in here
    // as well, because connecting it on each opening would handle one answer several times.
    if (!chooser_) {
        chooser_ = Gtk::FileChooserNative::create(_("Choose attachments"), *this, Gtk::FILE_CHOOSER_ACTION_OPEN,
                                                  _("_Open"), _("_Cancel"));
        chooser_->set_select_multiple(true);
        // The files are passed on as paths, so only files that have a local path can be chosen.
        chooser_->set_local_only(true);
        chooser_->set_modal(true);
        chooser_->signal_response().connect(sigc::mem_fun(*this, &ComposeDialog::onFilesChosen));
    }
    chooser_->show();
}

// Any answer but acceptance leaves the attachments as they were. An accepted selection goes to the
// model in a single call, and the rows follow through render().
void ComposeDialog::onFilesChosen(int responseId) {
    chooser_->hide();
    if (responseId != Gtk::RESPONSE_ACCEPT) return;
    // Only metadata here; the contents are read when the message is sent.
    std::vector<ChosenFile> files;
    for (const auto& path : chooser_->get_filenames()) files.push_back(describeFile(path));
    model_.setAttachments(std::move(files));
}

}  // namespace quillhaven::ui
