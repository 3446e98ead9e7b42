#pragma once
// Which copy button of a group reads "Copied": the one used last, until its time is up. No
// widgets here; CopyButton renders it.

#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include <chrono>
#include <optional>

namespace quillhaven::ui {

class CopyMarks {
public:
    using Id = unsigned;

    CopyMarks() = default;
    ~CopyMarks();
    CopyMarks(const CopyMarks&) = delete;
    CopyMarks& operator=(const CopyMarks&) = delete;

    // A fresh id for a button joining the group.
    Id join() { return ++lastId_; }
    // The button is going: a mark it holds goes with it, and so does its timer.
    void leave(Id id) { clear(id); }

    // Moves the mark to `id` and clears it after `duration`, unless it has moved on by then.
    void mark(Id id, std::chrono::milliseconds duration);
    // Clears the mark if `id` holds it.
    void clear(Id id);

    bool isMarked(Id id) const { return marked_ == id; }
    // A timer is waiting to clear the mark; never at rest.
    bool timing() const { return timer_.connected(); }

    // Raised whenever the mark moves or goes.
    sigc::signal<void()>& signalChanged() { return changed_; }

private:
    Id lastId_ = 0;
    std::optional<Id> marked_;
    sigc::connection timer_;
    sigc::signal<void()> changed_;
};

}  // namespace quillhaven::ui
