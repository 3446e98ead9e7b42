#pragma once
// The pieces of process start-up that can fail before the window exists.

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <functional>
#include <string>

#include "ui/core/gobject_ptr.hpp"

namespace quillhaven::host {

// What the application is built from: the packaged resources and the window icon.
struct GeneratedContext {
    GObjectPtr<GdkPixbuf> windowIcon;  // 32 x 32 RGBA; plain GdkPixbuf, as no C++ wrappers exist yet on that thread
    std::string css;
};

// Registers the packaged resources and decodes what start-up needs from them.
// Throws std::runtime_error when the package is damaged.
GeneratedContext buildGeneratedContext();

// Runs `build` on a one-shot thread with an 8 MiB stack and waits for it. When the thread cannot
// be created this is fatal; when `build` throws, one line goes to standard error and the process
// exits with status 101.
GeneratedContext runOnContextThread(const std::function<GeneratedContext()>& build);

// Prints the message and ends the process with the status of a fatal start-up error.
[[noreturn]] void fatal(const std::string& message);

inline constexpr int kFatalExitStatus = 101;

}  // namespace quillhaven::host
