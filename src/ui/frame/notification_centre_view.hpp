#pragma once
// The bell in the workspace header: the unread badge and the drop-down panel of the new-mail
// notification centre. Owns its model, which starts polling as soon as the view exists.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/overlay.h>
#include <gtkmm/popover.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>
#include <gtkmm/stack.h>

#include "ui/common/window_actions.hpp"
#include "ui/frame/notification_centre_model.hpp"

namespace quillhaven {
struct AppContext;
}

namespace quillhaven::ui {

// The product logo turning in place, for "busy". It turns only while it is on screen: off
// screen its frame clock is left alone.
class SpinningLogo : public Gtk::DrawingArea {
public:
    explicit SpinningLogo(int size);
    void setSpinning(bool spinning);
    bool spinning() const { return spinning_; }

protected:
    bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
    void on_map() override;
    void on_unmap() override;

private:
    void updateTick();
    bool onTick(const Glib::RefPtr<Gdk::FrameClock>& clock);
    int size_;
    Glib::RefPtr<Gdk::Pixbuf> logo_;
    bool spinning_ = false;
    double angle_ = 0;
    gint64 lastFrame_ = 0;
    guint tick_ = 0;
};

// Its refresh button is the window's "win.refresh", enabled while no poll runs.
class NotificationCentreView : public Gtk::Box {
public:
    explicit NotificationCentreView(AppContext& context);
    ~NotificationCentreView() override;

    NotificationCentreModel& model() { return model_; }
    Gtk::MenuButton& bell() { return bell_; }
    Gtk::Popover& panel() { return popover_; }

private:
    void buildPanel();
    void render();
    void renderEntries();
    void fitBody();
    void onBellToggled();
    void close();

    NotificationCentreModel model_;
    WindowActions actions_{*this};
    Glib::RefPtr<Gio::SimpleAction> refreshAction_;

    Gtk::MenuButton bell_;
    Gtk::Overlay bellOverlay_;
    Gtk::Image bellIcon_;
    Gtk::Label badge_;

    Gtk::Popover popover_;
    Gtk::Box panel_{Gtk::ORIENTATION_VERTICAL};
    Gtk::Label title_;
    Gtk::Label subtitle_;
    Gtk::Button refresh_;
    Gtk::Stack refreshFace_;
    Gtk::Image refreshIcon_;
    SpinningLogo refreshLogo_{16};
    Gtk::ScrolledWindow scroller_;
    Gtk::Box body_{Gtk::ORIENTATION_VERTICAL};
    Gtk::Label checking_;
    Gtk::Label error_;
    Gtk::Box empty_{Gtk::ORIENTATION_VERTICAL};
    Gtk::Box entries_{Gtk::ORIENTATION_VERTICAL};
    Gtk::Separator footerSeparator_;
    Gtk::Button openInbox_;
    sigc::connection changed_;
};

}  // namespace quillhaven::ui
