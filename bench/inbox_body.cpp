// Opening a message whose body is 30 MB in the real Inbox screen: once as many lines, once as a
// single line, once as HTML. Prints the longest main-loop stall while opening and showing it.
// Needs a display (run under tests/support/private-display). The service is the stand-in, in its
// own process.

#include <gtkmm/main.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "inbox_common.hpp"
#include "standin_process.hpp"
#include "ui/mail/inbox_view.hpp"
#include "run_loop.hpp"

extern "C" void quillhaven_register_resource(void);

namespace {

constexpr std::size_t kBodySize = 30u * 1024 * 1024;

std::string repeated(const std::string& piece) {
    std::string out;
    out.reserve(kBodySize + piece.size());
    while (out.size() < kBodySize) out += piece;
    return out;
}

void drain(int ms) {
    const auto until = bench::Clock::now() + std::chrono::milliseconds(ms);
    while (bench::Clock::now() < until) {
        while (Gtk::Main::events_pending()) Gtk::Main::iteration(false);
        g_usleep(1000);
    }
}

}  // namespace

int main(int argc, char** argv) {
    setenv("LC_ALL", "C.UTF-8", 1);
    setenv("GSETTINGS_BACKEND", "memory", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    Gtk::Main kit(argc, argv);
    quillhaven_register_resource();

    quillhaven::testing::StandinProcess standin;
    const auto session = standin.signInDemo();
    const std::int64_t addressId = standin.get("/api/inbound/addresses", session.token).json["data"].at(0)["id"];
    struct Case {
        const char* name;
        const char* key;
        std::string body;
    };
    Case cases[] = {
        {"30 MB in lines of 60 characters", "text_body", repeated("Habari, hii ni barua ndefu sana kuhusu kahawa ya Kilima.\n")},
        {"30 MB on one line", "text_body", repeated("Habari, hii ni barua ndefu sana kuhusu kahawa ya Kilima. ")},
        {"30 MB of HTML", "html_body", repeated("<p style=\"color:#333\">Habari &amp; karibu <b>Kilima</b></p>\n")},
    };
    for (Case& c : cases) {
        std::int64_t messageId = 0;
        {
            bench::json message = {{"address_id", addressId}, {"from_addr", "long@kilima.co.tz"}, {"subject", c.name}};
            message[c.key] = std::move(c.body);
            messageId = standin.deliver(message);
        }
        bench::Client client(standin.baseUrl());
        client.signIn(session.token, session.refreshToken);
        Gtk::Window window;
        window.set_default_size(1280, 820);
        auto* view = new quillhaven::ui::InboxView(client.context);  // owned by the window below
        window.add(*Gtk::manage(view));
        window.show_all();
        auto& model = view->model();
        bench::showInList(model, addressId, messageId);
        drain(200);

        bench::StallMeter meter;
        const auto start = bench::Clock::now();
        model.chooseMessage(messageId);
        quillhaven::test::runUntil([&] { return !model.shownBody().empty(); }, 60000);
        const double opened = bench::msSince(start);
        drain(1500);  // the text view lays the text out in the background
        std::printf("inbox body: %s: shown after %.0f ms (%s), longest main-loop stall %.0f ms\n", c.name, opened,
                    model.bodyTruncated() ? "truncated with a notice" : "whole", meter.worst);
    }
    return 0;
}
