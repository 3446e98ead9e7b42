#pragma once
// The counter and the two buttons of a paged list.

#include <string>

namespace quillhaven::ui {

struct Paging {
    long page = 1;
    long pages = 1;  // fewer than 1 counts as 1

    long shownPages() const { return pages < 1 ? 1 : pages; }
    // "Page 2 of 5".
    std::string text() const;
    bool hasPrevious() const { return page > 1; }
    bool hasNext() const { return page < shownPages(); }
};

}  // namespace quillhaven::ui
