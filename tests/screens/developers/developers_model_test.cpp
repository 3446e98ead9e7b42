#include "ui/developers/developers_model.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "developers_fixture.hpp"
#include "fake_server.hpp"

using namespace quillhaven;
using nlohmann::json;
using test::runUntil;

namespace {

using DevelopersModelTest = test::DevelopersScreenTest;

// The tab name must match exactly: "SMS", an empty value and a missing parameter fall back to
// keys. Other parameters in front of it do not matter.
TEST(DevelopersTabs, TheRouteNamesTheTabOrApiKeysAreShown) {
    const struct {
        const char* route;
        const char* tab;
    } cases[] = {
        {"/apps/developers?tab=sms", "sms"},
        {"/apps/developers?tab=webhooks", "webhooks"},
        {"/apps/developers?tab=sandbox", "sandbox"},
        {"/apps/developers?tab=keys", "keys"},
        {"/apps/developers?tab=SMS", "keys"},
        {"/apps/developers?tab=", "keys"},
        {"/apps/developers", "keys"},
        {"/apps/developers?page=2&tab=sandbox", "sandbox"},
    };
    for (const auto& c : cases) EXPECT_EQ(DevelopersModel::tabOf(Route::parse(c.route)), c.tab) << c.route;
}

TEST(DevelopersTabs, ExpiryTimestampsAreUtcWithMilliseconds) {
    // Adding 30 days of 86,400,000 ms lands on 31 January. 90 days are the 31, 28 and 31 days of
    // January to March and so reach 1 April, and 365 days reach the next new year because 2026 is
    // not a leap year.
    const std::int64_t now = 1'767'225'600'123;  // 2026-01-01T00:00:00.123Z
    const struct {
        int days;
        const char* expected;
    } cases[] = {
        {30, "2026-01-31T00:00:00.123Z"},
        {90, "2026-04-01T00:00:00.123Z"},
        {365, "2027-01-01T00:00:00.123Z"},
    };
    for (const auto& c : cases) EXPECT_EQ(DevelopersModel::expiryTimestamp(now, c.days), c.expected) << c.days;
    // Zero days returns the moment itself, and the 7 ms must be padded to three digits as .007.
    EXPECT_EQ(DevelopersModel::expiryTimestamp(1'767'225'600'007, 0), "2026-01-01T00:00:00.007Z");
}

TEST(DevelopersLines, DetailLinesLeaveOutWhatIsMissing) {
    ApiKey key;
    key.key_prefix = "qh_live_ab12cd";
    key.created_at = "not a time";
    // A time that cannot be parsed is shown as it came and is not dropped from the line.
    EXPECT_EQ(DevelopersModel::keyDetails(key), "qh_live_ab12cd · Created not a time");
    key.name = "CI";
    EXPECT_EQ(DevelopersModel::revokeKeyQuestion(key), "Revoke the API key “CI”? This cannot be undone.");

    WebhookDelivery d;
    d.status = "failed";
    d.attempt = 2;
    // A missing status code keeps its place with a dash, while a missing error leaves out its
    // whole part, separator included.
    EXPECT_EQ(DevelopersModel::deliveryLine(d), "failed · HTTP — · attempt 2");
    d.status_code = 500;
    d.last_error = "The endpoint answered HTTP 500.";
    EXPECT_EQ(DevelopersModel::deliveryLine(d), "failed · HTTP 500 · attempt 2 · The endpoint answered HTTP 500.");

    SmsDelivery s;
    s.status = "sent";
    s.attempt = 1;
    EXPECT_EQ(DevelopersModel::smsDeliveryLine(s), "sent · attempt 1");
    s.last_error = "gateway down";
    EXPECT_EQ(DevelopersModel::smsDeliveryLine(s), "sent · attempt 1 · gateway down");

    SandboxCredential c;
    // Without scopes the line says default, and a credential counts as active until it is marked
    // revoked.
    EXPECT_EQ(DevelopersModel::credentialDetails(c), "Scope default · Active");
    c.scopes = "email:send";
    c.revoked = true;
    EXPECT_EQ(DevelopersModel::credentialDetails(c), "Scope email:send · Revoked");

    for (const auto& [url, ok] :
         std::vector<std::pair<std::string, bool>>{{"https://hooks.example.com/quillhaven-hook", true},
                                                   {"http://127.0.0.1:9/x", true},
                                                   {"hooks.example.com/x", false},
                                                   {"https://", false},
                                                   {"not a url", false},
                                                   {"", false}})
        EXPECT_EQ(DevelopersModel::isAbsoluteUrl(url), ok) << url;
}

TEST_F(DevelopersModelTest, AKeyIsShownOnceThenOnlyItsPrefix) {
    auto model = open("/apps/developers");
    EXPECT_EQ(model->tab(), "keys");
    EXPECT_TRUE(model->keysEmptyShown());
    // A name of blanks counts as empty. The next name has blanks around it and is listed without
    // them.
    model->setKeyName("   ");
    EXPECT_FALSE(model->canCreateKey());
    model->setKeyName("  Production integration ");
    model->setExpiryChoice(3);  // never expires
    ASSERT_TRUE(model->canCreateKey());
    model->createKey();
    // The name is still valid at this point, so it is the running request that blocks a second
    // creation.
    EXPECT_FALSE(model->canCreateKey()) << "busy";
    settle(*model);
    EXPECT_EQ(model->successText(), "API key created.");
    EXPECT_EQ(model->keyName(), "");
    const std::string key = model->newKey();
    ASSERT_EQ(model->apiKeys().size(), 1u);
    const ApiKey listed = model->apiKeys()[0];
    EXPECT_EQ(listed.name, "Production integration");
    EXPECT_FALSE(listed.expires_at);
    // Searching backwards from position 0 can match only at the start, so this checks that the key
    // begins with the listed prefix.
    EXPECT_EQ(key.rfind(listed.key_prefix, 0), 0u);
    EXPECT_EQ(DevelopersModel::keyDetails(listed).find(key), std::string::npos);
    // The key itself serves as the token here, which proves that the text on screen is complete
    // and usable.
    EXPECT_EQ(standin->get("/api/inbound/addresses", key).status, 200u) << "the shown key works";

    // Another tab and back: the key is gone for good.
    std::vector<std::string> dropped;
    // Connected before the switch so that the signal is not missed. The list must then hold
    // exactly this one key, so the signal fires once and carries the dropped text.
    model->signalSecretDropped().connect([&](const std::string& s) { dropped.push_back(s); });
    model->selectTab("sandbox");
    // Read before settling: the key has to go when the tab changes, not when the next load ends.
    EXPECT_EQ(model->newKey(), "");
    EXPECT_EQ(dropped, std::vector<std::string>{key});
    settle(*model);
    model->selectTab("keys");
    settle(*model);
    EXPECT_EQ(model->newKey(), "");

    // Revoked: gone from the list at once, refused by the service.
    model->revokeKey(listed.id);
    settle(*model);
    EXPECT_EQ(model->successText(), "API key revoked.");
    EXPECT_TRUE(model->apiKeys().empty());
    EXPECT_EQ(standin->get("/api/inbound/addresses", key).status, 401u);
    // A later load lists it as revoked.
    model->selectTab("sms");
    // Revoking took the key out of the model's list, but the service still keeps it. The fresh
    // load therefore brings back one entry, now marked revoked.
    settle(*model);
    model->selectTab("keys");
    settle(*model);
    ASSERT_EQ(model->apiKeys().size(), 1u);
    EXPECT_TRUE(model->apiKeys()[0].revoked());
}

TEST_F(DevelopersModelTest, AYearLongKeyCarriesItsExpiryAndFailuresKeepTheForm) {
    auto model = open("/apps/developers?tab=keys");
    model->setKeyName("Yearly");
    // Choice 2 is the 365-day expiry.
    model->setExpiryChoice(2);
    // The division rounds down here, and the later reading adds one second to round up, so the
    // expiry must lie between the two plus 365 × 86,400 seconds, whatever the request took.
    const std::int64_t before = g_get_real_time() / 1'000'000;
    model->createKey();
    settle(*model);
    const std::int64_t after = g_get_real_time() / 1'000'000 + 1;
    // Read from the service, so this checks the expiry that was sent and stored, not what the
    // model displays.
    const json stored = data("/api/apikeys")[0];
    GDateTime* at = g_date_time_new_from_iso8601(stored["expires_at"].get<std::string>().c_str(), nullptr);
    ASSERT_TRUE(at);
    const std::int64_t expires = g_date_time_to_unix(at);
    g_date_time_unref(at);
    EXPECT_GE(expires, before + 365 * 86400);
    EXPECT_LE(expires, after + 365 * 86400);

    standin->addFault(
        {{"path_prefix", "/api/apikeys"}, {"method", "POST"}, {"status", 422}, {"message", "Name taken."}});
    // Leaving the tab drops the yearly key. Without this detour the empty newKey expected below
    // would fail on the old key, even though the refused request made none.
    model->selectTab("sms");
    settle(*model);
    model->selectTab("keys");
    settle(*model);
    model->setKeyName("Second");
    model->createKey();
    settle(*model);
    // The service's own message is shown, and the typed name stays so that the user can correct
    // it.
    EXPECT_EQ(model->errorText(), "Name taken.");
    EXPECT_EQ(model->keyName(), "Second");
    EXPECT_EQ(model->newKey(), "");

    // The reload after a creation fails: the key stays on screen with the failure.
    standin->addFault({{"path_prefix", "/api/apikeys"}, {"method", "GET"}, {"status", 500}, {"message", "List down."}});
    // The form still holds "Second" from the refused attempt, so the key can be created without
    // filling it in again. The fault is for GET and leaves the creation alone.
    model->createKey();
    settle(*model);
    EXPECT_NE(model->newKey(), "");
    EXPECT_EQ(model->errorText(), "List down.");
}

TEST_F(DevelopersModelTest, TheSandboxPasswordShowsUntilTheTabLoadsAgain) {
    auto model = open("/apps/developers?tab=sandbox");
    ASSERT_TRUE(model->smtp());
    EXPECT_EQ(DevelopersModel::passwordStatus(*model->smtp()), "Not configured");
    EXPECT_EQ(model->smtp()->host, "127.0.0.1");
    EXPECT_GT(model->smtp()->port, 0);
    EXPECT_TRUE(model->sandboxMessages().empty());

    model->regenerateSmtp();
    settle(*model);
    EXPECT_EQ(model->successText(), "Sandbox SMTP credentials regenerated.");
    // The password is present only right after it was generated. Later loads report that one
    // exists without giving it.
    ASSERT_TRUE(model->smtp()->password);
    EXPECT_EQ(DevelopersModel::passwordStatus(*model->smtp()), "Configured");

    model->selectTab("keys");
    // Checked before settling, so the load of the next tab cannot be what removed it.
    EXPECT_FALSE(model->smtp()->password) << "dropped when the tab closes";
    settle(*model);
    model->selectTab("sandbox");
    settle(*model);
    EXPECT_FALSE(model->smtp()->password);
    // The status stays Configured although the password is absent, so it must not be derived from
    // the password field.
    EXPECT_EQ(DevelopersModel::passwordStatus(*model->smtp()), "Configured");

    model->createCredential();
    settle(*model);
    EXPECT_EQ(model->successText(), "Sandbox credential created.");
    ASSERT_EQ(model->sandboxCredentials().size(), 1u);
    const SandboxCredential credential = model->sandboxCredentials()[0];
    EXPECT_EQ(DevelopersModel::credentialDetails(credential), "Scope email:send · Active");
    EXPECT_FALSE(model->newCredentialSecret().empty());
    // Searches the listed value for the complete new secret; finding it would mean that the list
    // gives away what should be shown once.
    EXPECT_EQ(credential.client_secret.find(model->newCredentialSecret()), std::string::npos)
        << "the list carries the whole secret";
    model->revokeCredential(credential.id);
    settle(*model);
    EXPECT_EQ(model->successText(), "Sandbox credential revoked.");
    // Unlike a revoked API key, a revoked credential stays in the list and only its state changes,
    // so index 0 is still valid.
    EXPECT_EQ(DevelopersModel::credentialDetails(model->sandboxCredentials()[0]), "Scope email:send · Revoked");

    // Any of the three failing replaces nothing.
    standin->addFault({{"path_prefix", "/api/sandbox/messages"}, {"mode", "drop"}});
    // Leaving and coming back starts a new load, in which the messages request is dropped. The
    // credential from before must survive, and the general error text appears because a drop
    // brings no message.
    model->selectTab("keys");
    settle(*model);
    model->selectTab("sandbox");
    settle(*model);
    EXPECT_EQ(model->errorText(), "Could not load developer tools.");
    EXPECT_EQ(model->sandboxCredentials().size(), 1u);
}

TEST_F(DevelopersModelTest, WebhooksFollowTheAddressAndTheirDeliveriesCanBeVerified) {
    // Answers 200 to whatever it gets and records it, so the test can compare what the service
    // sent with what the model displays.
    test::FakeServer receiver([](const test::RecordedRequest&) { return test::Reply{200, "{}"}; });
    auto model = open("/apps/developers?tab=webhooks");
    ASSERT_FALSE(model->addresses().empty());
    // The first address is preselected. Its numeric id is held as text, hence the conversion here
    // and for the switch further down.
    EXPECT_EQ(model->selectedAddress(), std::to_string(model->addresses().front().id));
    EXPECT_TRUE(model->webhooks().empty());
    EXPECT_FALSE(model->canTrigger()) << "no webhook yet";
    // Stops here if the list is empty, because its first message is used for the trigger below.
    ASSERT_FALSE(model->recentMessages().empty());

    model->setWebhookUrl("hooks.example.com/x");
    model->setWebhookSecret("s");
    EXPECT_FALSE(model->canAddWebhook()) << "not an absolute URL";
    // An ftp address is absolute, so the form accepts it; the refusal comes after the request and
    // leaves the fields filled.
    model->setWebhookUrl("ftp://hooks.example.com/x");
    ASSERT_TRUE(model->canAddWebhook());
    model->addWebhook();
    settle(*model);
    EXPECT_EQ(model->errorText(), "Webhook endpoints must be http:// or https:// addresses.");
    EXPECT_EQ(model->webhookSecret(), "s") << "the form keeps its fields";

    // Spaces and a character outside ASCII check that the secret reaches the signature unchanged,
    // since one altered byte would give a different signature.
    const std::string secret = "siri yangu ya kahawa ☕";
    model->setWebhookUrl(receiver.baseUrl() + "/quillhaven-hook");
    model->setWebhookSecret(secret);
    model->addWebhook();
    settle(*model);
    EXPECT_EQ(model->successText(), "Webhook added.");
    EXPECT_EQ(model->webhookUrl(), "");
    EXPECT_EQ(model->webhookSecret(), "");
    ASSERT_EQ(model->webhooks().size(), 1u);
    const std::string hook = model->webhooks()[0].id;
    EXPECT_TRUE(model->canTrigger());

    model->testWebhook(hook);
    settle(*model);
    EXPECT_EQ(model->successText(), "Webhook test sent.");
    // Arrival at the receiver comes first; the service may record the outcome a little later, so
    // the status is polled for separately.
    ASSERT_TRUE(runUntil([&] { return receiver.requests().size() == 1; }));
    ASSERT_TRUE(runUntil([&] {
        // Asked again in each round, because a list fetched too early would go on showing the
        // delivery as unfinished.
        model->viewDeliveries(hook);
        test::runFor(50);
        // Null until a list has arrived, so the pointer is tested before the first entry is read.
        const auto* list = model->deliveries(hook);
        return list && !list->empty() && (*list)[0].status == "delivered";
    }));
    const WebhookDelivery delivery = (*model->deliveries(hook))[0];
    EXPECT_EQ(DevelopersModel::deliveryLine(delivery), "delivered · HTTP 200 · attempt 1");
    // The signature shown to the user must be the one that was sent in the header; otherwise
    // verifying it would prove nothing.
    EXPECT_EQ(delivery.signature, receiver.requests()[0].header("x-quillhaven-signature"));

    model->startVerify(delivery.id);
    EXPECT_EQ(model->verifyOutcome(), "");
    // One added space must break the match, so the secret may not be trimmed. The verdict is read
    // without settling, so it has to be ready as soon as the secret is set.
    model->setVerifySecret(secret + " ");
    EXPECT_EQ(model->verifyOutcome(), "The signature does not match this secret.");
    model->setVerifySecret(secret);
    EXPECT_EQ(model->verifyOutcome(), "The signature matches this secret.");
    model->closeVerify();
    // The typed secret is cleared on closing and does not linger in the model.
    EXPECT_EQ(model->verifySecret(), "");

    const std::int64_t message = model->recentMessages().front().id;
    model->trigger(message);
    settle(*model);
    EXPECT_EQ(model->successText(), "Webhook delivery queued.");
    ASSERT_TRUE(runUntil([&] { return receiver.requests().size() == 2; }));
    // The first recorded request was the test call, so index 1 is the triggered one, and its body
    // must name the chosen message.
    EXPECT_EQ(json::parse(receiver.requests()[1].body)["data"]["message"]["id"], message);

    // The second address has no webhook; the first keeps its deliveries.
    ASSERT_GE(model->addresses().size(), 2u);
    // Kept as a copy so that the test can return to this address after selecting another.
    const std::string first = model->selectedAddress();
    model->selectAddress(std::to_string(model->addresses()[1].id));
    settle(*model);
    EXPECT_TRUE(model->webhooks().empty());
    EXPECT_FALSE(model->canTrigger());
    model->selectTab("sms");
    settle(*model);
    EXPECT_EQ(model->selectedAddress(), std::to_string(model->addresses()[1].id)) << "shared with SMS alerts";
    model->selectTab("webhooks");
    // Selected while the tab may still be loading; the settle that follows waits until the model
    // is idle again.
    model->selectAddress(first);
    settle(*model);
    // The deliveries viewed earlier are still held after a change of address and of tab, without
    // being asked for again.
    EXPECT_NE(model->deliveries(hook), nullptr);

    model->removeWebhook(hook);
    settle(*model);
    EXPECT_EQ(model->successText(), "Webhook removed.");
    EXPECT_TRUE(model->webhooks().empty());
}

TEST_F(DevelopersModelTest, AnSmsAlertShowsItsKeyOnceAndItsDeliveries) {
    auto model = open("/apps/developers?tab=sms");
    EXPECT_TRUE(model->smsAlerts().empty());
    model->setPhoneNumber("+255712345678");
    model->setLarklineKey("lark-secret");
    ASSERT_TRUE(model->canEnableSms());
    model->enableSms();
    settle(*model);
    EXPECT_EQ(model->successText(), "SMS alert enabled.");
    // The flag and the key are checked separately: the panel must be on show and must have a key
    // in it.
    EXPECT_TRUE(model->smsKeyShown());
    EXPECT_FALSE(model->newSmsKey().empty());
    EXPECT_EQ(model->phoneNumber(), "");
    EXPECT_EQ(model->larklineKey(), "");
    ASSERT_EQ(model->smsAlerts().size(), 1u);
    const SmsNotification alert = model->smsAlerts()[0];
    EXPECT_TRUE(alert.is_active);

    // Puts a message into the selected address, which sets off the alert. The service takes the id
    // as a number, so the text is converted back.
    standin->deliver({{"address_id", std::stoll(model->selectedAddress())}, {"subject", "Oda mpya"}});
    model->viewSmsDeliveries(alert.id);
    // Null means that no list has arrived yet, which differs from an empty list; the size is
    // therefore checked only afterwards.
    ASSERT_TRUE(runUntil([&] { return model->smsDeliveries(alert.id) != nullptr; }));
    ASSERT_EQ(model->smsDeliveries(alert.id)->size(), 1u);
    EXPECT_EQ(DevelopersModel::smsDeliveryLine((*model->smsDeliveries(alert.id))[0]), "sent · attempt 1");

    model->selectTab("webhooks");
    // As with API keys, the switch drops the key at once, before the other tab has loaded.
    EXPECT_FALSE(model->smsKeyShown());
    EXPECT_EQ(model->newSmsKey(), "");
    settle(*model);
    model->selectTab("sms");
    settle(*model);
    model->revokeSms(alert.id);
    settle(*model);
    EXPECT_EQ(model->successText(), "SMS alert revoked.");
    EXPECT_TRUE(model->smsAlerts().empty());

    // A number without its country prefix is refused with a message. No key may be shown then, and
    // the number stays in the form to be corrected.
    model->setPhoneNumber("0712");
    model->setLarklineKey("k");
    model->enableSms();
    settle(*model);
    EXPECT_EQ(model->errorText(), "Enter the phone number in international form, such as +255712345678.");
    EXPECT_FALSE(model->smsKeyShown());
    EXPECT_EQ(model->phoneNumber(), "0712");
}

TEST_F(DevelopersModelTest, WithoutAddressesNothingCanBeAdded) {
    // The service's list is fetched once and then walked, so deleting addresses does not disturb
    // the loop.
    for (const auto& address : data("/api/inbound/addresses"))
        standin->request("DELETE", "/api/inbound/addresses/" + std::to_string(address["id"].get<long long>()), {}, {},
                         token);
    // Confirms that the deletions worked; with an address left over, the checks below would test
    // something else.
    ASSERT_TRUE(data("/api/inbound/addresses").empty());
    auto model = open("/apps/developers?tab=webhooks");
    EXPECT_EQ(model->selectedAddress(), "");
    EXPECT_TRUE(model->webhooks().empty());
    model->setWebhookUrl("https://hooks.example.com/quillhaven-hook");
    model->setWebhookSecret("s");
    // URL and secret are both valid, so the missing address alone keeps the webhook from being
    // added.
    EXPECT_FALSE(model->canAddWebhook());
    model->selectTab("sms");
    settle(*model);
    model->setPhoneNumber("+255712345678");
    model->setLarklineKey("k");
    // The same holds for SMS: the phone number and key are filled in, and only the address is
    // missing.
    EXPECT_FALSE(model->canEnableSms());
}

TEST_F(DevelopersModelTest, WithoutATokenNothingLoads) {
    // SetUp has already signed in, so the token is taken out of the client's store before a model
    // exists.
    client->store.remove("quillhaven_token");
    // Signing in may have left requests on record; they are cleared so that the zero below counts
    // the model's requests alone.
    standin->resetRequests();
    auto model = open("/apps/developers?tab=sandbox");
    EXPECT_EQ(count("/api/"), 0);
    EXPECT_FALSE(model->smtp());
}

}  // namespace
