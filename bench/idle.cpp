// Idleness: each screen in turn is shown in the main window, signed in against the stand-in; once
// it has settled, the main-loop wake-ups and the frame-clock ticks of the window are counted over
// a stretch of doing nothing. A window at rest wakes only for its timers (the 60 s notification
// poll, which each fresh window runs once at its start) and never ticks its frame clock.
//   tests/support/private-display -- build/bench/bench_idle [seconds [route...]]
// Prints a table; exits with status 1 when any screen ticked at rest.

#include <glib.h>
#include <gtkmm/main.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "client_under_test.hpp"
#include "host/main_window.hpp"
#include "host/screens.hpp"
#include "standin_process.hpp"
#include "test_environment.hpp"
#include "ui/agent/agent_view.hpp"
#include "ui/common/theme_css.hpp"
#include "ui/core/router.hpp"
#include "ui/tempo_mail/tempo_mail_view.hpp"
#include "window_common.hpp"

namespace {

using bench::runFor;
using quillhaven::test::findFirst;
using bench::settle;

void count(GdkFrameClock*, gpointer counter) { ++*static_cast<unsigned long*>(counter); }

struct Result {
    std::string screen;
    unsigned long wakeUps;
    unsigned long ticks;   // frame-clock update phases: animations and tick callbacks
    unsigned long frames;  // frames drawn
};

}  // namespace

int main(int argc, char** argv) {
    const quillhaven::testing::PinnedEnvironment environment("bench-idle");
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    Gtk::Main kit(argc, argv);
    bench::installBaseStyles();

    quillhaven::testing::StandinProcess standin;
    const auto session = standin.signInDemo();

    // The screens there are: sign-in, registration, and every workspace route; or those asked for.
    std::vector<std::string> screens;
    for (int i = 2; i < argc; ++i) screens.emplace_back(argv[i]);
    if (screens.empty())
        for (const quillhaven::RouteInfo& info : quillhaven::routeTable())
            if (info.framed || info.screen == quillhaven::Screen::Login || info.screen == quillhaven::Screen::Register)
                screens.emplace_back(info.path);

    bench::LoopMeter::install();
    const auto wakeUps = &bench::LoopMeter::wakeUps;

    std::vector<Result> results;
    for (const std::string& route : screens) {
        // A fresh client and window per screen, as after a start on that route.
        quillhaven::testing::ClientUnderTest client(route, standin.baseUrl());
        client.signIn(session.token, session.refreshToken);
        quillhaven::ui::ThemeCss theme(client.preferences);
        unsigned long ticks = 0, frames = 0;
        {
            quillhaven::host::MainWindow window(client.context, &quillhaven::host::makeScreen);
            window.show();
            settle(standin);
            GdkFrameClock* clock = gdk_window_get_frame_clock(window.get_window()->gobj());
            const gulong update = g_signal_connect(clock, "update", G_CALLBACK(count), &ticks);
            const gulong paint = g_signal_connect(clock, "after-paint", G_CALLBACK(count), &frames);
            const unsigned long before = wakeUps();
            runFor(std::chrono::seconds(seconds));
            // The timer that ends the stretch woke the loop once itself.
            results.push_back({client.router.current().path, wakeUps() - before - 1, ticks, frames});
            // The agent screen once more after a question has had its answer (or its failure):
            // the waiting sparkle must have stopped pulsing.
            if (auto* agent = findFirst<quillhaven::ui::AgentView>(window)) {
                agent->model().send("How do I set up receiving DNS?");
                while (agent->model().waiting()) g_main_context_iteration(nullptr, TRUE);
                settle(standin);
                ticks = frames = 0;
                const unsigned long asked = wakeUps();
                runFor(std::chrono::seconds(seconds));
                results.push_back({route + " (answered)", wakeUps() - asked - 1, ticks, frames});
            }
            // Tempo Mail with a live temporary inbox: only its one-second countdown and its 8-second
            // refresh may wake the process; hidden to the tray, nothing may.
            if (auto* tempo = findFirst<quillhaven::ui::TempoMailView>(window)) {
                tempo->model().create();
                while (tempo->model().creating()) g_main_context_iteration(nullptr, TRUE);
                settle(standin);
                ticks = frames = 0;
                const unsigned long live = wakeUps();
                runFor(std::chrono::seconds(seconds));
                results.push_back({route + " (live inbox)", wakeUps() - live - 1, ticks, frames});
                window.hide();
                runFor(std::chrono::milliseconds(500));
                ticks = frames = 0;
                const unsigned long hidden = wakeUps();
                runFor(std::chrono::seconds(seconds));
                results.push_back({route + " (hidden)", wakeUps() - hidden - 1, ticks, frames});
                window.show();
            }
            g_signal_handler_disconnect(clock, update);
            g_signal_handler_disconnect(clock, paint);
        }
        runFor(std::chrono::milliseconds(200));  // screens left behind go once the loop is idle
    }
    bench::LoopMeter::uninstall();

    std::printf("Idle for %d s after settling (signed in, stand-in on loopback)\n", seconds);
    std::printf("%-24s %10s %18s %14s\n", "screen", "wake-ups", "frame-clock ticks", "frames drawn");
    bool ticked = false;
    for (const Result& r : results) {
        std::printf("%-24s %10lu %18lu %14lu\n", r.screen.c_str(), r.wakeUps, r.ticks, r.frames);
        ticked = ticked || r.ticks > 0;
    }
    return ticked ? 1 : 0;
}
