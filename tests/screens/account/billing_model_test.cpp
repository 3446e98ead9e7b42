#include "ui/account/billing_model.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "account_fixture.hpp"
#include "fake_server.hpp"

using namespace quillhaven;
using nlohmann::json;
using test::runFor;
using test::runUntil;

namespace {

class BillingModelTest : public test::AccountScreenTest {
protected:
    // A model on the stand-in that records the addresses it would open instead of opening them.
    std::unique_ptr<BillingModel> openBilling() {
        auto model = std::make_unique<BillingModel>(client->context);
        model->setUriOpener([this](const std::string& uri) {
            opened.push_back(uri);
            return true;
        });
        model->start();
        EXPECT_TRUE(runUntil([&] { return !model->loading(); }));
        return model;
    }
    std::vector<std::string> opened;
};

TEST_F(BillingModelTest, OpensWithTheBalanceThePresetAmountAndTheUnverifiedPhoneLine) {
    BillingModel model(client->context);
    EXPECT_EQ(model.balanceText(), "—");
    EXPECT_EQ(model.amountText(), "10000");
    auto opened = openBilling();
    EXPECT_EQ(opened->balanceText(), "12500 TZS");  // the C locale groups nothing
    EXPECT_EQ(opened->phoneLine(),
              "Phone +255712345678 is not verified. Verify your phone in account settings, or use hosted checkout.");
    EXPECT_TRUE(opened->canContinueToPayment());
    EXPECT_FALSE(opened->canPayWithPhone());
}

TEST_F(BillingModelTest, BalancesOfNothingAndOfATrillionShowWhole) {
    for (long long tzs : {0LL, 1'000'000'000'000LL}) {
        setBalance(tzs);
        auto model = openBilling();
        EXPECT_EQ(model->balanceText(), std::to_string(tzs) + " TZS");
    }
}

TEST_F(BillingModelTest, TypedAmountsAreReadAsWholeShillingsOrNotAtAll) {
    struct Case {
        const char* text;
        std::optional<long long> amount;
        bool enabled;
    };
    const Case cases[] = {
        {"", 0, false},         {"1e9", std::nullopt, false}, {"-500", std::nullopt, false},
        {"1999", 1999, false},  {"2000", 2000, true},         {"2 000", 2000, true},
        {"١٠٠٠٠", 10000, true}, {"۲۵۰۰", 2500, true},         {"2000.5", std::nullopt, false},
        {"99999999999999", std::nullopt, false},
    };
    auto model = openBilling();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        model->setAmountText(c.text);
        EXPECT_EQ(model->amount(), c.amount);
        EXPECT_EQ(model->canContinueToPayment(), c.enabled);
        EXPECT_FALSE(model->canPayWithPhone()) << "the phone is not verified";
        EXPECT_EQ(model->amountHint().empty(), c.amount.has_value());
    }
    model->setAmountText("2 000");
    const auto before = count("/api/billing/topup");
    model->continueToPayment();
    ASSERT_TRUE(runUntil([&] { return !model->busy(); }));
    EXPECT_EQ(count("/api/billing/topup"), before + 1);
    const auto sent = standin->requests("/api/billing/topup")["requests"].back();
    EXPECT_EQ(sent["status"], 201) << "2 000 went out as 2000";
}

TEST_F(BillingModelTest, TheArrowsStepBy500AndNeverBelowTheMinimum) {
    auto model = openBilling();
    model->stepAmount(1);
    EXPECT_EQ(model->amountText(), "10500");
    model->setAmountText("2100");
    model->stepAmount(-1);
    EXPECT_EQ(model->amountText(), "2000");
    model->stepAmount(-1);
    EXPECT_EQ(model->amountText(), "2000");
}

TEST_F(BillingModelTest, CheckoutOpensInTheBrowserAndTheBalanceIsReadAgainOnReturn) {
    auto model = openBilling();
    model->windowActivated();
    runFor(50);
    EXPECT_EQ(count("/api/billing/balance"), 1) << "no checkout opened: nothing is read again";

    model->setAmountText("5000");
    model->continueToPayment();
    EXPECT_TRUE(model->busy());
    EXPECT_FALSE(model->canContinueToPayment());
    ASSERT_TRUE(runUntil([&] { return !model->busy(); }));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].rfind(standin->baseUrl() + "/billing/checkout?session=", 0), 0u);
    EXPECT_TRUE(model->errorText().empty()) << model->errorText();
    EXPECT_EQ(model->successText(), BillingModel::kCheckoutOpenedText);
    EXPECT_TRUE(model->awaitingCheckout());

    // The person pays in the browser, then comes back to the window.
    const std::string session = opened[0].substr(opened[0].find("session=") + 8);
    standin->request("POST", "/billing/checkout", "session=" + session, "application/x-www-form-urlencoded");
    model->windowActivated();
    ASSERT_TRUE(runUntil([&] { return model->balanceText() == "17500 TZS"; }));
    EXPECT_EQ(model->successText(), "Your balance is now 17500 TZS.");
    model->windowActivated();
    runFor(50);
    EXPECT_EQ(count("/api/billing/balance"), 2) << "read once per checkout";
}

TEST_F(BillingModelTest, MobileMoneyNeedsTheVerifiedPhone) {
    // Verify the phone on the service, then open the screen.
    standin->request("POST", "/api/auth/phone", json{{"phone_number", "+255712345678"}}.dump(), "application/json", token);
    standin->request("POST", "/api/auth/phone/verify", json{{"code", latestCode()}}.dump(), "application/json", token);
    auto model = openBilling();
    EXPECT_EQ(model->phoneLine(), "Verified account phone: +255712345678");
    EXPECT_TRUE(model->canPayWithPhone());
    model->payWithPhone();
    ASSERT_TRUE(runUntil([&] { return !model->busy(); }));
    EXPECT_EQ(model->successText(),
              "Payment request sent to +255712345678. Confirm it on your phone to add 10,000 TZS.");

    model->setAmountText("2100");
    model->payWithPhone();
    ASSERT_TRUE(runUntil([&] { return !model->busy(); }));
    EXPECT_EQ(model->errorText(), "Top-ups are made in steps of 500 TZS.");
    EXPECT_EQ(model->amountText(), "2100") << "the amount stays";
}

TEST_F(BillingModelTest, AFailedLoadShowsTheServiceMessageAndKeepsTheDash) {
    standin->addFault({{"path_prefix", "/api/billing/balance"}, {"status", 503}, {"message", "Wallet service is down."}});
    BillingModel model(client->context);
    model.start();
    ASSERT_TRUE(runUntil([&] { return !model.errorText().empty(); }));
    EXPECT_EQ(model.errorText(), "Wallet service is down.");
    EXPECT_EQ(model.balanceText(), "—");
}

TEST(PaymentAddressTest, OnlySecureOrLoopbackAddressesAreOpened) {
    struct Case {
        const char* address;
        bool opened;
    };
    const Case cases[] = {
        {"https://pay.example.co.tz/checkout/42", true},
        {"http://127.0.0.1:8787/billing/checkout?session=ab", true},
        {"http://localhost:8787/billing/checkout", true},
        {"http://[::1]:8787/billing/checkout", true},
        {"http://pay.example.co.tz/checkout/42", false},
        {"http://127.0.0.1.evil.example/checkout", false},
        {"https://user:secret@pay.example.co.tz/", false},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"JAVASCRIPT://127.0.0.1/%0aalert(1)", false},
        {"https:///no-host", false},
        {"", false},
        {"pay.example.co.tz/checkout", false},
    };
    for (const auto& c : cases) EXPECT_EQ(BillingModel::openablePaymentAddress(c.address), c.opened) << c.address;
}

TEST(PaymentAddressTest, AnAddressThatIsRefusedIsNeverOpenedAndSaysWhy) {
    for (const char* address : {"javascript:alert(1)", "file:///etc/passwd", "http://pay.example.co.tz/checkout"}) {
        SCOPED_TRACE(address);
        test::FakeServer server([address](const test::RecordedRequest&) {
            return test::Reply{201, json{{"success", true}, {"data", {{"checkout_url", address}}}}.dump()};
        });
        quillhaven::testing::ClientUnderTest client("/apps/billing", server.baseUrl());
        client.signIn("token");
        BillingModel model(client.context);
        std::vector<std::string> opened;
        model.setUriOpener([&](const std::string& uri) {
            opened.push_back(uri);
            return true;
        });
        model.continueToPayment();
        ASSERT_TRUE(runUntil([&] { return !model.busy(); }));
        EXPECT_TRUE(opened.empty());
        EXPECT_EQ(model.errorText(), BillingModel::kRefusedAddressText);
        EXPECT_FALSE(model.awaitingCheckout());
    }
}

TEST(PaymentAddressTest, AnAnswerWithoutAnAddressReportsTheRequestSubmitted) {
    struct Case {
        json answer;
        std::string success;
        bool opens;
    };
    const Case cases[] = {
        {{{"success", true}, {"data", json::object()}}, "Top-up request submitted.", false},
        {{{"success", true}, {"message", "We will text you."}, {"data", {{"checkout_url", nullptr}}}}, "We will text you.", false},
        {{{"success", true}, {"data", {{"payment_link_url", "https://pay.example.co.tz/l/9"}}}}, "", true},
    };
    for (const auto& c : cases) {
        test::FakeServer server([&](const test::RecordedRequest&) { return test::Reply{200, c.answer.dump()}; });
        quillhaven::testing::ClientUnderTest client("/apps/billing", server.baseUrl());
        client.signIn("token");
        BillingModel model(client.context);
        std::vector<std::string> opened;
        model.setUriOpener([&](const std::string& uri) {
            opened.push_back(uri);
            return true;
        });
        model.continueToPayment();
        ASSERT_TRUE(runUntil([&] { return !model.busy(); }));
        EXPECT_EQ(opened.size(), c.opens ? 1u : 0u);
        if (!c.success.empty()) {
            EXPECT_EQ(model.successText(), c.success);
        }
        ASSERT_EQ(server.requests().size(), 1u);
        EXPECT_EQ(json::parse(server.requests()[0].body), json({{"amount_tzs", 10000}}));
    }
}

}  // namespace
