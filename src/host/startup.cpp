/*
 * Prepares the window icon and style sheet from the embedded resources, on a thread with a large
 * stack, and ends the process when that fails. runOnContextThread passes a job to the thread,
 * waits for it, and returns the result or exits.
 */
#include "host/startup.hpp"

#include <gio/gio.h>
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <stdexcept>

extern "C" void quillhaven_register_resource(void);

namespace quillhaven::host {

void fatal(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    // Skips exit handlers and static destructors, and need not flush streams, hence the explicit
    // flush above.
    std::_Exit(kFatalExitStatus);
}

GeneratedContext buildGeneratedContext() {
    // Must come first: both lookups below read the resources it registers.
    quillhaven_register_resource();
    GeneratedContext ctx;
    ctx.windowIcon = GObjectPtr<GdkPixbuf>(gdk_pixbuf_new_from_resource("/quillhaven/icons/32x32.png", nullptr));
    GdkPixbuf* icon = ctx.windowIcon.get();
    // 32 x 32 pixels of 4 bytes make 4096, so padded rows or a missing alpha channel are rejected.
    if (!icon || gdk_pixbuf_get_width(icon) != 32 || gdk_pixbuf_get_height(icon) != 32 ||
        !gdk_pixbuf_get_has_alpha(icon) || gdk_pixbuf_get_byte_length(icon) != 4096)
        throw std::runtime_error("the window icon is not a 32 x 32 RGBA image");
    GBytes* css = g_resources_lookup_data("/quillhaven/css/base.css", G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    if (!css) throw std::runtime_error("the style sheet is missing from the package");
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(css, &size));
    // Copied before the unref, after which data may dangle.
    ctx.css.assign(data, size);
    g_bytes_unref(css);
    return ctx;
}

namespace {
struct ThreadJob {
    const std::function<GeneratedContext()>* build;
    std::optional<GeneratedContext> result;
    std::string failure;
};

// Failures are stored as text, because an exception leaving a thread function would terminate the
// process.
void* contextThread(void* arg) {
    auto* job = static_cast<ThreadJob*>(arg);
    pthread_setname_np(pthread_self(), "context-build");
    try {
        job->result = (*job->build)();
    } catch (const std::exception& e) {
        job->failure = e.what();
    } catch (...) {
        job->failure = "unknown error";
    }
    return nullptr;
}
}  // namespace

GeneratedContext runOnContextThread(const std::function<GeneratedContext()>& build) {
    // Lives on this stack; the join below keeps it valid for the thread and makes its result
    // readable without a lock.
    ThreadJob job{&build, std::nullopt, {}};
    pthread_attr_t attr;
    pthread_t thread;
    if (pthread_attr_init(&attr) != 0 || pthread_attr_setstacksize(&attr, 8u * 1024u * 1024u) != 0 ||
        pthread_create(&thread, &attr, &contextThread, &job) != 0)
        fatal("unable to create thread with 8MiB stack");
    pthread_attr_destroy(&attr);
    pthread_join(thread, nullptr);
    if (!job.result) {
        std::fprintf(stderr, "the generated context panicked during creation: %s\n", job.failure.c_str());
        std::fflush(stderr);
        std::_Exit(kFatalExitStatus);
    }
    return std::move(*job.result);
}

}  // namespace quillhaven::host
