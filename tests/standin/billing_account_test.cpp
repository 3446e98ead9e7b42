// The wallet (balance, hosted checkout, mobile money) and the account's contact verification and
// compliance profile.
#include "sqlite_db.hpp"
#include "standin_process.hpp"

#include <gtest/gtest.h>
#include <glib.h>

#include <memory>
#include <regex>

using quillhaven::testing::HttpResponse;
using quillhaven::testing::StandinProcess;
using Json = nlohmann::json;

namespace {

class WalletAndAccountTest : public ::testing::Test {
protected:
    void SetUp() override {
        standin = std::make_unique<StandinProcess>();
        token = standin->signInDemo().token;
    }

    HttpResponse call(const std::string& method, const std::string& path, const Json& body = Json::object()) {
        return standin->request(method, path, body.dump(), "application/json", token);
    }
    long long balance() { return call("GET", "/api/billing/balance").json["data"]["balance_tzs"].get<long long>(); }
    Json me() { return call("GET", "/api/auth/me").json["data"]; }
    // The code of the newest text message to the demo phone.
    std::string latestCode() {
        const auto texts = standin->get("/__standin/text-messages").json["data"];
        std::smatch found;
        const std::string text = texts.back()["text"];
        EXPECT_TRUE(std::regex_search(text, found, std::regex("([0-9]{6})")));
        return found[1];
    }
    // The path and query of an address on the stand-in.
    static std::string localPath(const std::string& url) {
        const auto slash = url.find('/', std::string("http://").size());
        return url.substr(slash);
    }

    std::unique_ptr<StandinProcess> standin;
    std::string token;
};

TEST_F(WalletAndAccountTest, TopUpAmountsOutsideTheRulesAreRefusedWithAMessage) {
    struct Case {
        Json amount;
        unsigned status;
    };
    const Case cases[] = {
        {Json(""), 422},   {Json(nullptr), 422},     {Json(-500), 422}, {Json(1999), 422},
        {Json(2100), 422}, {Json(2500.5), 422},      {Json(1e9), 422},  {Json("10000"), 422},
        {Json(2000), 201}, {Json(10000.0), 201},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.amount.dump());
        const auto answer = call("POST", "/api/billing/topup", {{"amount_tzs", c.amount}});
        EXPECT_EQ(answer.status, c.status);
        if (c.status >= 400) {
            EXPECT_FALSE(answer.json.value("message", "").empty());
        }
    }
    EXPECT_EQ(balance(), 12500) << "asking for a checkout credits nothing";
}

TEST_F(WalletAndAccountTest, PayingOnTheCheckoutPageCreditsTheWalletOnce) {
    const auto started = call("POST", "/api/billing/topup", {{"amount_tzs", 5000}});
    ASSERT_EQ(started.status, 201);
    const std::string url = started.json["data"]["checkout_url"];
    EXPECT_EQ(url.rfind(standin->baseUrl() + "/billing/checkout?session=", 0), 0u) << url;

    const auto page = standin->get(localPath(url));
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("5,000 TZS"), std::string::npos);
    EXPECT_NE(page.body.find(">Pay<"), std::string::npos);

    const std::string session = url.substr(url.find("session=") + 8);
    const auto paid = standin->request("POST", "/billing/checkout", "session=" + session,
                                       "application/x-www-form-urlencoded");
    EXPECT_EQ(paid.status, 200);
    EXPECT_NE(paid.body.find("Payment received"), std::string::npos);
    EXPECT_EQ(balance(), 17500);

    standin->request("POST", "/billing/checkout", "session=" + session, "application/x-www-form-urlencoded");
    EXPECT_EQ(balance(), 17500) << "a second Pay on the same page adds nothing";
    EXPECT_EQ(standin->get("/billing/checkout?session=nonsense").status, 404);
}

TEST_F(WalletAndAccountTest, MobileMoneyNeedsAVerifiedPhoneAndIsCompletedByTheControl) {
    EXPECT_EQ(call("POST", "/api/billing/topup/phone", {{"amount_tzs", 5000}}).status, 422);

    ASSERT_EQ(call("POST", "/api/auth/phone", {{"phone_number", "+255712345678"}}).status, 200);
    const std::string code = latestCode();
    ASSERT_EQ(call("POST", "/api/auth/phone/verify", {{"code", code.substr(0, 3) + " " + code.substr(3)}}).status, 200)
        << "a code read out with a space in it is the same code";
    EXPECT_FALSE(me()["phone_verified_at"].is_null());

    const auto started = call("POST", "/api/billing/topup/phone", {{"amount_tzs", 5000}});
    ASSERT_EQ(started.status, 201);
    EXPECT_NE(started.json.value("message", "").find("+255712345678"), std::string::npos);
    EXPECT_EQ(balance(), 12500) << "nothing is credited before the phone confirms";

    const auto confirmed = standin->post("/__standin/confirm-payment");
    EXPECT_EQ(confirmed.status, 200);
    EXPECT_EQ(balance(), 17500);
    EXPECT_EQ(standin->post("/__standin/confirm-payment", {{"id", started.json["data"]["id"]}}).status, 409);
    EXPECT_EQ(standin->post("/__standin/confirm-payment").status, 404) << "nothing pending any more";

    // The command a person runs does the same.
    call("POST", "/api/billing/topup/phone", {{"amount_tzs", 2000}});
    const std::string port = std::to_string(standin->port());
    gchar* out = nullptr;
    gint status = 0;
    const gchar* argv[] = {QUILLHAVEN_STANDIN_PATH, "confirm-payment", "--port", port.c_str(), nullptr};
    ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_STDERR_TO_DEV_NULL, nullptr,
                             nullptr, &out, nullptr, &status, nullptr));
    EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr)) << (out ? out : "");
    g_free(out);
    EXPECT_EQ(balance(), 19500);
}

TEST_F(WalletAndAccountTest, APhoneCodeAllowsFiveAttemptsAndANewCodeReplacesTheOld) {
    ASSERT_EQ(call("POST", "/api/auth/phone", {{"phone_number", "0712 345 678"}}).status, 200);
    EXPECT_EQ(me()["phone_number"], "+255712345678");
    const std::string code = latestCode();
    const std::string wrong = code == "000000" ? "111111" : "000000";
    for (int i = 0; i < 5; ++i) EXPECT_EQ(call("POST", "/api/auth/phone/verify", {{"code", wrong}}).status, 400);
    EXPECT_EQ(call("POST", "/api/auth/phone/verify", {{"code", code}}).status, 429) << "the sixth try is refused";
    EXPECT_TRUE(me()["phone_verified_at"].is_null());

    ASSERT_EQ(call("POST", "/api/auth/phone/resend").status, 200);
    const std::string fresh = latestCode();
    if (fresh != code) {
        EXPECT_EQ(call("POST", "/api/auth/phone/verify", {{"code", code}}).status, 400) << "the old code is gone";
    }
    EXPECT_EQ(call("POST", "/api/auth/phone/verify", {{"code", fresh}}).status, 200);
    EXPECT_FALSE(me()["phone_verified_at"].is_null());

    for (const char* bad : {"", "12345", "+255 abc", "255712345678x"})
        EXPECT_EQ(call("POST", "/api/auth/phone", {{"phone_number", bad}}).status, 422) << bad;
}

TEST_F(WalletAndAccountTest, APhoneCodeIsKeptOnlyAsAHashAndLastsTenMinutes) {
    ASSERT_EQ(call("POST", "/api/auth/phone", {{"phone_number", "+255712345678"}}).status, 200);
    const std::string code = latestCode();
    {
        quillhaven::standin::Database db(standin->databasePath());
        auto query = db.prepare("SELECT code_hash, expires_at - created_at FROM phone_codes WHERE used_at IS NULL");
        ASSERT_TRUE(query.step());
        EXPECT_EQ(query.getText(0).find(code), std::string::npos);
        EXPECT_EQ(query.getText(0).size(), 64u);
        EXPECT_EQ(query.getInt(1), 600);
        // Eleven minutes later.
        db.prepare("UPDATE phone_codes SET expires_at = expires_at - 660, created_at = created_at - 660").run();
    }
    const auto late = call("POST", "/api/auth/phone/verify", {{"code", code}});
    EXPECT_EQ(late.status, 400);
    EXPECT_EQ(late.json.value("message", ""), "This code has expired. Request a new verification code.");
    EXPECT_TRUE(me()["phone_verified_at"].is_null());
}

TEST_F(WalletAndAccountTest, AChangedEmailIsPendingUntilTheLinkIsConfirmed) {
    EXPECT_EQ(call("POST", "/api/auth/email", {{"email", "not an address"}}).status, 422);
    ASSERT_EQ(call("POST", "/api/auth/email", {{"email", "amina@kilimacoffee.co.tz"}}).status, 200);
    EXPECT_EQ(me()["email"], "amina@kilimacoffee.co.tz");
    EXPECT_TRUE(me()["email_verified_at"].is_null());

    const std::string linkToken = standin->outbox("amina@kilimacoffee.co.tz").back()["token"];
    const auto page = standin->get("/account/confirm-email?token=" + linkToken);
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("Confirm email address"), std::string::npos);
    EXPECT_EQ(standin->request("POST", "/account/confirm-email", "token=wrong", "application/x-www-form-urlencoded").status, 400);
    EXPECT_EQ(standin->request("POST", "/account/confirm-email", "token=" + linkToken,
                               "application/x-www-form-urlencoded").status, 200);
    EXPECT_FALSE(me()["email_verified_at"].is_null());
}

TEST_F(WalletAndAccountTest, TheComplianceProfileKeepsWhatIsLeftOutAndRefusesOutOfRangeRetention) {
    const auto first = call("GET", "/api/compliance/profile").json["data"];
    EXPECT_EQ(first["default_retention_days"], 90);
    EXPECT_EQ(first["pdpc_registered"], false);

    for (const Json& days : {Json(0), Json(3651), Json("30"), Json(1.5)})
        EXPECT_EQ(call("PATCH", "/api/compliance/profile", {{"default_retention_days", days}}).status, 422) << days;
    EXPECT_EQ(call("PATCH", "/api/compliance/profile", {{"pdpc_registered_at", "2025-02-30"}}).status, 422);

    const auto saved = call("PATCH", "/api/compliance/profile",
                            {{"pdpc_registered", true}, {"pdpc_certificate_number", "PDPC-2025-0042"},
                             {"pdpc_registered_at", "2025-03-01"}, {"default_retention_days", 365}});
    ASSERT_EQ(saved.status, 200);
    const auto kept = call("PATCH", "/api/compliance/profile", {{"pdpc_registered", true}, {"default_retention_days", 30}});
    EXPECT_EQ(kept.json["data"]["pdpc_certificate_number"], "PDPC-2025-0042");
    EXPECT_EQ(kept.json["data"]["pdpc_registered_at"], "2025-03-01");
    EXPECT_EQ(kept.json["data"]["default_retention_days"], 30);

    const auto audit = call("GET", "/api/compliance/audit-export").json["data"];
    EXPECT_EQ(audit["address_count"], audit["addresses"].size());
    EXPECT_GT(audit["message_count"].get<long long>(), 0);
    EXPECT_EQ(audit["wallet"]["balance_tzs"], 12500);
    EXPECT_EQ(audit["compliance"]["default_retention_days"], 30);
    EXPECT_TRUE(audit["generated_at"].is_string());
}

}  // namespace
