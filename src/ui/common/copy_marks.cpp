#include "ui/common/copy_marks.hpp"

#include <glibmm/main.h>

namespace quillhaven::ui {

CopyMarks::~CopyMarks() { timer_.disconnect(); }

void CopyMarks::mark(Id id, std::chrono::milliseconds duration) {
    // One timer for the group: the mark's previous holder no longer needs its own.
    timer_.disconnect();
    marked_ = id;
    timer_ = Glib::signal_timeout().connect(
        [this, id] {
            clear(id);
            return false;
        },
        static_cast<unsigned>(duration.count()));
    changed_.emit();
}

void CopyMarks::clear(Id id) {
    if (marked_ != id) return;
    timer_.disconnect();
    marked_.reset();
    changed_.emit();
}

}  // namespace quillhaven::ui
