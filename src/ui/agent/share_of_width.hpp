#pragma once
// Holds one child at most a share of its own width (78%, or 90% on narrow lists), at its start or
// its end: the width of a chat bubble, which wraps its text to fit.

#include <gtkmm/bin.h>

namespace quillhaven::ui {

class ShareOfWidth : public Gtk::Bin {
public:
    enum class Side { Start, End };
    explicit ShareOfWidth(Side side);

    // The child takes its whole share rather than its natural width (a text view, whose natural
    // width says nothing about its text).
    void setFillsShare(bool fills) {
        fillsShare_ = fills;
        queue_resize();
    }

    // The share for a list this wide.
    static double shareFor(int width) { return width < kNarrow ? 0.9 : 0.78; }
    static constexpr int kNarrow = 640;

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void get_preferred_width_vfunc(int& minimum, int& natural) const override;
    void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
    void get_preferred_height_vfunc(int& minimum, int& natural) const override;
    void get_preferred_width_for_height_vfunc(int height, int& minimum, int& natural) const override;
    void on_size_allocate(Gtk::Allocation& allocation) override;

private:
    int childWidth(int width) const;
    Side side_;
    bool fillsShare_ = false;
};

}  // namespace quillhaven::ui
