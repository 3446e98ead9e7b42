// The Inbox list: building and showing a page of 100 entries, and filtering it again on each
// keystroke of a search. Needs a display (run under tests/support/private-display). Prints the figures.

#include <gtkmm/main.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "inbox_common.hpp"
#include "ui/mail/inbox_view.hpp"
#include "run_loop.hpp"

extern "C" void quillhaven_register_resource(void);

int main(int argc, char** argv) {
    setenv("LC_ALL", "C.UTF-8", 1);
    setenv("GSETTINGS_BACKEND", "memory", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    Gtk::Main kit(argc, argv);
    quillhaven_register_resource();
    quillhaven::test::FakeServer server(bench::inboxService(bench::pageOfMessages(100)));

    std::vector<double> builds;
    std::vector<double> keystrokes;
    for (int round = 0; round < 5; ++round) {
        bench::Client client(server.baseUrl());
        Gtk::Window window;
        window.set_default_size(1280, 820);
        auto* view = new quillhaven::ui::InboxView(client.context);  // owned by the window below
        window.add(*Gtk::manage(view));
        window.show_all();
        auto& model = view->model();
        quillhaven::test::runUntil([&] { return !model.loading(); }, 10000);
        // The page has arrived and been rendered; build and show it again from scratch, timed.
        const auto start = bench::Clock::now();
        model.chooseAddress(1);
        quillhaven::test::runUntil([&] { return !model.loading(); }, 10000);
        while (Gtk::Main::events_pending()) Gtk::Main::iteration(false);
        builds.push_back(bench::msSince(start));

        const std::string query = "kahawa kilima order 24";
        for (std::size_t n = 1; n <= query.size(); ++n) {
            const auto k = bench::Clock::now();
            model.setSearchText(query.substr(0, n));  // the view re-filters synchronously
            while (Gtk::Main::events_pending()) Gtk::Main::iteration(false);
            keystrokes.push_back(bench::msSince(k));
        }
        model.setSearchText("");
    }
    std::sort(builds.begin(), builds.end());
    std::sort(keystrokes.begin(), keystrokes.end());
    std::printf("inbox list: build+show 100 rows (incl. page request on loopback): median %.1f ms, max %.1f ms (%zu runs)\n",
                builds[builds.size() / 2], builds.back(), builds.size());
    std::printf("inbox list: re-filter + redraw per search keystroke: median %.2f ms, p95 %.2f ms, max %.2f ms (%zu keystrokes)\n",
                keystrokes[keystrokes.size() / 2], keystrokes[keystrokes.size() * 95 / 100], keystrokes.back(),
                keystrokes.size());
    return 0;
}
