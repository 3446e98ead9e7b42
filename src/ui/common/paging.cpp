#include "ui/common/paging.hpp"

namespace quillhaven::ui {

std::string Paging::text() const { return "Page " + std::to_string(page) + " of " + std::to_string(shownPages()); }

}  // namespace quillhaven::ui
