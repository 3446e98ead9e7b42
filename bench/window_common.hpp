#pragma once
// What the benchmarks of the whole window share: main-loop accounting (wake-ups and time spent
// working rather than waiting), running the loop for a while, waiting until the stand-in has
// answered everything, and the process's memory (display_helpers.hpp finds a screen in the window).

#include <glib.h>
#include <gtkmm/container.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

#include <chrono>
#include <fstream>
#include <string>

#include "display_helpers.hpp"
#include "standin_process.hpp"

extern "C" void quillhaven_register_resource(void);

namespace bench {

// The packaged resources and the base style sheet, as the host installs them at start.
inline void installBaseStyles() {
    quillhaven_register_resource();
    auto base = Gtk::CssProvider::create();
    base->load_from_resource("/quillhaven/css/base.css");
    Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), base,
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// Every return from the main context's poll is one wake-up; the time between a return and the
// next call is time the loop spent working (dispatching), the rest it spent waiting.
struct LoopMeter {
    using Clock = std::chrono::steady_clock;

    static void install() {
        state().system = g_main_context_get_poll_func(nullptr);
        state().lastReturn = Clock::now();
        g_main_context_set_poll_func(nullptr, &poll);
    }
    static void uninstall() { g_main_context_set_poll_func(nullptr, state().system); }
    static unsigned long wakeUps() { return state().wakeUps; }
    // Milliseconds of work since install(), up to this moment.
    static double busyMs() {
        return state().busy + std::chrono::duration<double, std::milli>(Clock::now() - state().lastReturn).count();
    }

private:
    struct State {
        GPollFunc system = nullptr;
        unsigned long wakeUps = 0;
        double busy = 0;
        Clock::time_point lastReturn;
    };
    static State& state() {
        static State s;
        return s;
    }
    static gint poll(GPollFD* fds, guint count, gint timeout) {
        State& s = state();
        s.busy += std::chrono::duration<double, std::milli>(Clock::now() - s.lastReturn).count();
        const gint result = s.system(fds, count, timeout);
        s.lastReturn = Clock::now();
        ++s.wakeUps;
        return result;
    }
};

inline void runFor(std::chrono::milliseconds span) {
    bool over = false;
    g_timeout_add(
        static_cast<guint>(span.count()),
        [](gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &over);
    while (!over) g_main_context_iteration(nullptr, TRUE);
}

// Runs the loop until the stand-in has answered everything the screen asked for, then a little
// longer for what the answers set off (rendering, follow-up requests, transitions).
inline void settle(const quillhaven::testing::StandinProcess& standin,
                   std::chrono::milliseconds after = std::chrono::seconds(2)) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    do {
        runFor(std::chrono::milliseconds(250));
    } while (standin.requests()["in_flight"].get<int>() > 0 && std::chrono::steady_clock::now() < limit);
    runFor(after);
}


// A field of this process's /proc/self/smaps_rollup in KiB ("Pss:", "Private_Dirty:", ...).
inline long rollupKb(const std::string& field) {
    std::ifstream in("/proc/self/smaps_rollup");
    std::string key;
    while (in >> key) {
        if (key == field) {
            long value = -1;
            in >> value;
            return value;
        }
        in.ignore(1 << 16, '\n');
    }
    return -1;
}

// This process's proportional set size in KiB. Shared libraries count in it divided by the number
// of processes that map them, so it moves with whatever else runs on the machine.
inline long pssKb() { return rollupKb("Pss:"); }

// The memory only this process holds (USS), in KiB: what grows when something leaks.
inline long privateKb() { return rollupKb("Private_Clean:") + rollupKb("Private_Dirty:"); }

}  // namespace bench
