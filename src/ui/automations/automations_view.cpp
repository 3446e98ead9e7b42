/*
 * Builds the settings card and the trial card and keeps their widgets in step with an
 * AutomationsModel. An edit goes from a widget's handler to a model setter, the setter emits the
 * change signal, and render copies the model's state back into the widgets. The rendering_ flag
 * breaks that circle: handlers that test it ignore changes made by render itself. The constructor
 * connects the signals and draws once before it asks the model to load, so answers meet a finished
 * screen.
 */
#include "ui/automations/automations_view.hpp"

#include <gtkmm/image.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>
#include <sigc++/adaptors/track_obj.h>

#include "ui/common/widgets.hpp"
#include "ui/core/i18n.hpp"

namespace quillhaven::ui {

namespace {

// Row id of the choice that names no domain. Domain rows have decimal ids, so it cannot collide
// with one, but it must be tested for before an id is parsed as a number.
constexpr const char* kDefaultSender = "default";

Gtk::Label* wrapped(const std::string& content, const char* styleClass = nullptr) {
    auto* label = Gtk::make_managed<Gtk::Label>();
    label->set_text(content);
    label->set_xalign(0);
    label->set_line_wrap(true);
    label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    // Caps the label's natural width at one character, so long text does not widen the window; the
    // label wraps within whatever width its container gives it.
    label->set_max_width_chars(1);
    if (styleClass) addClass(*label, styleClass);
    return label;
}

Gtk::Box* card(const char* icon, const std::string& title, const std::string& description) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 10);
    addClass(*box, "qh-card");
    addClass(*box, "qh-automations-card");
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    // Without an icon the heading stands alone in its row, as in the trial card.
    if (icon) row->pack_start(*Gtk::make_managed<Gtk::Image>(icon, Gtk::ICON_SIZE_BUTTON), Gtk::PACK_SHRINK);
    auto* heading = wrapped(title, "qh-card-title");
    setAccessible(*heading, title, Atk::ROLE_HEADING);
    row->pack_start(*heading, Gtk::PACK_EXPAND_WIDGET);
    box->pack_start(*row, Gtk::PACK_SHRINK);
    box->pack_start(*wrapped(description, "qh-muted"), Gtk::PACK_SHRINK);
    return box;
}

// A caption above its field; the field takes the caption as its accessible name.
Gtk::Box* field(const std::string& caption, Gtk::Widget& control, Gtk::Widget* shown = nullptr) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
    auto* label = wrapped(caption, "qh-field-caption");
    label->set_mnemonic_widget(control);
    control.get_accessible()->set_name(caption);
    box->pack_start(*label, Gtk::PACK_SHRINK);
    // `shown` is for a control wrapped in other widgets. For the instructions the text view takes
    // the name and mnemonic, while the overlay around it is what gets packed.
    box->pack_start(shown ? *shown : control, Gtk::PACK_SHRINK);
    return box;
}

std::string bufferText(Gtk::TextView& view) { return view.get_buffer()->get_text().raw(); }

}  // namespace

AutomationsView::AutomationsView(AppContext& context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 16),
      model_(context),
      heading_(_("Automations"), _("Set how Quillhaven helps respond to messages received at your addresses.")),
      config_(Gtk::ORIENTATION_VERTICAL, 12),
      save_(_("Save automation")),
      generate_(_("Generate draft")) {
    installScreenStyles("automations.css");
    addClass(*this, "qh-automations");
    pack_start(heading_, Gtk::PACK_SHRINK);

    // The assistant's settings.
    auto* assistant = card("starred-symbolic", _("AI reply assistant"),
                           _("Configure a reply mode and tone for each receiving address. Automatic mode can send "
                             "replies without review."));
    assistant->pack_start(*field(_("Receiving address"), address_), Gtk::PACK_SHRINK);
    auto* pickers = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
    // Gives both pickers the same width, whatever the length of their entries.
    pickers->set_homogeneous(true);
    // The mode value serves as row id, so render can select a row by config->mode and the handler
    // can pass the id straight to setMode. Just the label is translated.
    for (const auto& [value, label] : AutomationsModel::modes()) mode_.append(value, _(label.c_str()));
    pickers->pack_start(*field(_("Reply mode"), mode_), Gtk::PACK_EXPAND_WIDGET);
    pickers->pack_start(*field(_("Verified sending domain"), domain_), Gtk::PACK_EXPAND_WIDGET);
    config_.pack_start(*pickers, Gtk::PACK_SHRINK);
    identity_.set_placeholder_text("replies@kilimacoffee.co.tz");
    identity_.set_input_purpose(Gtk::INPUT_PURPOSE_EMAIL);
    config_.pack_start(*field(_("Reply identity (optional)"), identity_), Gtk::PACK_SHRINK);
    config_.pack_start(*field(_("Assistant instructions"), persona_,
                              textArea(persona_, personaHint_,
                                       _("Reply warmly and concisely. Avoid promising availability or pricing without "
                                         "confirmation."),
                                       110)),
                       Gtk::PACK_SHRINK);
    auto* saveRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
    saveRow->pack_start(
        *wrapped(_("Automatic mode sends generated replies. Review the instructions and sender carefully "
                   "before enabling it."),
                 "qh-muted"),
        Gtk::PACK_EXPAND_WIDGET);
    addClass(save_, "suggested-action");
    save_.set_valign(Gtk::ALIGN_CENTER);
    saveRow->pack_end(save_, Gtk::PACK_SHRINK);
    config_.pack_start(*saveRow, Gtk::PACK_SHRINK);
    // Keeps show_all_children from revealing the settings before an address's configuration is
    // loaded; render decides when they appear.
    config_.set_no_show_all(true);
    assistant->pack_start(config_, Gtk::PACK_SHRINK);
    selectHint_.set_text(_("Select an address to configure its reply behavior."));
    selectHint_.set_xalign(0);
    addClass(selectHint_, "qh-muted");
    selectHint_.set_no_show_all(true);
    assistant->pack_start(selectHint_, Gtk::PACK_SHRINK);
    pack_start(*assistant, Gtk::PACK_SHRINK);

    // The trial draft.
    auto* trial = card(nullptr, _("Try a reply draft"),
                       _("Generate a one-off draft through the Quillhaven agent API. This does not send email."));
    subject_.set_placeholder_text(_("Original email subject"));
    setAccessible(subject_, _("Original email subject"));
    trial->pack_start(subject_, Gtk::PACK_SHRINK);
    setAccessible(trialText_, _("Paste the received message text"));
    trial->pack_start(*textArea(trialText_, trialHint_, _("Paste the received message text"), 140), Gtk::PACK_SHRINK);
    generate_.set_image_from_icon_name("mail-send-symbolic", Gtk::ICON_SIZE_BUTTON);
    generate_.set_always_show_image(true);
    generate_.set_halign(Gtk::ALIGN_START);
    trial->pack_start(generate_, Gtk::PACK_SHRINK);
    draft_.set_xalign(0);
    draft_.set_yalign(0);
    // Lets the user select and copy the generated text.
    draft_.set_selectable(true);
    draft_.set_line_wrap(true);
    draft_.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    draft_.set_max_width_chars(1);
    addClass(draft_, "qh-automations-draft");
    setAccessible(draft_, _("Reply draft"));
    draft_.set_no_show_all(true);
    trial->pack_start(draft_, Gtk::PACK_SHRINK);
    pack_start(*trial, Gtk::PACK_SHRINK);

    success_ = makeStatusLine();
    error_ = makeAlertLine();
    pack_start(*success_, Gtk::PACK_SHRINK);
    pack_start(*error_, Gtk::PACK_SHRINK);

    // track_obj ties the lambda to this view, so the connection ends when the view is destroyed.
    // The same holds for the similar handlers below.
    address_.signal_changed().connect(sigc::track_obj(
        [this] {
            if (!rendering_) model_.selectAddress(address_.get_active_id().raw());
        },
        *this));
    mode_.signal_changed().connect(sigc::track_obj(
        [this] {
            // An empty id means that no row is active; it is not a mode and must not reach the
            // settings.
            if (!rendering_ && !mode_.get_active_id().empty()) model_.setMode(mode_.get_active_id().raw());
        },
        *this));
    domain_.signal_changed().connect(sigc::track_obj(
        [this] {
            if (rendering_) return;
            const std::string id = domain_.get_active_id().raw();
            if (id.empty()) return;
            // "default" becomes nullopt and a row id such as "42" becomes 42. The numeric ids were
            // made by std::to_string in renderChoices, so std::stoll can read them back.
            model_.setDomain(id == kDefaultSender ? std::nullopt : std::optional<std::int64_t>(std::stoll(id)));
        },
        *this));
    bindEntry(identity_, *this, model_, &AutomationsModel::setReplyAddress);
    bindEntry(subject_, *this, model_, &AutomationsModel::setTrialSubject);
    persona_.get_buffer()->signal_changed().connect(sigc::track_obj(
        [this] {
            // Replacing a buffer's text empties it first, which emits a change of its own. Without
            // the flag, render would pass that passing empty text to the model as an edit.
            if (!rendering_) model_.setPersona(bufferText(persona_));
        },
        *this));
    trialText_.get_buffer()->signal_changed().connect(sigc::track_obj(
        [this] {
            if (!rendering_) model_.setTrialText(bufferText(trialText_));
        },
        *this));
    save_.signal_clicked().connect(sigc::mem_fun(model_, &AutomationsModel::save));
    generate_.signal_clicked().connect(sigc::mem_fun(model_, &AutomationsModel::generate));
    changed_ = model_.signalChanged().connect(sigc::mem_fun(*this, &AutomationsView::render));

    show_all_children();
    // show_all_children skips a no-show-all widget together with its contents, so the children are
    // shown one by one here. They then appear as soon as render makes config_ visible.
    for (Gtk::Widget* child : config_.get_children()) child->show_all();
    render();
    // Comes last because loading emits the change signal, and render needs the widgets and
    // connections above.
    model_.open();
}

// Cuts the link to render before the members it touches are destroyed.
AutomationsView::~AutomationsView() { changed_.disconnect(); }

// Wraps the view in a scroller and lays a label over it as placeholder, which GTK 3 text views
// lack. Call it once for a view: it gives the view a parent and connects a handler. Both
// references are kept by that handler, so they must live as long as this object.
Gtk::Widget* AutomationsView::textArea(Gtk::TextView& view, Gtk::Label& placeholder, const std::string& hint,
                                       int height) {
    view.set_wrap_mode(Gtk::WRAP_WORD_CHAR);
    view.set_left_margin(8);
    view.set_right_margin(8);
    view.set_top_margin(6);
    view.set_bottom_margin(6);
    // Tab moves the focus on instead of being typed into the text.
    view.set_accepts_tab(false);
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    // Long lines wrap rather than scroll sideways; extra height scrolls past the minimum.
    scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    scroller->set_min_content_height(height);
    scroller->set_shadow_type(Gtk::SHADOW_IN);
    scroller->add(view);
    addClass(*scroller, "qh-automations-area");
    auto* overlay = Gtk::make_managed<Gtk::Overlay>();
    overlay->add(*scroller);
    placeholder.set_text(hint);
    placeholder.set_xalign(0);
    placeholder.set_yalign(0);
    placeholder.set_line_wrap(true);
    placeholder.set_max_width_chars(1);
    placeholder.set_margin_start(10);
    placeholder.set_margin_end(10);
    placeholder.set_margin_top(7);
    placeholder.set_halign(Gtk::ALIGN_FILL);
    placeholder.set_valign(Gtk::ALIGN_START);
    addClass(placeholder, "qh-muted");
    overlay->add_overlay(placeholder);
    // Clicks on the placeholder reach the text view beneath it, so the field can be focused there.
    overlay->set_overlay_pass_through(placeholder, true);
    view.get_buffer()->signal_changed().connect(
        sigc::track_obj([&view, &placeholder] { placeholder.set_visible(view.get_buffer()->size() == 0); }, *this));
    return overlay;
}

// Rebuilds a picker only when its entries differ from those shown. The entries are joined into one
// text for the comparison: a domain "shop" with id 4 adds "4:shop" and a line break. Ordinary
// redraws, such as one for each typed character, thus leave the rows alone.
void AutomationsView::renderChoices() {
    std::string sig;
    for (const auto& a : model_.addresses()) sig += std::to_string(a.id) + ":" + pickerLabel(a) + "\n";
    if (sig != shownAddresses_) {
        shownAddresses_ = sig;
        address_.remove_all();
        for (const auto& a : model_.addresses()) address_.append(std::to_string(a.id), pickerLabel(a));
    }
    // Needed after a rebuild, as remove_all also drops the active row. The domain row is chosen in
    // render, because it depends on the loaded settings.
    if (!model_.selectedAddress().empty()) address_.set_active_id(model_.selectedAddress());

    sig.clear();
    for (const auto& d : model_.domains()) sig += std::to_string(d.id) + ":" + d.domain + "\n";
    if (sig != shownDomains_) {
        shownDomains_ = sig;
        domain_.remove_all();
        domain_.append(kDefaultSender, _("Use default sender"));
        for (const auto& d : model_.domains()) domain_.append(std::to_string(d.id), d.domain);
    }
}

// Draws the model's state in full. The pickers are filled first, since set_active_id can select
// only a row that exists.
void AutomationsView::render() {
    rendering_ = true;
    renderChoices();
    const auto& config = model_.config();
    config_.set_visible(config.has_value());
    if (config) {
        mode_.set_active_id(config->mode);
        const auto& domain = config->reply_from_domain_id;
        // Both the presence flag and the id must be set to name a domain: present with id 42
        // selects row "42", anything else the default row.
        const std::string domainId = domain.present && domain.id ? std::to_string(*domain.id) : kDefaultSender;
        // set_active_id returns false when no row has that id, as for a domain missing from the
        // verified list; the default row is then tried.
        if (!domain_.set_active_id(domainId)) domain_.set_active_id(kDefaultSender);
        syncEntry(identity_, config->reply_from_address);
        // Written only on a difference. Setting the text on each redraw would move the cursor away
        // from where the user is typing.
        if (bufferText(persona_) != config->persona) persona_.get_buffer()->set_text(config->persona);
    }
    // The handler from textArea runs only when the buffer changes, so the first draw, after
    // show_all_children has revealed the hint, depends on this line.
    personaHint_.set_visible(persona_.get_buffer()->size() == 0);
    selectHint_.set_visible(model_.showsSelectHint());
    save_.set_sensitive(model_.canSave());
    syncEntry(subject_, model_.trialSubject());
    if (bufferText(trialText_) != model_.trialText()) trialText_.get_buffer()->set_text(model_.trialText());
    trialHint_.set_visible(trialText_.get_buffer()->size() == 0);
    generate_.set_sensitive(model_.canGenerate());
    draft_.set_text(model_.draft());
    draft_.set_visible(!model_.draft().empty());
    showLine(*success_, model_.successText());
    showLine(*error_, model_.errorText());
    // Has to be reached on each path; an early return above would leave the handlers ignoring the
    // user's edits.
    rendering_ = false;
}

}  // namespace quillhaven::ui
