#include "ui/domains/mailboxes_model.hpp"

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

using MailboxesModelTest = test::DomainsTest;

void loadModel(MailboxesModel& model) {
    model.load();
    ASSERT_TRUE(runUntil([&] { return model.loaded() && !model.loading(); }));
}

const WorkspaceMailbox* mailboxNamed(const MailboxesModel& model, const std::string& local) {
    for (const auto& m : model.mailboxes())
        if (m.local_part == local && m.domain == "kilimacoffee.co.tz") return &m;
    return nullptr;
}

void create(MailboxesModel& model, const std::string& name, const std::string& label = {}) {
    model.setAddressName(name);
    model.setLabel(label);
    model.create();
    ASSERT_TRUE(runUntil([&] { return !model.busy(); }));
}

TEST_F(MailboxesModelTest, LoadsTheWorkspacesMailboxesAndWhichOnesReceive) {
    DomainsClient client("/apps/mailboxes");
    MailboxesModel model(client.context);
    loadModel(model);
    ASSERT_GE(model.workspaces().size(), 2u);
    EXPECT_EQ(model.workspaces()[*model.selectedWorkspace() == model.workspaces()[0].id ? 0 : 1].domain,
              "kilimacoffee.co.tz");
    EXPECT_EQ(model.hint(), MailboxesModel::Hint::DnsVerified);
    const WorkspaceMailbox* sales = mailboxNamed(model, "sales");
    ASSERT_TRUE(sales);
    EXPECT_EQ(model.rowStatus(*sales), "Receiving enabled · Sales");
    // An address on the service's own domain pairs with no mailbox.
    for (const auto& m : model.mailboxes()) EXPECT_NE(m.local_part, "amina");

    // The other workspace's receiving DNS is not verified.
    for (const auto& w : model.workspaces())
        if (w.domain == "safarilogistics.co.tz") model.selectWorkspace(w.id);
    EXPECT_EQ(model.hint(), MailboxesModel::Hint::DnsNotVerified);
    model.setAddressName("desk");
    domainsStandin().resetRequests();
    model.create();
    EXPECT_EQ(model.errorText(), "Verify receiving DNS for this domain before adding an inbox.");
    EXPECT_EQ(domainsStandin().requests("/api/")["count"], 0);
}

TEST_F(MailboxesModelTest, TheAddressNameKeepsOnlyLowerCaseLettersDigitsAndHyphens) {
    DomainsClient client("/apps/mailboxes");
    MailboxesModel model(client.context);
    const struct {
        const char* typed;
        const char* kept;
    } cases[] = {{"Sales_Team 2", "salesteam2"}, {"-ok-", "-ok-"}, {"Habari@Duka", "habariduka"}, {"ñandú", "and"}};
    for (const auto& c : cases) {
        model.setAddressName(c.typed);
        EXPECT_EQ(model.addressName(), c.kept) << c.typed;
    }
    model.setAddressName("");
    EXPECT_FALSE(model.canCreate());
}

TEST_F(MailboxesModelTest, CreatingMakesOnlyWhatIsMissing) {
    DomainsClient client("/apps/mailboxes");
    MailboxesModel model(client.context);
    loadModel(model);

    // "hello" has a mailbox but no receiving address yet.
    const WorkspaceMailbox* hello = mailboxNamed(model, "hello");
    ASSERT_TRUE(hello);
    EXPECT_EQ(model.rowStatus(*hello), "Receiving address needs setup");
    domainsStandin().resetRequests();
    create(model, "Hello", "  Front desk ");
    EXPECT_EQ(model.errorText(), "");
    EXPECT_EQ(requestCount("POST", "/api/inbound/addresses"), 1);
    EXPECT_EQ(domainsStandin().requests("/api/")["count"], 1) << "only the address was created";
    EXPECT_EQ(model.rowStatus(*mailboxNamed(model, "hello")), "Receiving enabled · Front desk");
    EXPECT_EQ(model.addressName(), "");
    EXPECT_EQ(model.label(), "");

    // Both exist now: nothing is sent and the fields clear.
    domainsStandin().resetRequests();
    create(model, "hello");
    EXPECT_EQ(domainsStandin().requests("/api/")["count"], 0);

    // A new name whose address step fails: the mailbox stays, the message says what to do, and a
    // second try creates only the address.
    domainsStandin().addFault({{"path_prefix", "/api/inbound/addresses"}, {"method", "POST"}, {"count", 1},
                               {"status", 403}, {"message", "Receiving is paused"}});
    create(model, "events");
    EXPECT_EQ(model.errorText(),
              "The mailbox exists, but its receiving address could not be created: Receiving is paused. Verify your "
              "account and receiving DNS, then try Add mailbox again.");
    ASSERT_TRUE(mailboxNamed(model, "events"));
    EXPECT_EQ(model.rowStatus(*mailboxNamed(model, "events")), "Receiving address needs setup");
    domainsStandin().resetRequests();
    create(model, "events");
    EXPECT_EQ(model.errorText(), "");
    EXPECT_EQ(requestCount("POST", "/api/inbound/addresses"), 1);
    EXPECT_EQ(domainsStandin().requests("/api/")["count"], 1);

    // Removing the address keeps the mailbox row.
    const InboundAddress* paired = model.pairedAddress(*mailboxNamed(model, "events"));
    ASSERT_TRUE(paired);
    EXPECT_EQ(model.removeQuestion(*paired), "Remove events? This permanently deletes its received messages.");
    model.removeAddress(paired->id);
    ASSERT_TRUE(runUntil([&] { return !model.removing(); }));
    EXPECT_EQ(model.errorText(), "");
    EXPECT_EQ(model.rowStatus(*mailboxNamed(model, "events")), "Receiving address needs setup");
}

TEST_F(MailboxesModelTest, AnIssuedPasswordIsCheckedAndMustBeChangedAtFirstSignIn) {
    DomainsClient client("/apps/mailboxes");
    MailboxesModel model(client.context);
    loadModel(model);
    std::vector<std::string> dropped;
    model.signalPasswordDropped().connect([&](const std::string& p) { dropped.push_back(p); });
    const std::string id = mailboxNamed(model, "support")->id;
    EXPECT_EQ(model.resetQuestion(*mailboxNamed(model, "support")),
              "Issue a new password for support@kilimacoffee.co.tz? The current mailbox password will stop working.");

    model.issuePassword(id);
    ASSERT_TRUE(runUntil([&] { return !model.busy(); }));
    ASSERT_TRUE(model.issuedPassword(id));
    EXPECT_EQ(model.successText(), "A new mailbox password was issued. Copy and store it securely.");
    const std::string issued = *model.issuedPassword(id);

    model.verifySignIn(id);
    ASSERT_TRUE(runUntil([&] { return !model.busy(); }));
    EXPECT_TRUE(model.forcedChange(id));
    EXPECT_EQ(model.successText(), "") << "a forced change shows no success text";

    model.setTypedPassword(id, "elevenchars");
    EXPECT_FALSE(model.canChangePassword(id));
    model.setTypedPassword(id, "twelve-chars");
    EXPECT_TRUE(model.canChangePassword(id));
    model.changePassword(id);
    ASSERT_TRUE(runUntil([&] { return !model.busy(); }));
    EXPECT_EQ(model.successText(), "Mailbox password changed successfully.");
    EXPECT_FALSE(model.issuedPassword(id)) << "the panel closes";
    EXPECT_EQ(dropped, std::vector<std::string>{issued}) << "the view may take it off the clipboard";

    // The mailbox signs in with the new password, without a change.
    const auto check = domainsStandin().post("/api/workspaces/login",
                                             {{"address", "support@kilimacoffee.co.tz"}, {"password", "twelve-chars"}});
    EXPECT_EQ(check.json["data"]["forced_change"], false);
}

TEST_F(MailboxesModelTest, ARefusedMailboxSignInIsAnOrdinaryFailure) {
    DomainsClient client("/apps/mailboxes");
    MailboxesModel model(client.context);
    loadModel(model);
    const std::string id = mailboxNamed(model, "orders")->id;
    model.issuePassword(id);
    ASSERT_TRUE(runUntil([&] { return !model.busy(); }));
    // Someone else issues a newer password: the one held here stops working.
    domainsStandin().post("/api/workspaces/1/mailboxes/password", {{"address", "orders@kilimacoffee.co.tz"}},
                          test::demoToken());
    model.verifySignIn(id);
    ASSERT_TRUE(runUntil([&] { return !model.busy(); }));
    EXPECT_EQ(model.errorText(), "The mailbox address or password is not correct.");
    EXPECT_TRUE(model.issuedPassword(id)) << "the panel stays open";
    EXPECT_EQ(client.router.current().path, "/apps/mailboxes") << "the user's own sign-in is unaffected";
    model.dismissPassword(id);
    EXPECT_FALSE(model.issuedPassword(id));
    EXPECT_FALSE(model.forcedChange(id));
}

}  // namespace
