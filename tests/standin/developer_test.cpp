// Developer tools of the stand-in: API keys kept as hashes, the sandbox SMTP catcher spoken to by
// curl, webhooks posted to a loopback receiver and signed, and recorded SMS alerts.
#include <gio/gio.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fake_server.hpp"
#include "run_loop.hpp"
#include "standin_process.hpp"

using quillhaven::test::FakeServer;
using quillhaven::test::RecordedRequest;
using quillhaven::test::runUntil;
using quillhaven::testing::StandinProcess;
using Json = nlohmann::json;

namespace {

class DeveloperTest : public ::testing::Test {
protected:
    void SetUp() override {
        standin = std::make_unique<StandinProcess>(std::vector<std::string>{"--webhook-retry-ms", "100"});
        token = standin->signInDemo().token;
    }

    Json data(const std::string& path) const {
        const auto answer = standin->get(path, token);
        EXPECT_TRUE(answer.ok()) << path << ": " << answer.body;
        return answer.json.value("data", Json());
    }
    int64_t addressId(const std::string& localPart) const {
        for (const auto& address : data("/api/inbound/addresses"))
            if (address["local_part"] == localPart) return address["id"];
        ADD_FAILURE() << "no address " << localPart;
        return 0;
    }
    // Every text value of every table of the stand-in's database, joined.
    std::string everythingStored() const {
        sqlite3* db = nullptr;
        sqlite3_open_v2(standin->databasePath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        std::string all;
        sqlite3_stmt* tables = nullptr;
        sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &tables, nullptr);
        while (sqlite3_step(tables) == SQLITE_ROW) {
            const std::string table = reinterpret_cast<const char*>(sqlite3_column_text(tables, 0));
            sqlite3_stmt* rows = nullptr;
            sqlite3_prepare_v2(db, ("SELECT * FROM \"" + table + "\"").c_str(), -1, &rows, nullptr);
            while (sqlite3_step(rows) == SQLITE_ROW)
                for (int i = 0; i < sqlite3_column_count(rows); ++i)
                    if (const auto* text = sqlite3_column_text(rows, i))
                        all += reinterpret_cast<const char*>(text) + std::string("\n");
            sqlite3_finalize(rows);
        }
        sqlite3_finalize(tables);
        sqlite3_close(db);
        return all;
    }

    std::unique_ptr<StandinProcess> standin;
    std::string token;
};

TEST_F(DeveloperTest, ApiKeysAreKeptAsHashesAndRevokedKeysAreRefused) {
    const auto created = standin->post("/api/apikeys", {{"name", "  Production integration "}}, token);
    ASSERT_EQ(created.status, 201u) << created.body;
    const std::string key = created.json["data"]["key"];
    EXPECT_EQ(created.json["data"]["name"], "Production integration");
    EXPECT_EQ(key.rfind(created.json["data"]["key_prefix"].get<std::string>(), 0), 0u);

    // The key signs requests and is seen used.
    EXPECT_EQ(standin->get("/api/inbound/addresses", key).status, 200u);
    const Json listed = data("/api/apikeys")[0];
    EXPECT_FALSE(listed.contains("key"));
    EXPECT_FALSE(listed["last_used_at"].is_null());
    EXPECT_TRUE(listed["expires_at"].is_null());

    EXPECT_EQ(everythingStored().find(key), std::string::npos) << "the whole key is stored";

    const auto id = std::to_string(listed["id"].get<int64_t>());
    EXPECT_EQ(standin->request("DELETE", "/api/apikeys/" + id, {}, {}, token).status, 200u);
    EXPECT_EQ(standin->get("/api/inbound/addresses", key).status, 401u);
    EXPECT_FALSE(data("/api/apikeys")[0]["revoked_at"].is_null());
    EXPECT_EQ(standin->request("DELETE", "/api/apikeys/" + id, {}, {}, token).status, 404u);
}

TEST_F(DeveloperTest, ApiKeyRequestsOutsideTheRulesAreRefused) {
    const struct {
        Json body;
        unsigned status;
    } cases[] = {
        {{{"name", "   "}}, 422},
        {{{"name", std::string(101, 'k')}}, 422},
        {{{"name", "Old"}, {"expires_at", "2001-01-01T00:00:00.000Z"}}, 422},
        {{{"name", "Odd"}, {"expires_at", "next tuesday"}}, 422},
        {{{"name", "Later"}, {"expires_at", "2999-01-01T00:00:00.000Z"}}, 201},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body.dump());
        EXPECT_EQ(standin->post("/api/apikeys", c.body, token).status, c.status);
    }
    EXPECT_EQ(standin->get("/api/inbound/addresses", "qh_live_000000000000000000000000000000000000000000000000").status,
              401u);
}

// --- The SMTP catcher, through curl ---

struct CurlResult {
    int exitCode = -1;
    std::string output;
};

class SandboxSmtpTest : public DeveloperTest {
protected:
    void SetUp() override {
        DeveloperTest::SetUp();
        const Json smtp = data("/api/sandbox/credentials/smtp");
        port = smtp["port"];
        username = smtp["username"];
        EXPECT_EQ(smtp["host"], "127.0.0.1");
        EXPECT_FALSE(smtp["password_set"].get<bool>());
        password = regenerate();
        folder = quillhaven::test::temporaryFolder("quillhaven-smtp");
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    std::string regenerate() const {
        const auto answer = standin->post("/api/sandbox/credentials/smtp/regenerate", Json::object(), token);
        EXPECT_TRUE(answer.ok()) << answer.body;
        return answer.json["data"].value("password", "");
    }
    std::string file(const std::string& name, const std::string& content) const {
        const std::string path = folder + "/" + name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    CurlResult curl(const std::string& mailFile, const std::string& user, const std::string& pass,
                    const std::vector<std::string>& extra = {}) const {
        std::vector<std::string> args = {"curl",        "-sS",
                                         "--max-time",  "60",
                                         "--url",       "smtp://127.0.0.1:" + std::to_string(port),
                                         "--mail-from", "dev@example.co.tz",
                                         "--mail-rcpt", "tester@example.com",
                                         "--user",      user + ":" + pass,
                                         "-T",          mailFile};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        CurlResult result;
        gchar* out = nullptr;
        gchar* err = nullptr;
        gint status = 0;
        if (g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, &err, &status,
                         nullptr)) {
            result.exitCode = g_spawn_check_wait_status(status, nullptr) ? 0 : WEXITSTATUS(status);
            result.output = std::string(out ? out : "") + (err ? err : "");
        }
        g_free(out);
        g_free(err);
        return result;
    }
    Json messages() const { return data("/api/sandbox/messages"); }

    int port = 0;
    std::string username, password, folder;
};

constexpr const char* kMailWithAttachment =
    "From: =?UTF-8?B?SsO8cmdlbiBNd2FuZ2k=?= <dev@example.co.tz>\r\n"
    "To: Tester <tester@example.com>\r\n"
    "Subject: =?UTF-8?Q?Ankara_ya_Machi_=E2=80=93_Kahawa_=E2=98=95?=\r\n"
    "MIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=\"b1\"\r\n"
    "\r\n"
    "--b1\r\n"
    "Content-Type: text/plain; charset=ISO-8859-1\r\n"
    "Content-Transfer-Encoding: quoted-printable\r\n"
    "\r\n"
    "Gr=FC=DFe from the sandbox.\r\n"
    ". a line that starts with a dot\r\n"
    "--b1\r\n"
    "Content-Type: application/pdf; name=\"=?UTF-8?Q?ankara_=C3=A9t=C3=A9.pdf?=\"\r\n"
    "Content-Disposition: attachment; filename*=UTF-8''ankara%20%C3%A9t%C3%A9.pdf\r\n"
    "Content-Transfer-Encoding: base64\r\n"
    "\r\n"
    "JVBERi0xLjQKJcOkw7zDtsOfCg==\r\n"
    "--b1--\r\n";

TEST_F(SandboxSmtpTest, CurlSendsWithPlainAndLoginAndTheMessageIsStoredDecoded) {
    const std::string mail = file("attachment.eml", kMailWithAttachment);
    for (const char* mechanism : {"AUTH=PLAIN", "AUTH=LOGIN"}) {
        SCOPED_TRACE(mechanism);
        const auto sent = curl(mail, username, password, {"--login-options", mechanism});
        EXPECT_EQ(sent.exitCode, 0) << sent.output;
    }
    const Json list = messages();
    ASSERT_EQ(list.size(), 2u);
    const Json& m = list[0];
    EXPECT_EQ(m["subject"], "Ankara ya Machi – Kahawa ☕");
    EXPECT_EQ(m["from_addr"], "Jürgen Mwangi <dev@example.co.tz>");
    EXPECT_EQ(m["to_addr"], "Tester <tester@example.com>");
    // curl stuffs the dot and the catcher takes it off again; the line end before the boundary is the
    // boundary's.
    EXPECT_EQ(m["text_body"], "Grüße from the sandbox.\n. a line that starts with a dot");
    ASSERT_EQ(m["attachments"].size(), 1u);
    EXPECT_EQ(m["attachments"][0]["filename"], "ankara été.pdf");
    EXPECT_EQ(m["attachments"][0]["content_type"], "application/pdf");
    EXPECT_EQ(m["attachments"][0]["size"], 19);

    EXPECT_TRUE(standin->request("DELETE", "/api/sandbox/messages", {}, {}, token).ok());
    EXPECT_TRUE(messages().empty());
}

TEST_F(SandboxSmtpTest, WrongLoginsAreRefusedEveryTimeAndANewPasswordEndsTheOldOne) {
    const std::string mail = file("plain.eml", "Subject: hello\r\n\r\nbody\r\n");
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NE(curl(mail, username, "wrong-" + std::to_string(i)).exitCode, 0);
    }
    EXPECT_NE(curl(mail, "nobody", password).exitCode, 0);
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(curl(mail, username, password).exitCode, 0) << "ten wrong tries lock nobody out";

    const std::string next = regenerate();
    EXPECT_NE(next, password);
    EXPECT_NE(curl(mail, username, password).exitCode, 0) << "the old password still works";
    EXPECT_EQ(curl(mail, username, next).exitCode, 0);
    EXPECT_EQ(messages().size(), 2u);
}

TEST_F(SandboxSmtpTest, BareLineFeedsAreTakenAndOversizedMailIsRefusedWithoutHarm) {
    const std::string bare = file("bare.eml", "Subject: bare\nFrom: a@example.com\n\nline one\nline two\n");
    EXPECT_EQ(curl(bare, username, password).exitCode, 0);
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0]["subject"], "bare");
    // curl ends the data with a line end of its own after the file's bare LF.
    EXPECT_EQ(messages()[0]["text_body"].get<std::string>().rfind("line one\nline two\n", 0), 0u);

    std::string big = "Subject: big\r\n\r\n";
    const std::string line(998, 'x');
    while (big.size() < 30u * 1024 * 1024) big += line + "\r\n";
    const std::string huge = file("huge.eml", big);
    const auto refused = curl(huge, username, password);
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_EQ(messages().size(), 1u);
    // The service answers on, and the catcher takes the next message.
    EXPECT_EQ(standin->get("/api/health").status, 200u);
    EXPECT_EQ(curl(bare, username, password).exitCode, 0);
    EXPECT_EQ(messages().size(), 2u);
}

// A plain SMTP conversation without SIZE, as a client that does not announce its size holds it.
class RawSmtp {
public:
    explicit RawSmtp(int port) {
        GSocketClient* client = g_socket_client_new();
        connection_ =
            g_socket_client_connect_to_host(client, "127.0.0.1", static_cast<guint16>(port), nullptr, nullptr);
        g_object_unref(client);
        if (connection_) in_ = g_data_input_stream_new(g_io_stream_get_input_stream(G_IO_STREAM(connection_)));
    }
    ~RawSmtp() {
        if (in_) g_object_unref(in_);
        if (connection_) g_object_unref(connection_);
    }
    bool connected() const { return connection_ != nullptr; }
    void send(const std::string& data) {
        g_output_stream_write_all(g_io_stream_get_output_stream(G_IO_STREAM(connection_)), data.data(), data.size(),
                                  nullptr, nullptr, nullptr);
    }
    // The last line of the next reply ("250 OK" after "250-..." lines).
    std::string reply() {
        std::string line;
        do {
            gchar* text = g_data_input_stream_read_line(in_, nullptr, nullptr, nullptr);
            if (!text) return {};
            line = text;
            g_free(text);
        } while (line.size() > 3 && line[3] == '-');
        return line;
    }

private:
    GSocketConnection* connection_ = nullptr;
    GDataInputStream* in_ = nullptr;
};

TEST_F(SandboxSmtpTest, ThirtyMegabytesWithoutSizeAreReadToTheEndAndRefused) {
    RawSmtp smtp(port);
    ASSERT_TRUE(smtp.connected());
    EXPECT_EQ(smtp.reply().substr(0, 3), "220");
    smtp.send("EHLO test\r\n");
    EXPECT_EQ(smtp.reply().substr(0, 3), "250");
    smtp.send("MAIL FROM:<dev@example.co.tz>\r\n");
    EXPECT_EQ(smtp.reply().substr(0, 3), "530") << "no mail before the login";
    const std::string login = std::string(1, '\0') + username + std::string(1, '\0') + password;
    g_autofree gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(login.data()), login.size());
    smtp.send(std::string("AUTH PLAIN ") + encoded + "\r\n");
    EXPECT_EQ(smtp.reply().substr(0, 3), "235");
    smtp.send("MAIL FROM:<dev@example.co.tz>\r\nRCPT TO:<tester@example.com>\r\nDATA\r\n");
    EXPECT_EQ(smtp.reply().substr(0, 3), "250");
    EXPECT_EQ(smtp.reply().substr(0, 3), "250");
    EXPECT_EQ(smtp.reply().substr(0, 3), "354");
    std::string block = "Subject: big\r\n\r\n";
    while (block.size() < 1024 * 1024) block += std::string(998, 'x') + "\n";  // bare LF line ends too
    for (int i = 0; i < 30; ++i) smtp.send(block);
    smtp.send("\r\n.\r\n");
    EXPECT_EQ(smtp.reply().substr(0, 3), "552");
    // The same connection carries on with a message of a proper size.
    smtp.send("MAIL FROM:<dev@example.co.tz>\r\nRCPT TO:<tester@example.com>\r\nDATA\r\n");
    smtp.reply();
    smtp.reply();
    EXPECT_EQ(smtp.reply().substr(0, 3), "354");
    smtp.send("Subject: small\r\n\r\n..dot\r\n.\r\nQUIT\r\n");
    EXPECT_EQ(smtp.reply().substr(0, 3), "250");
    EXPECT_EQ(smtp.reply().substr(0, 3), "221");
    const Json list = messages();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["subject"], "small");
    EXPECT_EQ(list[0]["text_body"], ".dot\n");
}

// --- Webhooks, posted to a receiver in this process ---

class WebhookTest : public DeveloperTest {
protected:
    void SetUp() override {
        DeveloperTest::SetUp();
        orders = addressId("orders");
    }
    std::string addHook(const std::string& url, const std::string& secret) const {
        const auto answer =
            standin->post("/api/webhook/webhooks", {{"address_id", orders}, {"url", url}, {"secret", secret}}, token);
        EXPECT_EQ(answer.status, 201u) << answer.body;
        return std::to_string(answer.json["data"].value("id", 0));
    }
    Json deliveries(const std::string& hook) const { return data("/api/webhook/webhooks/" + hook + "/deliveries"); }
    // Waits (running this process's loop, where the receiver lives) until the hook's newest
    // delivery has settled.
    Json settled(const std::string& hook, const char* status) const {
        Json newest;
        runUntil(
            [&] {
                const Json list = deliveries(hook);
                if (list.empty()) return false;
                newest = list[0];
                return newest["status"] == status;
            },
            30000);
        return newest;
    }
    static std::string hmac(const std::string& secret, const std::string& body) {
        g_autofree gchar* hex =
            g_compute_hmac_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(secret.data()), secret.size(),
                                    reinterpret_cast<const guchar*>(body.data()), body.size());
        return std::string("sha256=") + hex;
    }
    int64_t orders = 0;
};

TEST_F(WebhookTest, ArrivingMailIsPostedSignedWithTheSecret) {
    FakeServer receiver([](const RecordedRequest&) { return quillhaven::test::Reply{204, ""}; });
    const std::string secret = "  kahawa ya asubuhi ☕ ";  // spaces and Unicode, kept as typed
    const std::string hook = addHook(receiver.baseUrl() + "/quillhaven-hook", secret);
    EXPECT_FALSE(data("/api/webhook/webhooks?address_id=" + std::to_string(orders))[0].contains("secret"));

    const int64_t id =
        standin->deliver({{"address_id", orders}, {"from_addr", "buyer@example.com"}, {"subject", "Order 77"}});
    ASSERT_TRUE(runUntil([&] { return receiver.count("/quillhaven-hook") == 1; }));
    const RecordedRequest& got = receiver.requests().back();
    EXPECT_EQ(got.method, "POST");
    EXPECT_EQ(got.header("x-quillhaven-signature"), hmac(secret, got.body));
    EXPECT_NE(got.header("x-quillhaven-signature"), hmac(secret + "x", got.body));
    const Json event = Json::parse(got.body);
    EXPECT_EQ(event["type"], "message.received");
    EXPECT_EQ(event["data"]["message"]["id"], id);
    EXPECT_EQ(event["data"]["message"]["subject"], "Order 77");

    const Json delivery = settled(hook, "delivered");
    EXPECT_EQ(delivery["status_code"], 204);
    EXPECT_EQ(delivery["attempt"], 1);
    EXPECT_TRUE(delivery["last_error"].is_null());
    EXPECT_EQ(delivery["signature"], got.header("x-quillhaven-signature"));
    EXPECT_EQ(delivery["payload"], got.body);

    // Re-triggered on request, and a test event on its own.
    EXPECT_EQ(standin->post("/api/webhook/webhooks/trigger/" + std::to_string(id), Json::object(), token).status, 202u);
    EXPECT_EQ(standin->post("/api/webhook/webhooks/" + hook + "/test", Json::object(), token).status, 202u);
    ASSERT_TRUE(runUntil([&] { return receiver.count("/quillhaven-hook") == 3; }));
    std::vector<std::string> types;
    for (const auto& r : receiver.requests()) types.push_back(Json::parse(r.body)["type"]);
    std::sort(types.begin(), types.end());
    EXPECT_EQ(types, (std::vector<std::string>{"message.received", "message.received", "webhook.test"}));
}

TEST_F(WebhookTest, FailingEndpointsAreRetriedAndRecordedWhileTheServiceAnswersOn) {
    int calls = 0;
    FakeServer receiver([&calls](const RecordedRequest& r) {
        ++calls;
        if (r.path == "/redirect") return quillhaven::test::Reply{302, ""};
        if (r.path == "/hang") return quillhaven::test::Reply{200, "", "text/plain", 20000};
        return quillhaven::test::Reply{500, "{}"};
    });
    const std::string failing = addHook(receiver.baseUrl() + "/fail", "s");
    const std::string redirecting = addHook(receiver.baseUrl() + "/redirect", "s");
    const std::string hanging = addHook(receiver.baseUrl() + "/hang", "s");
    standin->deliver({{"address_id", orders}, {"subject", "Ping"}});

    // Four attempts each for the failing ones, with the last one marked failed.
    const Json last = settled(failing, "failed");
    EXPECT_EQ(last["attempt"], 4);
    EXPECT_EQ(last["status_code"], 500);
    EXPECT_EQ(last["last_error"], "The endpoint answered HTTP 500.");
    const Json attempts = deliveries(failing);
    ASSERT_EQ(attempts.size(), 4u);
    EXPECT_EQ(attempts[3]["status"], "retrying");
    EXPECT_EQ(attempts[3]["payload"], attempts[0]["payload"]) << "a retry carries the same event";

    const Json redirected = settled(redirecting, "failed");
    EXPECT_EQ(redirected["status_code"], 302);
    EXPECT_EQ(receiver.count("/redirect"), 4u) << "a redirect is never followed";

    // The hanging endpoint holds nothing else up.
    EXPECT_EQ(standin->get("/api/inbound/addresses", token).status, 200u);
    const Json timedOut = settled(hanging, "retrying");
    EXPECT_TRUE(timedOut["status_code"].is_null());
    EXPECT_EQ(timedOut["last_error"], "No answer within 10 seconds.");
}

TEST_F(WebhookTest, EndpointsThatAreNotHttpOrAreTheServiceItselfAreRefused) {
    const std::string self = standin->baseUrl();
    const unsigned smtpPort = data("/api/sandbox/credentials/smtp")["port"];
    const struct {
        std::string url;
        std::string secret;
        unsigned status;
    } cases[] = {
        {"ftp://example.com/hook", "s", 422},
        {"file:///etc/passwd", "s", 422},
        {"javascript:alert(1)", "s", 422},
        {"not a url", "s", 422},
        {"https://user:pass@example.com/hook", "s", 422},
        {self + "/api/auth/me", "s", 422},
        {"http://localhost:" + std::to_string(standin->port()) + "/x", "s", 422},
        {"http://127.0.0.1:" + std::to_string(smtpPort) + "/x", "s", 422},
        {"https://hooks.example.com/quillhaven-hook", "", 422},
        {"https://hooks.example.com/quillhaven-hook", "s", 201},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(
            standin
                ->post("/api/webhook/webhooks", {{"address_id", orders}, {"url", c.url}, {"secret", c.secret}}, token)
                .status,
            c.status);
    }
}

TEST_F(DeveloperTest, SmsAlertsRecordATextPerArrivalUntilRevoked) {
    const int64_t orders = addressId("orders");
    const auto created =
        standin->post("/api/sms/notifications",
                      {{"address_id", orders}, {"phone_number", "+255712345678"}, {"api_key", "lark-123"}}, token);
    ASSERT_EQ(created.status, 201u) << created.body;
    const std::string key = created.json["data"]["api_key"];
    const std::string id = std::to_string(created.json["data"]["id"].get<int64_t>());
    EXPECT_EQ(everythingStored().find(key), std::string::npos);
    EXPECT_EQ(everythingStored().find("lark-123"), std::string::npos);

    standin->deliver({{"address_id", orders}, {"from_addr", "buyer@example.com"}, {"subject", "Oda mpya"}});
    const Json sent = data("/api/sms/notifications/" + id + "/deliveries");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["status"], "sent");
    EXPECT_NE(sent[0]["text"].get<std::string>().find("Oda mpya"), std::string::npos);

    EXPECT_TRUE(standin->post("/api/sms/notifications/" + id + "/revoke", Json::object(), token).ok());
    EXPECT_TRUE(data("/api/sms/notifications?address_id=" + std::to_string(orders)).empty());
    standin->deliver({{"address_id", orders}, {"subject", "Another"}});
    EXPECT_EQ(data("/api/sms/notifications/" + id + "/deliveries").size(), 1u);

    for (const char* phone : {"0712345678", "+255 71x", ""}) {
        SCOPED_TRACE(phone);
        EXPECT_EQ(standin
                      ->post("/api/sms/notifications",
                             {{"address_id", orders}, {"phone_number", phone}, {"api_key", "k"}}, token)
                      .status,
                  422u);
    }
}

}  // namespace
