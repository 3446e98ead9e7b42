/*
 * Builds the screen with the saved templates and their editor, and keeps it in step with its
 * model. Input goes to the model's setters and actions; the model's changed signal calls render(),
 * which writes the state back into the widgets with rendering_ set, so the body fields do not echo
 * it. Deleting goes through a dialog whose answer arrives later, with the id kept meanwhile.
 * Layout switches and the disposal of the dialog are put off to idle callbacks, because they must
 * not happen inside the handler that asks for them.
 */
#include "ui/mail/templates_view.hpp"
#include <gtkmm/image.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>
#include <gtkmm/window.h>
#include <sigc++/adaptors/track_obj.h>

#include <algorithm>

#include "ui/common/spell_check.hpp"
#include "ui/common/widgets.hpp"
#include "ui/core/i18n.hpp"

namespace quillhaven::ui {

using namespace mailform;

namespace {

// Used both as the spacing of cards_ and in the width split of on_size_allocate(); the two must
// agree or the split is off.
constexpr int kCardSpacing = 24;

// The button shows only an icon, so the name serves as its tooltip and as its accessible name.
Gtk::Button* iconButton(const char* icon, const std::string& name) {
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->set_image_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
    button->set_relief(Gtk::RELIEF_NONE);
    button->set_valign(Gtk::ALIGN_START);
    button->set_tooltip_text(name);
    setAccessible(*button, name);
    return button;
}

// One line of text from the network, clipped.
Gtk::Label* clippedLine(const std::string& text, const char* styleClass = nullptr) {
    auto* label = Gtk::make_managed<Gtk::Label>();
    label->set_text(text);
    label->set_xalign(0);
    // A line break inside a name or subject does not start a second line in this mode.
    label->set_single_line_mode(true);
    label->set_ellipsize(Pango::ELLIPSIZE_END);
    label->set_max_width_chars(1);  // the card's width decides, not the text
    label->set_hexpand(true);
    if (styleClass) addClass(*label, styleClass);
    return label;
}

// The first two lines of a preview, joined by a line separator so that the label's two-line
// limit counts wrapped lines too (Pango limits lines per paragraph); "…" marks lines left out.
std::string firstTwoLines(const std::string& text) {
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // "\r\n" is one break: the '\r' is skipped and the '\n' starts the new line. A '\r' on its
        // own starts a line itself.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        if (text[i] == '\n' || text[i] == '\r')
            lines.emplace_back();
        else
            lines.back() += text[i];
    }
    // The vector starts with one empty line, so empty text comes back as an empty string.
    // "a\r\nb\nc" gives three lines and becomes a, the separator, b and "…".
    if (lines.size() == 1) return lines[0];
    return lines[0] + "\u2028" + lines[1] + (lines.size() > 2 ? "…" : "");
}

}  // namespace

// The order at the end matters. The status and alert lines must exist before the first render(),
// which dereferences them. The signals are connected before load(), so that its first change is
// drawn.
TemplatesView::TemplatesView(AppContext& context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 16),
      model_(context),
      newTemplate_(_("New template")),
      heading_(_("Email templates"),
               // TRANSLATORS: keep {{variable}} as it is: it shows how a placeholder is written.
               _("Save reusable email content and personalize it with {{variable}} placeholders."), &newTemplate_),
      cards_(Gtk::ORIENTATION_VERTICAL, kCardSpacing),
      listCard_(Gtk::ORIENTATION_VERTICAL, 6),
      rows_(Gtk::ORIENTATION_VERTICAL, 0),
      loadingIndicator_(_("Loading templates")),
      editorCard_(Gtk::ORIENTATION_VERTICAL, 12),
      textBody_("", 140),
      htmlSection_(_("HTML body (optional)")),
      htmlBody_("", 140),
      cancel_(_("Cancel")) {
    installMailStyles();
    addClass(*this, "qh-templates");

    newTemplate_.set_image_from_icon_name("list-add-symbolic", Gtk::ICON_SIZE_BUTTON);
    newTemplate_.set_always_show_image(true);
    addClass(newTemplate_, "suggested-action");
    pack_start(heading_, Gtk::PACK_SHRINK);

    // Saved templates.
    for (const char* style : {"qh-card", "qh-mail-card"}) addClass(listCard_, style);
    auto* listTitle = makeText(_("Saved templates"), "qh-card-title");
    setAccessible(*listTitle, _("Saved templates"), Atk::ROLE_HEADING);
    listCard_.pack_start(*listTitle, Gtk::PACK_SHRINK);
    listCard_.pack_start(
        *makeText(_("Templates are loaded by the outbound API when selected during sending."), "qh-muted"),
        Gtk::PACK_SHRINK);
    rows_.set_margin_top(8);
    listCard_.pack_start(rows_, Gtk::PACK_SHRINK);
    empty_.set_text(_("No templates yet. Create one to reuse your common messages."));
    empty_.set_line_wrap(true);
    empty_.set_margin_top(24);
    empty_.set_margin_bottom(24);
    addClass(empty_, "qh-muted");
    // render() alone decides whether this label is visible; without the flag, show_all_children()
    // in the constructor would reveal it. The loading indicator and the Cancel button are marked
    // for the same reason.
    empty_.set_no_show_all(true);
    listCard_.pack_start(empty_, Gtk::PACK_SHRINK);
    loadingIndicator_.set_no_show_all(true);
    loadingIndicator_.set_margin_top(24);
    loadingIndicator_.set_margin_bottom(24);
    listCard_.pack_start(loadingIndicator_, Gtk::PACK_SHRINK);
    listCard_.set_hexpand(true);
    listCard_.set_valign(Gtk::ALIGN_START);

    // The editor.
    for (const char* style : {"qh-card", "qh-mail-card"}) addClass(editorCard_, style);
    editorTitle_.set_xalign(0);
    addClass(editorTitle_, "qh-card-title");
    editorCard_.pack_start(editorTitle_, Gtk::PACK_SHRINK);
    editorCard_.pack_start(
        // TRANSLATORS: keep {{name}} and {{order_number}} as they are: they are placeholders.
        *makeText(_("Use placeholders such as {{name}} or {{order_number}} in the subject and body."), "qh-muted"),
        Gtk::PACK_SHRINK);
    // The caption is tied to `control`, while `shown` is what gets packed. They are the same for
    // an entry, but a multi-line field passes its inner text view as the control.
    const auto field = [this](const std::string& caption, Gtk::Widget& control, Gtk::Widget& shown) {
        auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
        box->pack_start(*makeCaption(caption, control), Gtk::PACK_SHRINK);
        box->pack_start(shown, Gtk::PACK_SHRINK);
        editorCard_.pack_start(*box, Gtk::PACK_SHRINK);
    };
    field(_("Template name"), name_, name_);
    field(_("Subject"), subject_, subject_);
    enableSpellChecking(textBody_.view());
    field(_("Plain-text body"), textBody_.view(), textBody_);
    htmlBody_.setMonospace(true);
    htmlBody_.set_margin_top(6);
    // This field does not go through the helper above, so its text view needs an accessible name
    // set by hand.
    setAccessible(htmlBody_.view(), _("HTML body (optional)"));
    htmlSection_.add(htmlBody_);
    editorCard_.pack_start(htmlSection_, Gtk::PACK_SHRINK);
    auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    addClass(submit_, "suggested-action");
    addClass(cancel_, "qh-outline");
    cancel_.set_no_show_all(true);
    buttons->pack_start(submit_, Gtk::PACK_SHRINK);
    buttons->pack_start(cancel_, Gtk::PACK_SHRINK);
    editorCard_.pack_start(*buttons, Gtk::PACK_SHRINK);
    editorCard_.set_valign(Gtk::ALIGN_START);
    editorCard_.set_size_request(kEditorMinWidth, -1);

    cards_.pack_start(listCard_, Gtk::PACK_EXPAND_WIDGET);
    cards_.pack_start(editorCard_, Gtk::PACK_SHRINK);
    pack_start(cards_, Gtk::PACK_SHRINK);

    success_ = makeStatusLine();
    error_ = makeAlertLine();
    pack_start(*success_, Gtk::PACK_SHRINK);
    pack_start(*error_, Gtk::PACK_SHRINK);

    newTemplate_.signal_clicked().connect(sigc::mem_fun(model_, &TemplatesModel::newTemplate));
    // Cancel does the same as "New template": it drops the edited texts and goes back to creating.
    cancel_.signal_clicked().connect(sigc::mem_fun(model_, &TemplatesModel::newTemplate));
    submit_.signal_clicked().connect(sigc::mem_fun(*this, &TemplatesView::onSubmit));
    name_.signal_activate().connect(sigc::mem_fun(*this, &TemplatesView::onSubmit));
    subject_.signal_activate().connect(sigc::mem_fun(*this, &TemplatesView::onSubmit));
    bindEntry(name_, *this, model_, &TemplatesModel::setName);
    bindEntry(subject_, *this, model_, &TemplatesModel::setSubject);
    // A field marked as missing is unmarked by any change of its text.
    for (Gtk::Entry* entry : {&name_, &subject_})
        entry->signal_changed().connect(sigc::track_obj([entry] { setClass(*entry, "error", false); }, *this));
    // setText() in render() may raise this signal too; rendering_ keeps such a change from being
    // taken for typing. The HTML body below works alike.
    textBody_.signalChanged().connect(sigc::track_obj(
        [this] {
            if (!rendering_) model_.setTextBody(textBody_.text());
        },
        *this));
    htmlBody_.signalChanged().connect(sigc::track_obj(
        [this] {
            if (!rendering_) model_.setHtmlBody(htmlBody_.text());
        },
        *this));
    changed_ = model_.signalChanged().connect(sigc::mem_fun(*this, &TemplatesView::render));
    showEditor_ = model_.signalShowEditor().connect(sigc::mem_fun(*this, &TemplatesView::showEditor));

    // Drawn once before loading, so the titles, labels and visibility are right even when load()
    // does nothing for want of a token.
    render();
    show_all_children();
    model_.load();
}

// The pending layout callback holds a bare `this` that nothing tracks, so it must be cut off here.
// The model is the first member and so is destroyed after the widgets; without its connections it
// can no longer call into them.
TemplatesView::~TemplatesView() {
    layoutCheck_.disconnect();
    changed_.disconnect();
    showEditor_.disconnect();
}

// Copies the whole model state into the widgets, and runs on each change signal, keystrokes
// included. The flag must be cleared at the end, or typing in the body fields would no longer
// reach the model.
void TemplatesView::render() {
    rendering_ = true;
    renderList();

    editorTitle_.set_text(model_.editorTitle());
    syncEntry(name_, model_.name());
    syncEntry(subject_, model_.subject());
    textBody_.setText(model_.textBody());
    htmlBody_.setText(model_.htmlBody());
    submit_.set_label(model_.submitLabel());
    submit_.set_sensitive(!model_.busy());
    cancel_.set_visible(model_.editing());

    showLine(*success_, model_.successText());
    showLine(*error_, model_.errorText());
    rendering_ = false;
}

void TemplatesView::renderList() {
    const auto& templates = model_.templates();
    // Rows are rebuilt only when what they show changed.
    std::string key;
    // The control characters keep fields and rows apart: name "ab" with subject "c" must not give
    // the same key as name "a" with subject "bc".
    for (const auto& t : templates)
        key += std::to_string(t.id) + '\x1f' + t.name + '\x1f' + t.subject + '\x1f' + TemplatesModel::bodyPreview(t) +
               '\x1e';
    // Leaving unchanged rows alone spares a rebuild on each keystroke, since render() runs for
    // those as well.
    if (key != shownList_ || (templates.empty() && !rows_.get_children().empty())) {
        for (auto* child : rows_.get_children()) rows_.remove(*child);
        // The removed rows take their managed buttons with them, so these pointers must go before
        // anything walks the list.
        deleteButtons_.clear();
        // The row builder takes an index and reads the model when it is called. The closing
        // callback shows the rows and sets their delete buttons, which covers rows built after the
        // loop further down has run.
        slices_.start(
            templates.size(),
            [this](std::size_t i) {
                if (i > 0) rows_.pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);
                rows_.pack_start(*templateRow(model_.templates()[i]), Gtk::PACK_SHRINK);
            },
            [this] {
                rows_.show_all_children();
                for (auto* button : deleteButtons_) button->set_sensitive(!model_.busy());
            });
        shownList_ = std::move(key);
    }
    // The busy state is not part of the key, so the buttons are set on each pass, even when the
    // rows stay.
    for (auto* button : deleteButtons_) button->set_sensitive(!model_.busy());
    // The indicator is only for the time before any list has arrived. Later reloads keep the old
    // rows in view, and a failed first load ends with the empty text.
    const bool firstLoad = model_.loading() && !model_.loaded();
    loadingIndicator_.set_visible(firstLoad);
    // show_all_children() in the constructor skipped this widget because of its no-show-all flag,
    // so its children have to be shown here.
    if (firstLoad) loadingIndicator_.show_all_children();
    empty_.set_visible(templates.empty() && !firstLoad);
    rows_.set_visible(!templates.empty());
}

// Builds one row and adds its delete button to deleteButtons_, so call it only for rows that go
// into rows_; renderList() clears both together.
Gtk::Widget* TemplatesView::templateRow(const Template& t) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
    addClass(*row, "qh-template-row");
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name("text-x-generic-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR);
    icon->set_valign(Gtk::ALIGN_START);
    row->pack_start(*icon, Gtk::PACK_SHRINK);

    auto* text = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    text->pack_start(*clippedLine(t.name, "qh-template-name"), Gtk::PACK_SHRINK);
    text->pack_start(*clippedLine(t.subject), Gtk::PACK_SHRINK);
    auto* preview = Gtk::make_managed<Gtk::Label>();
    preview->set_text(firstTwoLines(TemplatesModel::bodyPreview(t)));  // plain text, never markup
    preview->set_xalign(0);
    preview->set_line_wrap(true);
    preview->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    preview->set_lines(2);
    preview->set_ellipsize(Pango::ELLIPSIZE_END);
    // As in clippedLine(), this keeps a long text from widening the card; the label gets its width
    // by expanding.
    preview->set_max_width_chars(1);
    preview->set_hexpand(true);
    addClass(*preview, "qh-muted");
    text->pack_start(*preview, Gtk::PACK_SHRINK);
    text->set_hexpand(true);
    row->pack_start(*text, Gtk::PACK_EXPAND_WIDGET);

    // The click handlers keep the id, not the template: `t` refers to an element of the model's
    // list, which a reload replaces.
    const std::int64_t id = t.id;
    // TRANSLATORS: tooltips of a saved template's buttons; %1 is the template's name.
    auto* edit = iconButton("document-edit-symbolic", fill(_("Edit %1"), {t.name}));
    edit->signal_clicked().connect(sigc::track_obj([this, id] { model_.edit(id); }, *this));
    auto* remove = iconButton("user-trash-symbolic", fill(_("Delete %1"), {t.name}));
    addClass(*remove, "qh-danger");
    remove->signal_clicked().connect(sigc::track_obj([this, id] { askDelete(id); }, *this));
    row->pack_start(*edit, Gtk::PACK_SHRINK);
    row->pack_start(*remove, Gtk::PACK_SHRINK);
    deleteButtons_.push_back(remove);
    return row;
}

void TemplatesView::onSubmit() {
    // Enter in the name or subject field comes here too, and a greyed-out button does not stop
    // that.
    if (model_.busy()) return;
    // Both are required: point at the first one still empty.
    if (model_.name().empty()) {
        setClass(name_, "error", true);
        return name_.grab_focus();
    }
    if (model_.subject().empty()) {
        setClass(subject_, "error", true);
        return subject_.grab_focus();
    }
    model_.save();
}

// Only opens the question and returns at once. The id waits in pendingDelete_ until
// onDeleteAnswer() is called.
void TemplatesView::askDelete(std::int64_t id) {
    const auto question = model_.deleteConfirmation(id);
    if (!question) return;
    auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
    // Outside a window, get_toplevel() gives just the topmost widget; the dialog then opens
    // without a parent.
    if (window && window->get_is_toplevel())
        confirm_ = std::make_unique<Gtk::MessageDialog>(*window, *question, false, Gtk::MESSAGE_QUESTION,
                                                        Gtk::BUTTONS_OK_CANCEL, true);
    else
        confirm_ =
            std::make_unique<Gtk::MessageDialog>(*question, false, Gtk::MESSAGE_QUESTION, Gtk::BUTTONS_OK_CANCEL, true);
    pendingDelete_ = id;
    confirm_->set_title(_("Email templates"));
    confirm_->signal_response().connect(sigc::mem_fun(*this, &TemplatesView::onDeleteAnswer));
    confirm_->show();
}

void TemplatesView::onDeleteAnswer(int responseId) {
    confirm_->hide();
    // Any other answer, such as Cancel or closing the dialog, deletes nothing. remove() checks
    // again whether a change is under way.
    if (responseId == Gtk::RESPONSE_OK) model_.remove(pendingDelete_);
    // The dialog is in its own signal handler: let it go once this emission is over.
    Glib::signal_idle().connect_once(sigc::track_obj([this] { confirm_.reset(); }, *this));
}

void TemplatesView::showEditor() {
    name_.grab_focus();
    // Bring the editor card into view in the scrolled area the screen sits in.
    Gtk::Widget* ancestor = get_parent();
    while (ancestor && !dynamic_cast<Gtk::ScrolledWindow*>(ancestor)) ancestor = ancestor->get_parent();
    auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(ancestor);
    // Outside a scrolled area there is nothing to move, and setting the focus was all there is to
    // do.
    if (!scroller || !scroller->get_child()) return;
    int x = 0, y = 0;
    if (!editorCard_.translate_coordinates(*scroller->get_child(), 0, 0, x, y)) return;
    auto adjustment = scroller->get_vadjustment();
    const double top = std::max(0.0, double(y) - 16);
    // The card is given a margin of 16, and the value stays within the range. With y = 500, an
    // upper bound of 900 and a page of 600, top is 484 and the value set is 300.
    adjustment->set_value(std::min(top, adjustment->get_upper() - adjustment->get_page_size()));
}

void TemplatesView::on_size_allocate(Gtk::Allocation& allocation) {
    Gtk::Box::on_size_allocate(allocation);
    const auto* top = get_toplevel();
    // The window's width decides, not that of this view, which may share the window with other
    // widgets. The view's own width stands in when it is in no window.
    const int windowWidth = top && top->get_is_toplevel() ? top->get_allocated_width() : allocation.get_width();
    // Side by side, an allocation of 1024 gives the editor (1024 - 24) * 7 / 20 = 350. One of 800
    // gives 271, which is raised to kEditorMinWidth, 288. When stacked, -1 requests no width.
    const bool side = windowWidth >= kSideBySideMinWidth;
    // The list and the editor share the row 13 to 7.
    const int editorWidth = side ? std::max(kEditorMinWidth, (allocation.get_width() - kCardSpacing) * 7 / 20) : -1;
    // Applying a layout causes another allocation; the comparison with the values already applied
    // ends that cycle. A switch that is still waiting is not queued twice.
    if ((side == sideBySide_ && editorWidth == editorWidth_) || layoutCheck_.connected()) return;
    // Changing the layout inside an allocation would re-enter it: switch once this pass is done.
    layoutCheck_ = Glib::signal_idle().connect([this, side, editorWidth] {
        applyLayout(side, editorWidth);
        // Returning false removes the idle source, so connected() turns false and a later
        // allocation can queue the next switch.
        return false;
    });
}

void TemplatesView::applyLayout(bool sideBySide, int editorWidth) {
    // Both values are recorded as applied, because on_size_allocate() compares against them.
    sideBySide_ = sideBySide;
    editorWidth_ = editorWidth;
    cards_.set_orientation(sideBySide ? Gtk::ORIENTATION_HORIZONTAL : Gtk::ORIENTATION_VERTICAL);
    editorCard_.set_size_request(sideBySide ? editorWidth : -1, -1);
}

}  // namespace quillhaven::ui
