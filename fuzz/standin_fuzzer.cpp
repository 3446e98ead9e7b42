// The stand-in's request handling without the network: request line and body in, routed and
// answered over an in-memory copy of the demo database. Input: "METHOD /path?query" on the first
// line; a second line "A" signs the request in as the demo account; the rest is the body. Every
// answer is an envelope (or a page) with a status the service uses; nothing throws past the router.
#include <glib.h>
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "options.hpp"
#include "schema.hpp"
#include "seed.hpp"
#include "standin_service.hpp"

using namespace quillhaven::standin;

namespace {

// The demo database, seeded once; each run starts from a copy of it.
struct Fixture {
    Options options;
    Database seeded{":memory:"};
    std::unique_ptr<Database> db;
    std::unique_ptr<StandinService> service;
    std::string token;
    unsigned runs = 0;

    Fixture() {
        options.dnsServer = "127.0.0.1:9";  // nothing answers there: domain checks fail fast
        options.defaultMailDomain = "quillhaven.co.tz";
        migrate(seeded);
        seedDemoData(seeded, options);
        reset();
    }

    // A fresh copy every few hundred runs keeps the database small; the answers of one run
    // depend only on the runs just before it.
    void reset() {
        service.reset();
        db = std::make_unique<Database>(":memory:");
        sqlite3_backup* copy = sqlite3_backup_init(db->handle(), "main", seeded.handle(), "main");
        sqlite3_backup_step(copy, -1);
        sqlite3_backup_finish(copy);
        service = std::make_unique<StandinService>(*db, options);
        service->setListening(8787);
        token = service->accounts().startSession(1).token;
    }
};

void require(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Fixture* fixture = new Fixture;
    if (++fixture->runs % 256 == 0) fixture->reset();

    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto lineEnd = input.find('\n');
    const std::string_view line = input.substr(0, lineEnd);
    std::string_view rest = lineEnd == std::string_view::npos ? std::string_view() : input.substr(lineEnd + 1);
    const auto space = line.find(' ');
    if (space == std::string_view::npos) return 0;

    Request request;
    request.method = std::string(line.substr(0, space));
    std::string_view target = line.substr(space + 1);
    const auto question = target.find('?');
    if (question != std::string_view::npos) {
        const std::string query(target.substr(question + 1));
        if (GHashTable* params = g_uri_parse_params(query.c_str(), -1, "&", G_URI_PARAMS_NONE, nullptr)) {
            GHashTableIter iter;
            gpointer key, value;
            g_hash_table_iter_init(&iter, params);
            while (g_hash_table_iter_next(&iter, &key, &value))
                request.query.emplace(static_cast<const char*>(key), static_cast<const char*>(value));
            g_hash_table_unref(params);
        }
        target = target.substr(0, question);
    }
    request.path = routePath(target);
    request.fromLoopback = true;
    if (rest.starts_with("A\n")) {
        request.hasAuthorization = true;
        request.bearer = fixture->token;
        rest.remove_prefix(2);
    }
    request.body = std::string(rest);

    const Reply reply = Router::settle(fixture->service->router().dispatch(request), request);
    require(reply.status >= 200 && reply.status < 600);
    if (reply.contentType == "application/json") {
        const auto answer = Json::parse(reply.body, nullptr, false);
        require(answer.is_object());
        if (reply.status >= 400 && answer.contains("success")) require(answer["message"].is_string());
    }
    return 0;
}
