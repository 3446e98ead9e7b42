#pragma once
// Form pieces the compose dialog and the templates screen share: captions that name their field,
// alert and status lines, and a multi-line field with a placeholder.

#include <gtkmm/box.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/textview.h>

#include <string>

#include "ui/common/widgets.hpp"

namespace quillhaven::ui::mailform {

Gtk::Label* makeText(const std::string& text, const char* styleClass = nullptr);
// A field caption; it names `field` for assistive technology and focuses it on its mnemonic.
Gtk::Label* makeCaption(const std::string& text, Gtk::Widget& field);

// A scrolled multi-line text field with a dimmed placeholder shown while it is empty.
class MultiLineField : public Gtk::Overlay {
public:
    MultiLineField(const std::string& placeholder, int minHeight);

    Gtk::TextView& view() { return view_; }
    std::string text() const;
    // Replaces the text only when it differs.
    void setText(const std::string& text);
    void setMonospace(bool monospace) { view_.set_monospace(monospace); }
    void setEditable(bool editable);
    Glib::SignalProxy<void> signalChanged() { return view_.get_buffer()->signal_changed(); }

private:
    void updatePlaceholder();

    Gtk::ScrolledWindow scroller_;
    Gtk::TextView view_;
    Gtk::Label placeholder_;
};

// Installs the mail screens' layout rules once per display.
void installMailStyles();

}  // namespace quillhaven::ui::mailform
