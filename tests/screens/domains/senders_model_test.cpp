#include "ui/domains/senders_model.hpp"

#include <gtest/gtest.h>

#include <string>

#include "domains_fixture.hpp"
#include "run_loop.hpp"

using namespace quillhaven;
using test::DomainsClient;
using test::domainsStandin;
using test::requestCount;
using test::runUntil;

namespace {

using SendersModelTest = test::DomainsTest;

TEST_F(SendersModelTest, IdentitiesAreAddedOnVerifiedDomainsAndRemoved) {
    DomainsClient client("/apps/senders");
    SendersModel model(client.context);
    model.load();
    ASSERT_TRUE(runUntil([&] { return model.loaded(); }));
    ASSERT_FALSE(model.verifiedDomains().empty());
    for (const auto& d : model.verifiedDomains()) EXPECT_TRUE(d.isVerified());
    ASSERT_TRUE(model.selectedDomain());
    // Identities of unverified domains are listed all the same.
    bool bookings = false;
    for (const auto& s : model.senders()) bookings = bookings || s.local_part == "bookings";
    EXPECT_TRUE(bookings);

    domainsStandin().resetRequests();
    for (const char* refused : {"hello there", "hello@kilima"}) {
        model.setAddressName(refused);
        EXPECT_TRUE(model.canAdd());
        EXPECT_FALSE(model.add()) << refused;
    }
    EXPECT_EQ(domainsStandin().requests("/api/")["count"], 0);

    model.setAddressName("Mauzo.Team");
    ASSERT_TRUE(model.add());
    ASSERT_TRUE(runUntil([&] { return !model.busy(); }));
    EXPECT_EQ(model.errorText(), "");
    EXPECT_EQ(model.successText(), "Sender address created.");
    EXPECT_EQ(model.addressName(), "");
    const Sender* created = nullptr;
    for (const auto& s : model.senders())
        if (s.local_part == "Mauzo.Team") created = &s;
    ASSERT_TRUE(created) << "sent as typed, case kept";
    EXPECT_EQ(model.deleteQuestion(*created), "Delete Mauzo.Team@" + created->domain + "?");

    // The same name again is refused by the service; its message is shown.
    model.setAddressName("mauzo.team");
    ASSERT_TRUE(model.add());
    ASSERT_TRUE(runUntil([&] { return !model.busy(); }));
    EXPECT_NE(model.errorText().find("already exists"), std::string::npos) << model.errorText();

    // A removal after that failure leaves the error in place beside the success.
    const std::string id = created->id;
    model.remove(id);
    ASSERT_TRUE(runUntil([&] { return !model.busy(); }));
    EXPECT_EQ(model.successText(), "Sender address deleted.");
    EXPECT_NE(model.errorText(), "");
    for (const auto& s : model.senders()) EXPECT_NE(s.id, id);
}

}  // namespace
