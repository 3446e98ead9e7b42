// Headers nearly every translation unit includes, compiled once per target. Each group is taken
// only where the target can see it, so one header serves the service, the client and the tests.
#pragma once
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#if __has_include(<glibmm/ustring.h>)
#include <glibmm/main.h>
#include <glibmm/ustring.h>
#include <sigc++/signal.h>
#endif

#if __has_include(<libsoup/soup.h>)
#include <libsoup/soup.h>
#endif

#if __has_include(<gtkmm/window.h>)
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>
#endif
