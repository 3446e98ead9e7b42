// A GTK module that bench_map_timer loads into the client (GTK_MODULES=<this file>): when the
// first frame is drawn that shows an entry of the Inbox list, it writes "content <ns>\n" (the
// CLOCK_MONOTONIC time of the end of that frame) to the file descriptor in BENCH_PROBE_FD.
// Nothing else in the client changes.

#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

int reportFd = -1;
bool reported = false;

struct Search {
    bool found = false;
};

// Whether `widget` is, or holds, the Inbox list with at least one entry on screen.
void look(GtkWidget* widget, gpointer data) {
    auto* search = static_cast<Search*>(data);
    if (search->found || !gtk_widget_get_mapped(widget)) return;
    if (GTK_IS_LIST_BOX(widget) && gtk_style_context_has_class(gtk_widget_get_style_context(widget), "qh-inbox-list")) {
        GList* rows = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList* row = rows; row; row = row->next)
            if (gtk_widget_get_mapped(GTK_WIDGET(row->data))) search->found = true;
        g_list_free(rows);
        return;
    }
    if (GTK_IS_CONTAINER(widget)) gtk_container_forall(GTK_CONTAINER(widget), &look, data);
}

void afterPaint(GdkFrameClock* clock, gpointer window) {
    if (reported) return;
    Search search;
    look(GTK_WIDGET(window), &search);
    if (!search.found) return;
    reported = true;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    char line[64];
    const int n = std::snprintf(line, sizeof line, "content %lld\n",
                                static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    if (write(reportFd, line, static_cast<size_t>(n)) != n) std::perror("content probe");
    g_signal_handlers_disconnect_by_func(clock, reinterpret_cast<gpointer>(&afterPaint), window);
}

// Every top-level window that maps gets its frames watched.
gboolean onMap(GSignalInvocationHint*, guint, const GValue* params, gpointer) {
    auto* widget = static_cast<GtkWidget*>(g_value_get_object(&params[0]));
    if (reported) return FALSE;  // the hook goes
    if (GTK_IS_WINDOW(widget) && gtk_widget_is_toplevel(widget))
        if (GdkFrameClock* clock = gtk_widget_get_frame_clock(widget))
            g_signal_connect(clock, "after-paint", G_CALLBACK(afterPaint), widget);
    return TRUE;
}

}  // namespace

extern "C" G_MODULE_EXPORT void gtk_module_init(gint*, gchar***) {
    const char* fd = g_getenv("BENCH_PROBE_FD");
    if (!fd) return;
    reportFd = std::atoi(fd);
    g_type_class_ref(GTK_TYPE_WIDGET);  // its signals exist once the class does
    g_signal_add_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), 0, &onMap, nullptr, nullptr);
}
