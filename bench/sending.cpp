// Bulk send and Sent mail on a display (run under tests/support/private-display): pasting 10,000
// recipients into the bulk send form (split, de-duplicate, validate and redraw), and drawing a page
// of 20 sent messages when its answer arrives. Each reports its time and the longest main-loop
// stall while it ran. Prints the figures.

#include <gtkmm/main.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/textview.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "inbox_common.hpp"
#include "run_loop.hpp"
#include "ui/mail/bulk_send_view.hpp"
#include "ui/mail/sent_view.hpp"

extern "C" void quillhaven_register_resource(void);

namespace {

using bench::json;

// 10,000 pasted lines as people paste them: names with addresses, mixed-case repeats, blank lines,
// commas and semicolons, a few that are no address, and non-ASCII local parts.
std::string pastedRecipients() {
    std::string text;
    for (int i = 0; i < 10000; ++i) {
        switch (i % 10) {
            case 0: text += "\"Mteja " + std::to_string(i) + "\" <mteja" + std::to_string(i) + "@duka.co.tz>\n"; break;
            case 1: text += "MTEJA" + std::to_string(i - 1) + "@DUKA.CO.TZ\n"; break;  // a repeat
            case 2: text += "\n"; break;
            case 3: text += "a" + std::to_string(i) + "@x.tz, b" + std::to_string(i) + "@x.tz; c" + std::to_string(i) + "@x.tz\n"; break;
            case 4: text += "not an address " + std::to_string(i) + "\n"; break;
            case 5: text += "jürgen" + std::to_string(i) + "@example.de\n"; break;
            default: text += "customer" + std::to_string(i) + "@kilimacoffee.co.tz\n";
        }
    }
    return text;
}

json sentPage(long long page) {
    json list = json::array();
    for (int i = 0; i < 20; ++i) {
        const long long id = 5000 - page * 20 - i;
        list.push_back({{"id", id},
                        {"subject", i % 6 == 0 ? "" : "Order KC-" + std::to_string(id) + " confirmed"},
                        {"to_addresses", json::array({"juma.mushi@arushahotels.co.tz", "neema@dukalamaua.co.tz"})},
                        {"from_address", "sales@kilimacoffee.co.tz"},
                        {"created_at", "2026-03-0" + std::to_string(1 + i % 9) + "T08:00:00Z"},
                        {"status", i % 5 == 0 ? "failed" : "sent"},
                        {"error_code", i % 5 == 0 ? json("RECIPIENT_REJECTED") : json(nullptr)}});
    }
    return list;
}

quillhaven::test::FakeServer::Handler sendingService() {
    return [](const quillhaven::test::RecordedRequest& r) {
        const auto ok = [](const json& data, json pagination = nullptr) {
            json envelope{{"success", true}, {"data", data}};
            if (!pagination.is_null()) envelope["pagination"] = pagination;
            return envelope.dump();
        };
        if (r.path == "/api/outbound/emails") {
            const long long page = r.query.find("page=2") != std::string::npos ? 2 : 1;
            return quillhaven::test::Reply{
                200, ok(sentPage(page), {{"page", page}, {"per_page", 20}, {"total", 40}, {"total_pages", 2}})};
        }
        if (r.path == "/api/domains/")
            return quillhaven::test::Reply{200, ok(json::array({{{"id", 1}, {"domain", "kilimacoffee.co.tz"}, {"status", "verified"}}}))};
        return quillhaven::test::Reply{200, ok(json::array())};
    };
}

// The first text view under `root`: the recipients field is the form's first.
Gtk::TextView* firstTextView(Gtk::Widget& root) {
    if (auto* view = dynamic_cast<Gtk::TextView*>(&root)) return view;
    if (auto* container = dynamic_cast<Gtk::Container*>(&root))
        for (Gtk::Widget* child : container->get_children())
            if (auto* found = firstTextView(*child)) return found;
    return nullptr;
}

void pump() {
    while (Gtk::Main::events_pending()) Gtk::Main::iteration(false);
}

void report(const char* what, std::vector<double> times, std::vector<double> stalls) {
    std::sort(times.begin(), times.end());
    std::sort(stalls.begin(), stalls.end());
    std::printf("%s: median %.1f ms, max %.1f ms; longest main-loop stall %.1f ms (aim: under 16 ms; %zu runs)\n", what,
                times[times.size() / 2], times.back(), stalls.back(), times.size());
}

}  // namespace

int main(int argc, char** argv) {
    setenv("LC_ALL", "C.UTF-8", 1);
    setenv("GSETTINGS_BACKEND", "memory", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    Gtk::Main kit(argc, argv);
    quillhaven_register_resource();
    quillhaven::test::FakeServer server(sendingService());
    const std::string pasted = pastedRecipients();

    // The floor: the same paste into a bare wrapping text view of the same size, with nobody
    // listening (GTK's own layout of 10,000 lines).
    std::vector<double> bareTimes, bareStalls;
    for (int round = 0; round < 5; ++round) {
        Gtk::Window window;
        window.set_default_size(1280, 820);
        auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
        scroller->set_size_request(-1, 140);
        auto* bare = Gtk::make_managed<Gtk::TextView>();
        bare->set_wrap_mode(Gtk::WRAP_WORD_CHAR);  // as the recipients field wraps
        scroller->add(*bare);
        window.add(*scroller);
        window.show_all();
        pump();
        bench::StallMeter meter;
        const auto start = bench::Clock::now();
        bare->get_buffer()->insert_at_cursor(pasted);
        pump();
        bareTimes.push_back(bench::msSince(start));
        quillhaven::test::runFor(20);
        bareStalls.push_back(meter.worst);
    }

    std::vector<double> pasteTimes, pasteStalls, pageTimes, pageStalls;
    for (int round = 0; round < 5; ++round) {
        bench::Client client(server.baseUrl());
        {
            Gtk::Window window;
            window.set_default_size(1280, 820);
            auto* view = new quillhaven::ui::BulkSendView(client.context);  // owned by the window below
            window.add(*Gtk::manage(view));
            window.show_all();
            quillhaven::test::runUntil([&] { return !view->model().loading(); }, 10000);
            pump();
            bench::StallMeter meter;
            const auto start = bench::Clock::now();
            // As a paste does: into the field's buffer, which hands the text to the model.
            firstTextView(*view)->get_buffer()->insert_at_cursor(pasted);
            pump();
            pasteTimes.push_back(bench::msSince(start));
            quillhaven::test::runFor(20);  // let the meter see the next tick
            pasteStalls.push_back(meter.worst);
            firstTextView(*view)->get_buffer()->set_text("");
            pump();
        }
        {
            Gtk::Window window;
            window.set_default_size(1280, 820);
            auto* view = new quillhaven::ui::SentView(client.context);
            window.add(*Gtk::manage(view));
            window.show_all();
            auto& model = view->model();
            quillhaven::test::runUntil([&] { return !model.emails().empty(); }, 10000);
            pump();
            bench::StallMeter meter;
            const auto start = bench::Clock::now();
            model.nextPage();
            quillhaven::test::runUntil([&] { return model.page() == 2; }, 10000);
            pump();
            pageTimes.push_back(bench::msSince(start));
            quillhaven::test::runFor(20);
            pageStalls.push_back(meter.worst);
        }
    }
    report("bare text view: the same paste, for comparison", bareTimes, bareStalls);
    report("bulk send: paste 10,000 recipient lines (split, de-duplicate, validate, redraw)", pasteTimes, pasteStalls);
    report("sent mail: next page of 20 (request on loopback, records, redraw)", pageTimes, pageStalls);
    return 0;
}
