#pragma once

namespace quillhaven {
struct Route;
}

namespace quillhaven::ui {

// A screen that follows changes of its route's query (a tab, a page) itself. When only the query
// of the shown route changes, the window hands the new route to such a screen instead of building
// the screen again.
class QueryAware {
public:
    virtual ~QueryAware() = default;
    // False when the screen would rather be built again for this route.
    virtual bool takeQuery(const Route& route) = 0;
};

}  // namespace quillhaven::ui
