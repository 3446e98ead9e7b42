/*
 * Turns the default GLib main context by hand, so that a test can wait for asynchronous work
 * without a GMainLoop of its own.
 */
#include "run_loop.hpp"

#include <glib.h>

#include <stdexcept>

namespace quillhaven::test {

bool runUntil(const std::function<bool()>& done, int timeoutMs) {
    bool expired = false;
    const guint limit = g_timeout_add(
        static_cast<guint>(timeoutMs),
        [](gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &expired);
    // The blocking iteration below sleeps until some source is ready; this tick wakes it so that
    // done() is asked again.
    const guint wake = g_timeout_add(20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    while (!done() && !expired) g_main_context_iteration(nullptr, TRUE);
    g_source_remove(wake);
    // An expired limit has already removed itself by returning G_SOURCE_REMOVE; removing its id
    // again would draw a GLib warning.
    if (!expired) g_source_remove(limit);
    return done();
}

void runFor(int ms) {
    runUntil([] { return false; }, ms);
}

void drainLoop() {
    // Every turn, not only while something was dispatched: a layout pass can need several.
    for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
}

std::string temporaryFolder(const std::string& prefix) {
    gchar* made = g_dir_make_tmp((prefix + "-XXXXXX").c_str(), nullptr);
    if (!made) throw std::runtime_error("cannot create a temporary folder");
    std::string path = made;
    g_free(made);
    return path;
}

}  // namespace quillhaven::test
