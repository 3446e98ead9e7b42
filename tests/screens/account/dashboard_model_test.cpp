#include "ui/dashboard/dashboard_model.hpp"

#include <gtest/gtest.h>

#include "account_fixture.hpp"
#include "ui/core/router.hpp"

using namespace quillhaven;
using nlohmann::json;
using test::runFor;
using test::runUntil;

namespace {

class DashboardModelTest : public test::AccountScreenTest {
protected:
    std::unique_ptr<DashboardModel> openDashboard() {
        standin->resetRequests();
        auto model = std::make_unique<DashboardModel>(client->context);
        model->start();
        EXPECT_TRUE(runUntil([&] { return !model->loading(); }));
        return model;
    }
};

TEST_F(DashboardModelTest, ShowsWhatTheSixRequestsBrought) {
    setBalance(12500);
    auto model = openDashboard();
    for (const char* path : {"/api/auth/me", "/api/billing/balance", "/api/inbound/addresses", "/api/domains",
                             "/api/outbound/emails", "/api/compliance/audit-export"})
        EXPECT_EQ(count(path), 1) << path;
    EXPECT_EQ(model->greeting(), "Good to see you, Amina");
    EXPECT_EQ(model->balanceText(), "12500 TZS");
    const json audit = standin->get("/api/compliance/audit-export", token).json["data"];
    EXPECT_EQ(model->receivedMessagesText(), std::to_string(audit["message_count"].get<long long>()));
    EXPECT_EQ(model->receivingAddressesText(), std::to_string(audit["address_count"].get<long long>()));
    const json domains = standin->get("/api/domains", token).json["data"];
    int verified = 0;
    for (const auto& d : domains) verified += d["status"] == "verified";
    EXPECT_EQ(model->sendingDomainsText(), std::to_string(domains.size()));
    EXPECT_EQ(model->verifiedDomainsNote(), std::to_string(verified) + " verified");
    const json sent = standin->get("/api/outbound/emails?page=1&per_page=5", token).json["data"];
    ASSERT_EQ(model->recent().size(), std::min<size_t>(5, sent.size()));
    for (size_t i = 0; i < model->recent().size(); ++i) EXPECT_EQ(model->recent()[i].id, sent[i]["id"]);
    std::string to = "To ";
    for (size_t i = 0; i < sent[0]["to_addresses"].size(); ++i)
        to += (i ? ", " : "") + sent[0]["to_addresses"][i].get<std::string>();
    EXPECT_EQ(DashboardModel::toLine(model->recent()[0]), to);
    EXPECT_TRUE(model->notice().empty());
    ASSERT_TRUE(model->snapshotLine().has_value());
    EXPECT_EQ(model->snapshotLine()->rfind("Account activity snapshot updated ", 0), 0u);
}

TEST_F(DashboardModelTest, FailedSectionsKeepTheirFirstValuesAndAreCounted) {
    for (const char* path : {"/api/compliance/audit-export", "/api/billing/balance", "/api/auth/me"})
        standin->addFault({{"path_prefix", path}, {"status", 500}});
    auto model = openDashboard();
    EXPECT_EQ(model->notice(), "3 dashboard sections could not load. Check the linked pages for current data.");
    EXPECT_EQ(model->greeting(), "Good to see you");
    EXPECT_EQ(model->receivedMessagesText(), "—");
    EXPECT_EQ(model->balanceText(), "0 TZS");
    const json addresses = standin->get("/api/inbound/addresses", token).json["data"];
    EXPECT_EQ(model->receivingAddressesText(), std::to_string(addresses.size())) << "counted from the list instead";
    EXPECT_FALSE(model->snapshotLine().has_value());

    standin->addFault({{"path_prefix", "/api/outbound/emails"}, {"status", 503}});
    auto second = openDashboard();
    EXPECT_EQ(second->notice(), "1 dashboard section could not load. Check the linked pages for current data.");
    EXPECT_TRUE(second->recent().empty());
}

TEST_F(DashboardModelTest, WithoutATokenNothingIsAsked) {
    client->store.remove("quillhaven_token");
    auto model = openDashboard();
    runFor(50);
    EXPECT_EQ(count("/api/"), 0);
    EXPECT_EQ(model->greeting(), "Good to see you");
    EXPECT_EQ(model->balanceText(), "0 TZS");
}

TEST_F(DashboardModelTest, BothComposeEntriesOpenTheInbox) {
    auto model = openDashboard();
    int composeEntries = 0;
    for (const auto& action : DashboardModel::quickActions())
        if (std::string(action.label) == "Compose email" || std::string(action.label) == "Open inbox") {
            EXPECT_EQ(action.route, routes::kMail);
            ++composeEntries;
        }
    EXPECT_EQ(composeEntries, 2);
    model->open(routes::kMail);
    EXPECT_EQ(client->router.current().path, "/apps/mail");
}

TEST(DashboardTextTest, GreetingNoticeAndFirstWord) {
    EXPECT_EQ(DashboardModel::firstWord("Amina Mwakyusa"), "Amina");
    EXPECT_EQ(DashboardModel::firstWord("  Neema "), "Neema");
    EXPECT_EQ(DashboardModel::firstWord("   "), "");
    EXPECT_EQ(DashboardModel::noticeFor(0), "");
    EXPECT_EQ(DashboardModel::noticeFor(1), "1 dashboard section could not load. Check the linked pages for current data.");
    EXPECT_EQ(DashboardModel::noticeFor(6), "6 dashboard sections could not load. Check the linked pages for current data.");
}

}  // namespace
