#include "ui/domains/domains_model.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "domains_fixture.hpp"
#include "run_loop.hpp"

using namespace quillhaven;
using test::DomainsClient;
using test::domainsStandin;
using test::requestCount;
using test::runUntil;

namespace {

using DomainsModelTest = test::DomainsTest;

// Has to run before a test reads cards or addresses. A failed ASSERT leaves only this helper, so
// the calling test carries on.
void loadModel(DomainsModel& model) {
    model.load();
    ASSERT_TRUE(runUntil([&] { return model.loaded() && !model.loading(); }));
}

// Gives a copy of the card as it is now, so it must be asked for again after a reload. It searches
// the cards the model currently shows, which means a filtered-out domain is not found.
std::optional<DomainCard> cardNamed(const DomainsModel& model, const std::string& name) {
    for (auto& c : model.cards())
        if (c.key == name) return c;
    return std::nullopt;
}

// Goes through the dialog's own steps: open, type, add. It waits for the action only; a reload or
// DNS lookups may still be running when it returns.
void addDomain(DomainsModel& model, const std::string& typed) {
    model.openAddDialog();
    model.setField(typed);
    model.add();
    ASSERT_TRUE(runUntil([&] { return !model.busy(); }));
}

TEST_F(DomainsModelTest, AddedDomainIsVerifiedOnceItsRecordsArePublishedInDns) {
    DomainsClient client("/apps/domains");
    DomainsModel model(client.context, test::dns().server());
    loadModel(model);
    const std::string name = test::freshDomain("kahawa");

    // Typed with capitals, spaces and a closing dot: sent normalised.
    std::string typed = name;
    // The cast matters because toupper() is undefined for negative char values.
    typed[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(typed[0])));
    addDomain(model, "  " + typed + ".  ");
    EXPECT_FALSE(model.dialogOpen());
    EXPECT_EQ(model.errorText(), "");
    // requestCount() compares the whole path, apart from one closing slash, so requests to a path
    // below /api/domains are not counted here.
    EXPECT_EQ(requestCount("POST", "/api/domains"), 1);
    EXPECT_EQ(requestCount("POST", "/api/inbound/domains"), 1);
    EXPECT_EQ(requestCount("POST", "/api/workspaces"), 1);

    auto card = cardNamed(model, name);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->sidesText(), "Sending and receiving");
    ASSERT_EQ(card->sendingRecords.size(), 4u);  // DKIM, SPF, DMARC, CNAME
    ASSERT_EQ(card->receivingRecords.size(), 3u) << "TXT, MX and A, the TXT once although it comes two ways";

    // Opening the card asks DNS about each record: nothing is published yet.
    model.setOpen(name, true);
    // Lookups have a busy state of their own, apart from the model's, and published() is only
    // worth reading once they have ended.
    ASSERT_TRUE(runUntil([&] { return !model.lookups().busy(); }));
    EXPECT_EQ(model.published(*card, card->sendingRecords[0]), domains::Published::NotFound);

    // A check before publishing fails with the service's own words; the card stays pending.
    model.checkSending(card->sending->id);
    ASSERT_TRUE(runUntil([&] { return !model.busy(); }));
    EXPECT_NE(model.errorText().find("DNS records are not published yet"), std::string::npos) << model.errorText();
    ASSERT_TRUE(runUntil([&] { return !model.lookups().busy(); })) << "the refusal looks the records up again";

    // Publishes exactly what the card offers, so the checks below also prove that those records
    // are the ones the service wants.
    test::publishRecords(name, card->sendingRecords);
    test::publishRecords(name, card->receivingRecords);
    model.checkSending(card->sending->id);
    ASSERT_TRUE(runUntil([&] { return !model.busy(); }));
    EXPECT_EQ(model.errorText(), "");
    model.checkReceiving(card->receiving->id);
    // Waits for the lookups as well, because the published states are read further down.
    ASSERT_TRUE(runUntil([&] { return !model.busy() && !model.lookups().busy(); }));
    EXPECT_EQ(model.errorText(), "");

    // The earlier copy still holds the state from before the checks.
    card = cardNamed(model, name);
    ASSERT_TRUE(card);
    EXPECT_TRUE(card->sendingReady());
    EXPECT_TRUE(card->receivingReady());
    EXPECT_TRUE(model.isOpen(name)) << "the reload keeps the card open";
    for (const auto& r : card->receivingRecords) EXPECT_EQ(model.published(*card, r), domains::Published::Found) << r.value;

    // Both sides ready: the attention filter hides it and the count says so.
    model.setSearch(name.substr(0, name.size() - 5));
    // A domain with both sides appears in both lists but counts once, hence the set. The total is
    // worked out because the demo account and other tests have domains too.
    std::set<std::string> names;
    for (const auto& d : model.sendingDomains()) names.insert(normaliseDomain(d.domain));
    for (const auto& d : model.receivingDomains()) names.insert(normaliseDomain(d.domain));
    EXPECT_EQ(model.countText(), "(1 of " + std::to_string(names.size()) + ")");
    // The search is still in force, so its single match drops out and the empty text speaks of
    // filters.
    model.toggleAttention();
    EXPECT_EQ(model.attentionLabel(), "Showing attention needed");
    EXPECT_FALSE(cardNamed(model, name));
    EXPECT_EQ(model.emptyText(), "No domains match these filters.");
}

TEST_F(DomainsModelTest, AFailedReceivingStepLeavesSendingOnlyAndARetryCreatesOnlyTheRest) {
    DomainsClient client("/apps/domains");
    DomainsModel model(client.context, test::dns().server());
    loadModel(model);
    const std::string name = test::freshDomain("safari");
    // The fault applies to one POST only, so the first attempt fails at the receiving step and the
    // retry gets through.
    domainsStandin().addFault({{"path_prefix", "/api/inbound/domains"},
                               {"method", "POST"},
                               {"count", 1},
                               {"status", 503},
                               {"message", "Receiving is paused for maintenance."}});
    addDomain(model, name);
    EXPECT_TRUE(model.dialogOpen()) << "the dialog stays open with the message";
    EXPECT_EQ(model.errorText(), "Receiving is paused for maintenance.");
    // addDomain() waited for the action, not for the reload that follows the failure, and the card
    // comes from that reload.
    ASSERT_TRUE(runUntil([&] { return !model.loading(); }));
    auto card = cardNamed(model, name);
    ASSERT_TRUE(card) << "the reload shows what did succeed";
    EXPECT_EQ(card->sidesText(), "Sending only");
    // The workspace comes after the receiving side, so a failure there must stop the run before it
    // is requested.
    EXPECT_EQ(requestCount("POST", "/api/workspaces"), 0);

    domainsStandin().resetRequests();
    // No name is set again: the dialog stayed open and still holds the one from the failed
    // attempt.
    model.add();
    ASSERT_TRUE(runUntil([&] { return !model.busy(); }));
    EXPECT_EQ(model.errorText(), "");
    EXPECT_FALSE(model.dialogOpen());
    EXPECT_EQ(requestCount("POST", "/api/domains"), 0) << "the sending side exists";
    EXPECT_EQ(requestCount("POST", "/api/inbound/domains"), 1);
    EXPECT_EQ(requestCount("POST", "/api/workspaces"), 1);
    EXPECT_EQ(cardNamed(model, name)->sidesText(), "Sending and receiving");

    // The same name again: everything exists, nothing is sent.
    domainsStandin().resetRequests();
    // The dialog is opened afresh this time, so the model has to find from its loaded lists that
    // all three parts exist.
    addDomain(model, name);
    EXPECT_EQ(requestCount("POST", "/api/domains") + requestCount("POST", "/api/inbound/domains") +
                  requestCount("POST", "/api/workspaces"),
              0);
}

TEST_F(DomainsModelTest, BadNamesAndGuardsSendNothing) {
    DomainsClient client("/apps/domains");
    DomainsModel model(client.context, test::dns().server());
    loadModel(model);
    // Loading sends requests of its own, so the log is emptied after it and the zero below covers
    // only the refused names.
    domainsStandin().resetRequests();
    // Each name breaks one rule: a space, an empty label, a leading hyphen, and a label of 64
    // characters where 63 is the limit.
    for (const std::string& typed : std::vector<std::string>{"kilima coffee.tz", "kahawa..tz", "-kahawa.tz", std::string(64, 'a') + ".tz"}) {
        SCOPED_TRACE(typed);
        model.openAddDialog();
        model.setField(typed);
        model.add();
        EXPECT_EQ(model.errorText(), "Enter a valid domain name, such as example.co.tz.");
    }
    EXPECT_EQ(domainsStandin().requests("/api/")["count"], 0);
    model.closeAddDialog();

    // The demo's verified domain still has its receiving addresses (four or more).
    std::int64_t kilima = 0;
    for (const auto& d : model.receivingDomains())
        if (d.domain == "kilimacoffee.co.tz") kilima = d.id;
    // Counted from the loaded addresses by domain id, so the expected sentence follows the data
    // instead of a fixed number.
    const auto count = std::count_if(model.addresses().begin(), model.addresses().end(),
                                     [&](const InboundAddress& a) { return a.domain_id == kilima; });
    ASSERT_GE(count, 4);
    // Only works out what the dialog should say and sends nothing, as the count below confirms. A
    // filled guard names what has to be removed first.
    const auto step = model.deleteStep("kilimacoffee.co.tz");
    ASSERT_TRUE(step);
    EXPECT_EQ(step->guard, "Remove " + std::to_string(count) +
                               " receiving addresses from Mailboxes before deleting kilimacoffee.co.tz.");
    EXPECT_EQ(domainsStandin().requests("/api/")["count"], 0);
    // One address takes the singular in the sentence.
    const auto single = model.deleteStep("safarilogistics.co.tz");
    EXPECT_EQ(single->guard, "Remove 1 receiving address from Mailboxes before deleting safarilogistics.co.tz.");
}

TEST_F(DomainsModelTest, DeletingRemovesBothSidesButKeepsTheWorkspace) {
    DomainsClient client("/apps/domains");
    DomainsModel model(client.context, test::dns().server());
    loadModel(model);
    const std::string name = test::freshDomain("mbeya");
    addDomain(model, name);
    const auto step = model.deleteStep(name);
    ASSERT_TRUE(step);
    // An empty guard means nothing stands in the way, so the question is what the person sees.
    EXPECT_EQ(step->guard, "");
    EXPECT_EQ(step->question, "Delete " + name + " sending and receiving configuration? This cannot be undone.");
    domainsStandin().resetRequests();
    model.deleteDomain(name);
    ASSERT_TRUE(runUntil([&] { return !model.busy(); }));
    EXPECT_EQ(model.errorText(), "");
    EXPECT_FALSE(cardNamed(model, name));
    const auto log = domainsStandin().requests("/api/")["requests"];
    std::vector<std::string> deletes;
    for (const auto& r : log)
        if (r["method"] == "DELETE") deletes.push_back(r["path"]);
    // Exactly two, one for each side; a third would mean the workspace had been deleted as well.
    ASSERT_EQ(deletes.size(), 2u);
    // rfind() from position 0 can match only at the start, so this tests for a prefix. The id
    // after it is not known here.
    EXPECT_EQ(deletes[0].rfind("/api/inbound/domains/", 0), 0u) << "the receiving side goes first";
    // Looks in the model's own list after the delete, so the workspace must still be known to the
    // screen as well as spared by the requests.
    const bool workspaceKept = std::any_of(model.workspaces().begin(), model.workspaces().end(),
                                           [&](const Workspace& w) { return w.domain == name; });
    EXPECT_TRUE(workspaceKept);
}

TEST_F(DomainsModelTest, WithoutASessionTheScreenGoesToSignIn) {
    DomainsClient client("/apps/domains", false);
    DomainsModel model(client.context, test::dns().server());
    model.load();
    ASSERT_TRUE(runUntil([&] { return client.router.current().path == "/pages/auth/login"; }));
    // The client never signed in and set-up emptied the log, so any request here would come from
    // load() going ahead without a session.
    EXPECT_EQ(domainsStandin().requests("/api/")["count"], 0);
}

}  // namespace
