#pragma once

#include <glib.h>
#include <glibmm/main.h>
#include <sigc++/connection.h>

#include <cstddef>
#include <functional>

namespace quillhaven::ui {

// Builds the rows of a long list a few milliseconds per turn of the main loop, so that hundreds
// of records do not hold the window still: the first slice at once, the rest between frames. A
// short list (up to kAlwaysAtOnce rows) is always built at once, however busy the machine is.
// Starting again (the list changed) drops what was still to come.
class SlicedRows {
public:
    static constexpr gint64 kSliceUs = 6000;
    static constexpr std::size_t kAlwaysAtOnce = 30;

    SlicedRows() = default;
    SlicedRows(const SlicedRows&) = delete;
    SlicedRows& operator=(const SlicedRows&) = delete;
    ~SlicedRows() { more_.disconnect(); }

    // Calls `build(i)` for i = 0 … count-1, in order, and `afterSlice()` after each slice.
    void start(std::size_t count, std::function<void(std::size_t)> build, std::function<void()> afterSlice = {}) {
        more_.disconnect();
        count_ = count;
        next_ = 0;
        build_ = std::move(build);
        afterSlice_ = std::move(afterSlice);
        slice();
    }

    bool building() const { return next_ < count_; }

private:
    void slice() {
        const gint64 started = g_get_monotonic_time();
        const std::size_t first = next_;
        while (next_ < count_) {
            if (next_ - first >= kAlwaysAtOnce && g_get_monotonic_time() - started > kSliceUs) {
                more_ = Glib::signal_idle().connect([this] {
                    slice();
                    return false;
                });
                break;
            }
            build_(next_++);
        }
        if (afterSlice_) afterSlice_();
    }

    std::size_t count_ = 0;
    std::size_t next_ = 0;
    std::function<void(std::size_t)> build_;
    std::function<void()> afterSlice_;
    sigc::connection more_;
};

}  // namespace quillhaven::ui
