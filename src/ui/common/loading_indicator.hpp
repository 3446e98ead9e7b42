#pragma once

#include <gtkmm/box.h>
#include <gtkmm/spinner.h>

#include <string>

namespace quillhaven::ui {

// A centred, rounded pill with the product logo, "Quillhaven" and a spinning ring, announced as
// a status named by `label` and described as "Loading".
class LoadingIndicator : public Gtk::Box {
public:
    explicit LoadingIndicator(const std::string& label = "Quillhaven");

protected:
    // The ring turns only while the indicator is on screen: an active spinner animates, and so
    // ticks the window's frame clock, even while hidden (say, a stack page not shown).
    void on_map() override;
    void on_unmap() override;

private:
    Gtk::Box pill_;
    Gtk::Spinner spinner_;
};

}  // namespace quillhaven::ui
