// Starts a program, reports the time until its first top-level window is mapped on the X display,
// then, once it has settled, its proportional set size (PSS) and the memory it alone holds (USS).
// One JSON line on stdout.
//   map_timer <settle-ms> <program> [args...]
// With BENCH_CONTENT_PROBE set to the path of bench_content_probe (a GTK module), the program
// loads it and the line also holds "content_ms": the time until the first frame that shows an
// entry of the Inbox list (null when none came within 30 s).
#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {
double nowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

// A field of the process's smaps_rollup in KiB: "Pss:", "Private_Dirty:", ...
long rollupKb(pid_t pid, const std::string& field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string key;
    long value = -1;
    while (in >> key) {
        if (key == field) {
            in >> value;
            return value;
        }
        in.ignore(1 << 16, '\n');
    }
    return -1;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <settle-ms> <program> [args...]\n", argv[0]);
        return 2;
    }
    const int settleMs = std::atoi(argv[1]);
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "no X display\n");
        return 2;
    }
    XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask);
    XSync(dpy, False);

    const char* probe = std::getenv("BENCH_CONTENT_PROBE");
    int report[2] = {-1, -1};
    if (probe && pipe(report) != 0) return 2;

    const double start = nowMs();
    const pid_t pid = fork();
    if (pid == 0) {
        if (probe) {
            close(report[0]);
            setenv("GTK_MODULES", probe, 1);
            setenv("BENCH_PROBE_FD", std::to_string(report[1]).c_str(), 1);
        }
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    if (probe) close(report[1]);
    double mapped = -1;
    pollfd pfd{ConnectionNumber(dpy), POLLIN, 0};
    while (mapped < 0 && nowMs() - start < 30000) {
        while (XPending(dpy)) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            if (ev.type == MapNotify && !ev.xmap.override_redirect) {
                mapped = nowMs() - start;
                break;
            }
        }
        if (mapped < 0) poll(&pfd, 1, 50);
    }
    double content = -1;
    if (probe) {
        // The probe writes one line, "content <CLOCK_MONOTONIC ns>", or nothing.
        std::string line;
        pollfd in{report[0], POLLIN, 0};
        char buffer[64];
        while (line.find('\n') == std::string::npos && nowMs() - start < 30000) {
            if (poll(&in, 1, 100) <= 0) continue;
            const ssize_t n = read(report[0], buffer, sizeof buffer);
            if (n <= 0) break;
            line.append(buffer, static_cast<size_t>(n));
        }
        if (line.rfind("content ", 0) == 0) content = std::atoll(line.c_str() + 8) / 1e6 - start;
        close(report[0]);
    }
    usleep(static_cast<useconds_t>(settleMs) * 1000);
    const long pss = rollupKb(pid, "Pss:");
    // The memory only this process holds: PSS also counts a share of every library page, which
    // moves with whatever else maps the same libraries on the machine.
    const long uss = rollupKb(pid, "Private_Clean:") + rollupKb(pid, "Private_Dirty:");
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    std::printf("{\"map_ms\": %.1f, \"pss_kb\": %ld, \"uss_kb\": %ld", mapped, pss, uss);
    if (probe && content >= 0)
        std::printf(", \"content_ms\": %.1f", content);
    else if (probe)
        std::printf(", \"content_ms\": null");
    std::printf("}\n");
    return mapped < 0 ? 1 : 0;
}
