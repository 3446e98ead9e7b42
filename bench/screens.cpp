// Every workspace screen in the main window, signed in against the stand-in, the way a person
// moves through them:
//  1. with the demo data, every screen in turn, `rounds` times (20): per screen the time from the
//     arrival of its last answer to the last frame drawn after it (animations are off, so that is
//     the frame that shows the content), and how much of that the main loop spent working; the
//     memory (PSS) after the first round and after the last;
//  2. with the largest lists (a page of 100 messages in every address, 20 sent messages, 500 of
//     every other record: domains, addresses, senders, templates, mailboxes, keys, hooks,
//     sandbox mail), every screen once: the longest main-loop stall from the click to the settled
//     screen; and in every search field on a screen, a query typed key by key: the main loop's work
//     from the key to the redrawn screen.
//   tests/support/private-display -- build/bench/bench_screens [rounds [route...]]
// Prints a table per part and a summary. With BENCH_SCREENS_JOURNEY_ONLY set, only part 1.

#include <execinfo.h>
#include <glib.h>
#include <gtkmm/main.h>
#include <gtkmm/searchentry.h>
#include <gtkmm/settings.h>
#include <libsoup/soup.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "client_under_test.hpp"
#include "host/main_window.hpp"
#include "host/screens.hpp"
#include "inbox_common.hpp"
#include "standin_process.hpp"
#include "test_environment.hpp"
#include "ui/common/theme_css.hpp"
#include "ui/core/router.hpp"
#include "window_common.hpp"

namespace {

using bench::Clock;
using bench::LoopMeter;

// A crash says where it happened (the journey is long; a core is not always kept).
void onCrash(int signal) {
    void* frames[64];
    const int n = backtrace(frames, 64);
    std::fprintf(stderr, "bench_screens: signal %d at\n", signal);
    backtrace_symbols_fd(frames, n, 2);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// When the client's answers arrive (their headers, before any of the client's code sees them)
// and when the window's frames are drawn, each with the main loop's work counter at that moment.
struct Timeline {
    Clock::time_point lastArrival{}, lastPaint{};
    double workAtArrival = 0, workAtPaint = 0;
    unsigned long arrivals = 0, frames = 0;

    static Timeline& get() {
        static Timeline t;
        return t;
    }
    static void gotHeaders(SoupMessage*, gpointer) {
        Timeline& t = get();
        t.lastArrival = Clock::now();
        t.workAtArrival = LoopMeter::busyMs();
        ++t.arrivals;
    }
    // Every message any session queues on the main context (the stand-in helper's own requests
    // run on a private context and are left out).
    static gboolean queued(GSignalInvocationHint*, guint, const GValue* params, gpointer) {
        GMainContext* current = g_main_context_get_thread_default();
        if (current && current != g_main_context_default()) return TRUE;
        auto* message = static_cast<SoupMessage*>(g_value_get_object(&params[1]));
        g_signal_connect(message, "got-headers", G_CALLBACK(&Timeline::gotHeaders), nullptr);
        return TRUE;
    }
    static void painted(GdkFrameClock*, gpointer) {
        Timeline& t = get();
        t.lastPaint = Clock::now();
        t.workAtPaint = LoopMeter::busyMs();
        ++t.frames;
    }
    void watch(Gtk::Window& window) {
        g_signal_add_emission_hook(g_signal_lookup("request-queued", SOUP_TYPE_SESSION), 0, &Timeline::queued, nullptr,
                                   nullptr);
        g_signal_connect(gdk_window_get_frame_clock(window.get_window()->gobj()), "after-paint",
                         G_CALLBACK(&Timeline::painted), nullptr);
    }
};

// Runs the loop until the screen has had every answer and drawn what followed: the stand-in has
// nothing in flight, and for `quiet` neither an answer came nor a frame was drawn. The check
// itself blocks the loop for a moment; `meter`, when given, does not count that as a stall.
void settleQuiet(const quillhaven::testing::StandinProcess& standin, Clock::time_point since,
                 bench::StallMeter* meter = nullptr, std::chrono::milliseconds quiet = std::chrono::milliseconds(200)) {
    const Timeline& t = Timeline::get();
    const auto limit = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < limit) {
        bench::runFor(std::chrono::milliseconds(40));
        const auto last = std::max({since, t.lastArrival, t.lastPaint});
        if (Clock::now() - last < quiet) continue;
        const int inFlight = standin.requests()["in_flight"].get<int>();
        if (meter) meter->last = Clock::now();
        if (inFlight == 0) break;
    }
    standin.resetRequests();
    if (meter) meter->last = Clock::now();
}

struct Visit {
    bool answered = false;
    double toDrawn = 0;  // last answer's arrival to the last frame after it
    double work = 0;     // of which the main loop was working
};

Visit visit(quillhaven::testing::ClientUnderTest& client, const quillhaven::testing::StandinProcess& standin,
            const std::string& route, bench::StallMeter* meter = nullptr) {
    const Timeline& t = Timeline::get();
    const auto start = Clock::now();
    const unsigned long arrivals = t.arrivals;
    client.router.navigate(route);
    settleQuiet(standin, start, meter);
    Visit v;
    v.answered = t.arrivals > arrivals;
    if (v.answered && t.lastPaint > t.lastArrival) {
        v.toDrawn = ms(t.lastPaint - t.lastArrival);
        v.work = t.workAtPaint - t.workAtArrival;
    }
    return v;
}

// Fills the demo account with the largest lists.
void seedLargestLists(const std::string& database) {
    static const char* sql = R"sql(
PRAGMA busy_timeout = 10000;
BEGIN;
CREATE TEMP TABLE n AS WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 500) SELECT i FROM c;
CREATE TEMP TABLE me AS SELECT id, strftime('%s', 'now') AS now FROM users WHERE email = 'demo@quillhaven.co.tz';
INSERT INTO inbound_messages (address_id, from_addr, to_addr, subject, text_body, html_body, received_at, is_read)
  SELECT a.id, 'Mteja ' || n.i || ' <mteja' || n.i || '@duka.co.tz>', a.local_part || '@kilimacoffee.co.tz',
         'Order KC-' || (3000 + n.i) || ' for Kilima coffee',
         CASE WHEN n.i % 3 = 0 THEN NULL ELSE 'Habari Amina, tunaomba paketi ' || n.i || ' za kahawa ya Kilima.' END,
         CASE WHEN n.i % 3 = 0 THEN '<p>Order <b>' || n.i || '</b> of Kilima coffee &amp; more</p>' ELSE NULL END,
         me.now - n.i * 600, n.i % 4 = 0
  FROM inbound_addresses a, me, n WHERE a.user_id = me.id AND n.i <= 100;
INSERT INTO outbound_emails (user_id, from_address, subject, text_body, category, status, error_code, created_at)
  SELECT me.id, 'sales@kilimacoffee.co.tz', 'Order KC-' || (4000 + n.i) || ' confirmed', 'Asante.', 'transactional',
         CASE WHEN n.i % 5 = 0 THEN 'failed' ELSE 'sent' END, CASE WHEN n.i % 5 = 0 THEN 'RECIPIENT_REJECTED' END,
         me.now - n.i * 60
  FROM me, n WHERE n.i <= 20;
INSERT INTO outbound_recipients (email_id, kind, recipient, status)
  SELECT e.id, 'to', 'juma' || e.id || '@arushahotels.co.tz', e.status FROM outbound_emails e, me WHERE e.user_id = me.id;
INSERT INTO inbound_domains (user_id, domain, verification_token, mx_host, mx_value, a_host, a_value, created_at)
  SELECT me.id, 'duka' || n.i || '.co.tz', 'bench-' || n.i, 'duka' || n.i || '.co.tz', 'mx1.quillhaven.co.tz',
         'mail.duka' || n.i || '.co.tz', '41.59.82.14', me.now - n.i FROM me, n;
INSERT INTO inbound_addresses (user_id, domain_id, local_part, label, created_at)
  SELECT me.id, (SELECT MIN(id) FROM inbound_domains WHERE user_id = me.id), 'box' || n.i, 'Box ' || n.i, me.now - n.i
  FROM me, n;
INSERT INTO sending_domains (user_id, domain, status, created_at)
  SELECT me.id, 'send' || n.i || '.co.tz', 'pending', me.now - n.i FROM me, n;
INSERT INTO senders (user_id, domain_id, local_part, created_at)
  SELECT me.id, (SELECT MIN(id) FROM sending_domains WHERE user_id = me.id), 'sender' || n.i, me.now - n.i FROM me, n;
INSERT INTO templates (user_id, name, subject, text_body, html_body, created_at, updated_at)
  SELECT me.id, 'Template ' || n.i, 'Order {{order_number}} number ' || n.i, 'Habari {{name}}, asante.',
         '<p>Habari {{name}}</p>', me.now - n.i, me.now - n.i FROM me, n;
INSERT INTO workspace_mailboxes (workspace_id, local_part, created_at)
  SELECT (SELECT MIN(id) FROM workspaces WHERE user_id = me.id), 'staff' || n.i, me.now - n.i FROM me, n;
INSERT INTO api_keys (user_id, name, key_prefix, key_hash, created_at)
  SELECT me.id, 'Key ' || n.i, 'qh_' || n.i, 'bench-hash-' || n.i, me.now - n.i FROM me, n;
INSERT INTO webhooks (user_id, address_id, url, secret, created_at)
  SELECT me.id, (SELECT MIN(id) FROM inbound_addresses WHERE user_id = me.id), 'https://hooks.duka.co.tz/' || n.i,
         'secret' || n.i, me.now - n.i FROM me, n;
INSERT INTO sandbox_messages (user_id, from_addr, to_addr, subject, text_body, size, received_at)
  SELECT me.id, 'app@duka.co.tz', 'test' || n.i || '@sandbox.quillhaven.co.tz', 'Test ' || n.i, 'Hello', 5,
         me.now - n.i FROM me, n;
COMMIT;
)sql";
    sqlite3* db = nullptr;
    char* error = nullptr;
    if (sqlite3_open(database.c_str(), &db) != SQLITE_OK || sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "seeding the largest lists failed: %s\n", error ? error : sqlite3_errmsg(db));
        std::exit(1);
    }
    sqlite3_close(db);
}

void collectSearchFields(Gtk::Widget& root, std::vector<Gtk::SearchEntry*>& out) {
    if (auto* entry = dynamic_cast<Gtk::SearchEntry*>(&root); entry && entry->get_mapped()) out.push_back(entry);
    if (auto* container = dynamic_cast<Gtk::Container*>(&root))
        for (Gtk::Widget* child : container->get_children()) collectSearchFields(*child, out);
}

// Types `query` into `field` key by key as the keyboard does (one insertion each); per key, the
// main loop's work until the screen has settled again (a field that waits before searching is
// not charged for the wait).
std::vector<double> typeInto(Gtk::SearchEntry& field, const std::string& query,
                             const quillhaven::testing::StandinProcess& standin) {
    std::vector<double> perKey;
    field.grab_focus();
    for (char c : query) {
        const auto start = Clock::now();
        const double work = LoopMeter::busyMs();
        int position = field.get_text_length();
        field.insert_text(std::string(1, c), 1, position);
        settleQuiet(standin, start, nullptr, std::chrono::milliseconds(250));
        // The settle's own check runs after the last frame: charge only up to that frame.
        const Timeline& t = Timeline::get();
        perKey.push_back(t.lastPaint > start ? t.workAtPaint - work : LoopMeter::busyMs() - work);
    }
    field.set_text("");
    settleQuiet(standin, Clock::now());
    return perKey;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const quillhaven::testing::PinnedEnvironment environment("bench-screens");
    std::signal(SIGSEGV, &onCrash);
    std::signal(SIGABRT, &onCrash);
    const int rounds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 20;
    Gtk::Main kit(argc, argv);
    // Without the theme's transitions and the scroll bars' fading, the last frame after an answer
    // is the one that shows its content, not the end of a cosmetic animation.
    Gtk::Settings::get_default()->property_gtk_enable_animations() = false;
    bench::installBaseStyles();

    quillhaven::testing::StandinProcess standin;
    const auto session = standin.signInDemo();

    std::vector<std::string> routes;
    for (int i = 2; i < argc; ++i) routes.emplace_back(argv[i]);
    if (routes.empty())
        for (const quillhaven::RouteInfo& info : quillhaven::routeTable())
            if (info.framed) routes.emplace_back(info.path);

    quillhaven::testing::ClientUnderTest client(routes.front(), standin.baseUrl());
    client.signIn(session.token, session.refreshToken);
    quillhaven::ui::ThemeCss theme(client.preferences);
    LoopMeter::install();
    quillhaven::host::MainWindow window(client.context, &quillhaven::host::makeScreen);
    window.show();
    while (!window.get_mapped()) g_main_context_iteration(nullptr, TRUE);
    Timeline::get().watch(window);
    settleQuiet(standin, Clock::now());

    // 1. The demo data, every screen `rounds` times.
    std::map<std::string, std::vector<Visit>> visits;
    long pssFirst = 0, pssLast = 0, ussFirst = 0, ussLast = 0;
    for (int round = 1; round <= rounds; ++round) {
        for (const std::string& route : routes) visits[route].push_back(visit(client, standin, route));
        bench::runFor(std::chrono::milliseconds(300));  // screens left behind go once the loop is idle
        if (round == 1) {
            pssFirst = bench::pssKb();
            ussFirst = bench::privateKb();
        }
        if (round == rounds) {
            pssLast = bench::pssKb();
            ussLast = bench::privateKb();
        }
    }
    std::printf("Every screen with the demo data, %d rounds: the last answer's arrival to the last frame drawn\n",
                rounds);
    std::printf("%-22s %9s %9s %9s %9s\n", "screen", "answered", "median", "max", "work");
    double worstMedian = 0;
    std::string worstScreen;
    for (const std::string& route : routes) {
        std::vector<double> drawn, work;
        for (const Visit& v : visits[route])
            if (v.answered) {
                drawn.push_back(v.toDrawn);
                work.push_back(v.work);
            }
        if (drawn.empty()) {
            std::printf("%-22s %9s\n", route.c_str(), "no");
            continue;
        }
        std::printf("%-22s %9zu %7.1f ms %6.1f ms %6.1f ms\n", route.c_str(), drawn.size(), median(drawn),
                    *std::max_element(drawn.begin(), drawn.end()), median(work));
        if (median(drawn) > worstMedian) {
            worstMedian = median(drawn);
            worstScreen = route;
        }
    }
    std::printf("answer to drawn: slowest screen %s, median %.1f ms (aim: under 50 ms)\n", worstScreen.c_str(),
                worstMedian);
    std::printf("memory: PSS after round 1 %.1f MiB, after round %d %.1f MiB, growth %+.2f MiB (aim: under 2 MiB)\n",
                pssFirst / 1024.0, rounds, pssLast / 1024.0, (pssLast - pssFirst) / 1024.0);
    std::printf("memory: private (USS) after round 1 %.1f MiB, after round %d %.1f MiB, growth %+.2f MiB (PSS moves "
                "with the other processes that map the same libraries; this does not)\n",
                ussFirst / 1024.0, rounds, ussLast / 1024.0, (ussLast - ussFirst) / 1024.0);
    std::fflush(stdout);

    // 2. The largest lists, every screen once (not when only the journey is wanted, as by the leak
    // check).
    if (g_getenv("BENCH_SCREENS_JOURNEY_ONLY")) {
        LoopMeter::uninstall();
        return 0;
    }
    seedLargestLists(standin.databasePath());
    std::printf("\nEvery screen with the largest lists: the longest main-loop stall from the click to the settled "
                "screen\n");
    std::printf("%-22s %12s\n", "screen", "stall");
    double worstStall = 0;
    std::string stallScreen;
    std::vector<double> keys;
    std::string keyScreens;
    for (const std::string& route : routes) {
        double stall = 0;
        {
            bench::StallMeter meter;
            visit(client, standin, route, &meter);
            stall = meter.worst;
        }
        std::printf("%-22s %9.1f ms\n", route.c_str(), stall);
        std::fflush(stdout);
        if (stall > worstStall) {
            worstStall = stall;
            stallScreen = route;
        }
        std::vector<Gtk::SearchEntry*> fields;
        collectSearchFields(window, fields);
        for (Gtk::SearchEntry* field : fields) {
            const auto perKey = typeInto(*field, "kilima order 24", standin);
            keys.insert(keys.end(), perKey.begin(), perKey.end());
            std::printf("%-22s search, per key: median %.2f ms, max %.2f ms (%zu keys)\n", route.c_str(),
                        median(perKey), *std::max_element(perKey.begin(), perKey.end()), perKey.size());
            std::fflush(stdout);
            keyScreens += (keyScreens.empty() ? "" : ", ") + route;
        }
    }
    std::printf("largest lists: longest main-loop stall %.1f ms on %s (aim: under 16 ms)\n", worstStall,
                stallScreen.c_str());
    if (!keys.empty())
        std::printf("search typing: re-filter and redraw per key: median %.2f ms, max %.2f ms over %zu keys on %s (aim: "
                    "under 8 ms)\n",
                    median(keys), *std::max_element(keys.begin(), keys.end()), keys.size(), keyScreens.c_str());
    std::fflush(stdout);
    LoopMeter::uninstall();
    return 0;
}
