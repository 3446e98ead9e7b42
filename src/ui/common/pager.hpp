#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include "ui/common/paging.hpp"

namespace quillhaven::ui {

// "Page 2 of 5" with "Previous" and "Next" buttons, each enabled only where there is a page to
// go to. The screen decides what a page is: the buttons only raise their signals.
class Pager : public Gtk::Box {
public:
    Pager();

    void setPaging(const Paging& paging);
    const Paging& paging() const { return paging_; }

    sigc::signal<void()>& signalPrevious() { return previousClicked_; }
    sigc::signal<void()>& signalNext() { return nextClicked_; }

private:
    Paging paging_;
    Gtk::Label text_;
    Gtk::Button previous_;
    Gtk::Button next_;
    sigc::signal<void()> previousClicked_;
    sigc::signal<void()> nextClicked_;
};

}  // namespace quillhaven::ui
