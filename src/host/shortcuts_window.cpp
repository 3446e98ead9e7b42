/*
 * Turns the key binding table into a GTK shortcuts window with one section, starting a group
 * whenever the binding's group title changes, and makes closing hide the window so it can be
 * presented again.
 */
#include "host/shortcuts_window.hpp"

#include <gtkmm/shortcutsgroup.h>
#include <gtkmm/shortcutssection.h>
#include <gtkmm/shortcutsshortcut.h>

#include <string>

#include "host/commands.hpp"
#include "ui/core/i18n.hpp"

namespace quillhaven::host {

namespace {
constexpr const char* kSectionName = "shortcuts";
}  // namespace

Gtk::ShortcutsWindow* makeShortcutsWindow() {
    // Made as a plain GTK object, so that its wrapper lives and dies with it.
    auto* window = Glib::wrap(GTK_SHORTCUTS_WINDOW(g_object_new(GTK_TYPE_SHORTCUTS_WINDOW, nullptr)));
    auto* section = Gtk::make_managed<Gtk::ShortcutsSection>();
    section->property_section_name() = kSectionName;
    Gtk::ShortcutsGroup* group = nullptr;
    std::string groupTitle;
    for (const KeyBinding& binding : keyBindings()) {
        // Bindings of one group must be adjacent in the table: the order A, A, B, A would give
        // three groups, two of them titled A. Titles are compared untranslated.
        if (!group || groupTitle != binding.group) {
            groupTitle = binding.group;
            group = Gtk::make_managed<Gtk::ShortcutsGroup>();
            group->property_title() = _(binding.group);
            section->add(*group);
        }
        std::string keys;
        // GTK reads a space-separated list as alternatives, so "F1" and "<Control>k" become "F1
        // <Control>k".
        for (const Glib::ustring& accelerator : binding.accelerators) keys += (keys.empty() ? "" : " ") + accelerator;
        auto* shortcut = Gtk::make_managed<Gtk::ShortcutsShortcut>();
        shortcut->property_title() = _(binding.title);
        shortcut->property_accelerator() = keys;
        group->add(*shortcut);
    }
    section->show_all();
    window->add(*section);
    window->property_section_name() = kSectionName;
    // Returning true stops GTK from destroying the window, which keeps the pointer MainWindow
    // stores valid.
    window->signal_delete_event().connect([window](GdkEventAny*) {
        window->hide();
        return true;
    });
    return window;
}

}  // namespace quillhaven::host
