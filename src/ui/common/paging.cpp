/*
 * Builds the translated counter; page 1 with 0 pages reads "Page 1 of 1".
 */
#include "ui/common/paging.hpp"

#include "ui/core/i18n.hpp"

namespace quillhaven::ui {

std::string Paging::text() const {
    return fill(_("Page %1 of %2"), {std::to_string(page), std::to_string(shownPages())});
}

}  // namespace quillhaven::ui
