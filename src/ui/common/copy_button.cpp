/*
 * Copies a text to the system clipboard and shows the outcome through the group's shared marks. A
 * click writes the text first; success moves the mark to this button, and refusal clears its own
 * mark and raises a signal. Rendering is driven by the marks' change signal, so one click also
 * returns the previous holder to its resting look.
 */
#include "ui/common/copy_button.hpp"

#include <gtkmm/clipboard.h>

#include "ui/common/widgets.hpp"
#include "ui/core/i18n.hpp"

namespace quillhaven::ui {

CopyButton::CopyButton(std::shared_ptr<CopyMarks> marks, std::string text, Options options)
    : marks_(std::move(marks)),
      id_(marks_->join()),
      text_(std::move(text)),
      options_(std::move(options)),
      content_(Gtk::ORIENTATION_HORIZONTAL, 4) {
    addClass(*this, "qh-copy");
    setAccessible(*this, options_.accessibleName);
    set_tooltip_text(options_.accessibleName);
    content_.pack_start(icon_, Gtk::PACK_SHRINK);
    content_.pack_start(label_, Gtk::PACK_SHRINK);
    content_.set_halign(Gtk::ALIGN_CENTER);
    add(content_);
    content_.show_all();
    label_.set_no_show_all(true);  // an icon-only button keeps its label hidden
    marksChanged_ = marks_->signalChanged().connect(sigc::mem_fun(*this, &CopyButton::render));
    render();
}

CopyButton::~CopyButton() {
    // Disconnect before leaving: giving up a held mark raises the change signal, which would
    // otherwise call render() on a button being destroyed.
    marksChanged_.disconnect();
    marks_->leave(id_);
}

void CopyButton::on_clicked() {
    Gtk::Button::on_clicked();
    if (!writeClipboard(text_)) {
        // An earlier copy may still be marked; without this the button would read "Copied" right
        // after a refusal.
        marks_->clear(id_);
        refused_.emit();
        return;
    }
    marks_->mark(id_, options_.markFor);
}

bool CopyButton::writeClipboard(const std::string& text) {
    GtkClipboard* clipboard = gtk_clipboard_get_for_display(get_display()->gobj(), GDK_SELECTION_CLIPBOARD);
    if (!clipboard) return false;
    GtkTargetList* list = gtk_target_list_new(nullptr, 0);
    gtk_target_list_add_text_targets(list, 0);
    gint count = 0;
    GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
    gtk_target_list_unref(list);
    // The clipboard keeps its own copy of the text, for as long as it holds it: the button may be
    // gone long before another program pastes.
    auto* held = new std::string(text);
    // GTK calls the first function for each paste request and the second once other content
    // replaces this, which frees the string.
    const gboolean taken = gtk_clipboard_set_with_data(
        clipboard, targets, static_cast<guint>(count),
        [](GtkClipboard*, GtkSelectionData* data, guint, gpointer owned) {
            const auto* value = static_cast<const std::string*>(owned);
            gtk_selection_data_set_text(data, value->data(), static_cast<gint>(value->size()));
        },
        [](GtkClipboard*, gpointer owned) { delete static_cast<std::string*>(owned); }, held);
    gtk_target_table_free(targets, count);
    if (!taken) delete held;  // a refused clipboard never took it
    return taken;
}

void CopyButton::render() {
    const bool marked = copied();
    icon_.set_from_icon_name(marked ? "object-select-symbolic" : "edit-copy-symbolic", Gtk::ICON_SIZE_BUTTON);
    setClass(icon_, "qh-success", marked);
    setClass(label_, "qh-success", marked);
    // With the default options the label goes from "Copy" to "Copied" and back after 1600 ms. An
    // empty label stays empty and hidden even while marked, so an icon-only button changes just
    // its icon.
    const std::string label = marked && !options_.label.empty() ? _("Copied") : options_.label;
    label_.set_text(label);
    label_.set_visible(!label.empty());
}

}  // namespace quillhaven::ui
