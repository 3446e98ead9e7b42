#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/searchentry.h>
#include <gtkmm/window.h>

#include <functional>

#include "ui/palette/palette_model.hpp"

namespace quillhaven::ui {

// Ctrl+K: a small window over the main one with a search field and the best matches below it.
// Typing filters, Up and Down choose, Enter runs the chosen entry and closes, Escape closes.
class PaletteWindow : public Gtk::Window {
public:
    using Runner = std::function<void(const PaletteEntry&)>;
    PaletteWindow(Gtk::Window& parent, AppContext& context, Runner run);

    // Shows it afresh: an empty field with the focus, and the entries reloaded.
    void open();

    PaletteModel& model() { return model_; }

private:
    void render();
    void move(int delta);
    void runChosen();
    bool onKey(GdkEventKey* event);

    PaletteModel model_;
    Runner run_;
    Gtk::Box box_;
    Gtk::SearchEntry entry_;
    Gtk::ListBox list_;
    Gtk::Label none_;
    bool rendering_ = false;
};

}  // namespace quillhaven::ui
