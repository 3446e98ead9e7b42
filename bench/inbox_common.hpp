#pragma once
// What the Inbox benchmarks share: a scripted service with one address and a page of messages,
// and a client signed in against it.

#include <glib.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "client_under_test.hpp"
#include "fake_server.hpp"
#include "run_loop.hpp"
#include "ui/mail/inbox_model.hpp"

namespace bench {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

inline double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

inline json pageOfMessages(int count) {
    const char* senders[] = {"juma.mushi@arushahotels.co.tz", "neema@dukalamaua.co.tz", "Rehema Said <rehema@yahoo.com>",
                             "orders@dodomacafe.co.tz", ""};
    json list = json::array();
    for (int i = 0; i < count; ++i)
        list.push_back({{"id", 1000 + i},
                        {"from_addr", senders[i % 5]},
                        {"subject", i % 7 == 0 ? "" : "New order KC-" + std::to_string(2400 - i)},
                        {"text_body", i % 3 == 0 ? json(nullptr) : json("Habari Amina,\n\nTunaomba paketi " + std::to_string(i) + " za kahawa ya Kilima kwa duka letu.\n")},
                        {"html_body", "<style>p{color:red}</style><p>Order <b>" + std::to_string(i) + "</b> &amp; more</p>"},
                        {"received_at", "2026-03-0" + std::to_string(1 + i % 9) + "T08:00:00Z"},
                        {"is_read", i % 4 == 0}});
    return list;
}

// Longest gap between ticks of a 5 ms main-loop timer: how long the window would have frozen.
struct StallMeter {
    StallMeter() { source = g_timeout_add(5, &StallMeter::tick, this); }
    ~StallMeter() { g_source_remove(source); }
    static gboolean tick(gpointer self) {
        auto* m = static_cast<StallMeter*>(self);
        const auto now = Clock::now();
        m->worst = std::max(m->worst, std::chrono::duration<double, std::milli>(now - m->last).count());
        m->last = now;
        return G_SOURCE_CONTINUE;
    }
    guint source = 0;
    Clock::time_point last = Clock::now();
    double worst = 0;
};

// A signed-in client on a private store, pointed at `baseUrl`.
struct Client : quillhaven::testing::ClientUnderTest {
    explicit Client(const std::string& baseUrl) : ClientUnderTest("/apps/mail", baseUrl) { signIn("bench"); }
};

// Shows the address in the Inbox and waits until its list holds the message.
inline void showInList(quillhaven::InboxModel& model, std::int64_t addressId, std::int64_t messageId) {
    model.chooseAddress(addressId);
    quillhaven::test::runUntil([&] {
        return !model.loading() && std::any_of(model.rows().begin(), model.rows().end(),
                                               [&](const auto& row) { return row.message.id == messageId; });
    }, 20000);
}

// Answers the Inbox's requests with one address and `page` as its messages; `detail` answers the
// single-message request.
inline quillhaven::test::FakeServer::Handler inboxService(json page, json detail = json()) {
    return [page = std::move(page), detail = std::move(detail)](const quillhaven::test::RecordedRequest& r) {
        const auto ok = [](const json& data) { return json{{"success", true}, {"data", data}}.dump(); };
        if (r.path == "/api/inbound/addresses")
            return quillhaven::test::Reply{200, ok(json::array({{{"id", 1}, {"local_part", "sales"}, {"domain_id", 1}}}))};
        if (r.path == "/api/inbound/domains")
            return quillhaven::test::Reply{200, ok(json::array({{{"id", 1}, {"domain", "kilima.co.tz"}}}))};
        if (r.path == "/api/inbound/messages") return quillhaven::test::Reply{200, ok(page)};
        if (r.path.starts_with("/api/inbound/messages/") && r.method == "GET") return quillhaven::test::Reply{200, ok(detail)};
        if (r.method == "PATCH") return quillhaven::test::Reply{200, ok(json::object())};
        return quillhaven::test::Reply{200, ok(json::array())};
    };
}

}  // namespace bench
