/*
 * Shows the palette as a small modal window and turns keys and clicks into a chosen entry. Text
 * typed in the field goes to the model, whose changed signal makes render rebuild the rows and
 * select the first. Arrow keys move that selection while the focus stays in the field. Enter and a
 * click both end in runChosen, which hides the window and hands a copy of the entry to the runner.
 */
#include "ui/palette/palette_window.hpp"

#include <gtkmm/scrolledwindow.h>

#include <algorithm>

#include "ui/common/widgets.hpp"
#include "ui/core/i18n.hpp"

namespace quillhaven::ui {

namespace {

// One match in the list, title on the left and kind on the right. It keeps a pointer to the
// model's entry, not a copy, so it must not be read after the entries are replaced; render swaps
// the rows whenever the model signals.
class EntryRow : public Gtk::ListBoxRow {
public:
    explicit EntryRow(const PaletteEntry& entry) : entry(&entry), box_(Gtk::ORIENTATION_HORIZONTAL, 12) {
        auto* title = makeOneLineLabel(entry.title);
        title->set_xalign(0);
        title->set_hexpand(true);
        auto* kind = Gtk::make_managed<Gtk::Label>(entry.kindText());
        addClass(*kind, "qh-muted");
        box_.pack_start(*title, Gtk::PACK_EXPAND_WIDGET);
        box_.pack_end(*kind, Gtk::PACK_SHRINK);
        box_.set_margin_start(10);
        box_.set_margin_end(10);
        box_.set_margin_top(6);
        box_.set_margin_bottom(6);
        add(box_);
        setAccessible(*this, entry.title + ", " + entry.kindText(), Atk::ROLE_LIST_ITEM);
        show_all();
    }
    const PaletteEntry* entry;

private:
    Gtk::Box box_;
};

}  // namespace

PaletteWindow::PaletteWindow(Gtk::Window& parent, AppContext& context, Runner run)
    : model_(context), run_(std::move(run)), box_(Gtk::ORIENTATION_VERTICAL, 8) {
    set_name("command-palette");
    set_title(_("Go to"));
    set_transient_for(parent);
    set_modal(true);
    set_decorated(false);
    set_skip_taskbar_hint(true);
    set_type_hint(Gdk::WINDOW_TYPE_HINT_DIALOG);
    set_position(Gtk::WIN_POS_CENTER_ON_PARENT);
    set_default_size(520, 1);
    setAccessible(*this, _("Go to"), Atk::ROLE_DIALOG);
    addClass(box_, "qh-palette");
    box_.set_border_width(12);

    entry_.set_placeholder_text(_("Type a screen, address or action…"));
    setAccessible(entry_, _("Find a screen, address or action"));
    // GTK holds this signal back briefly while keys keep coming, so fast typing filters once
    // rather than per letter.
    entry_.signal_search_changed().connect([this] { model_.setQuery(entry_.get_text()); });
    entry_.signal_activate().connect(sigc::mem_fun(*this, &PaletteWindow::runChosen));
    box_.pack_start(entry_, Gtk::PACK_SHRINK);

    list_.set_selection_mode(Gtk::SELECTION_SINGLE);
    list_.set_activate_on_single_click(true);
    setAccessible(list_, _("Matches"), Atk::ROLE_LIST);
    list_.signal_row_activated().connect([this](Gtk::ListBoxRow* row) {
        if (!rendering_ && row) {
            // runChosen reads the selection, so the clicked row has to be selected first.
            list_.select_row(*row);
            runChosen();
        }
    });
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    // The list takes the height its rows need up to 420 pixels and scrolls beyond that.
    scroller->set_propagate_natural_height(true);
    scroller->set_max_content_height(420);
    scroller->add(list_);
    // Gives the list the scroller's adjustment, which move uses to bring a row into view.
    list_.set_adjustment(scroller->get_vadjustment());
    box_.pack_start(*scroller, Gtk::PACK_EXPAND_WIDGET);
    none_.set_text(_("Nothing matches."));
    addClass(none_, "qh-muted");
    // Keeps the show_all below from revealing this label; render alone decides when it appears.
    none_.set_no_show_all(true);
    box_.pack_start(none_, Gtk::PACK_SHRINK);
    add(box_);

    // Connected to run before the default handler, which would otherwise pass the arrow keys to
    // the field first.
    signal_key_press_event().connect(sigc::mem_fun(*this, &PaletteWindow::onKey), false);
    // Leaving the palette for another window closes it, as a menu would.
    signal_focus_out_event().connect([this](GdkEventFocus*) {
        hide();
        return false;
    });
    model_.signalChanged().connect(sigc::mem_fun(*this, &PaletteWindow::render));
    box_.show_all();
}

// The query is cleared directly as well as through the field, so start filters the new entries
// with an empty query without waiting for the field's signal. The window is presented once the
// rows exist.
void PaletteWindow::open() {
    entry_.set_text("");
    model_.setQuery("");
    model_.start();
    present();
    entry_.grab_focus();
}

void PaletteWindow::render() {
    rendering_ = true;
    for (Gtk::Widget* child : list_.get_children()) {
        // A managed row taken out of its container is not freed by gtkmm, so it is deleted here.
        // get_children returns a separate list, which makes removal during the loop possible.
        list_.remove(*child);
        delete child;
    }
    for (const PaletteEntry* entry : model_.matches()) list_.append(*Gtk::make_managed<EntryRow>(*entry));
    // With the best match preselected, Enter works straight after typing.
    if (auto* first = list_.get_row_at_index(0)) list_.select_row(*first);
    none_.set_visible(model_.matches().empty());
    // A window keeps its size when its content shrinks: fewer matches, a shorter window.
    int minimum = 0, natural = 0;
    box_.get_preferred_height(minimum, natural);
    resize(520, std::max(minimum, natural));
    rendering_ = false;
}

void PaletteWindow::move(int delta) {
    auto* selected = list_.get_selected_row();
    const int count = static_cast<int>(model_.matches().size());
    if (count == 0) return;
    int index = selected ? selected->get_index() + delta : 0;
    // Stops at the ends instead of wrapping: with 12 matches, Page Down from index 9 asks for 14
    // and lands on 11.
    index = std::clamp(index, 0, count - 1);
    if (auto* row = list_.get_row_at_index(index)) {
        list_.select_row(*row);
        // Keep the chosen row in view while the focus stays in the field.
        const Gtk::Allocation at = row->get_allocation();
        list_.get_adjustment()->clamp_page(at.get_y(), at.get_y() + at.get_height());
    }
}

void PaletteWindow::runChosen() {
    auto* row = dynamic_cast<EntryRow*>(list_.get_selected_row());
    // With no matches nothing is selected, so Enter leaves the palette open.
    if (!row) return;
    const PaletteEntry chosen = *row->entry;  // the model may change while it runs
    hide();
    run_(chosen);
}

// Returning true keeps a handled key from the field. Other keys, Enter included, go on to it as
// usual.
bool PaletteWindow::onKey(GdkEventKey* event) {
    switch (event->keyval) {
        case GDK_KEY_Escape: hide(); return true;
        case GDK_KEY_Down:
        case GDK_KEY_KP_Down: move(1); return true;
        case GDK_KEY_Up:
        case GDK_KEY_KP_Up: move(-1); return true;
        case GDK_KEY_Page_Down: move(5); return true;
        case GDK_KEY_Page_Up: move(-5); return true;
        default: return false;
    }
}

}  // namespace quillhaven::ui
