#pragma once
// The agent's round picture (the packaged /Mail-Agent.png), described as "Quillhaven Agent".

#include <gdkmm/pixbuf.h>
#include <gtkmm/drawingarea.h>

namespace quillhaven::ui {

class AgentAvatar : public Gtk::DrawingArea {
public:
    explicit AgentAvatar(int size);

protected:
    bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

private:
    int size_;
    Glib::RefPtr<Gdk::Pixbuf> picture_;
};

}  // namespace quillhaven::ui
