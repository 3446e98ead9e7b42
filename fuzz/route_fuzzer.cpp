// Routes as the window reads them (from the sign-on return, notifications, links): parsing,
// resolving and re-writing any text, and percent-encoding that decodes back to what was encoded.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ui/core/router.hpp"

using namespace quillhaven;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Route route = Route::parse(text);
    (void)route.info();
    (void)route.str();
    (void)route.param("page");
    (void)route.with("page", "2").str();
    // What the router writes, it reads back the same.
    const Route again = Route::parse(route.str());
    if (again.query != route.query) __builtin_trap();
    (void)resolveRoute(text);
    (void)percentDecode(text, true);
    if (percentDecode(percentEncodeComponent(text)) != text) __builtin_trap();
    return 0;
}
