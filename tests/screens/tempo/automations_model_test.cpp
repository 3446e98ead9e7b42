#include "ui/automations/automations_model.hpp"

#include <gtest/gtest.h>

#include <string>

#include "run_loop.hpp"
#include "tempo_fixture.hpp"

using namespace quillhaven;
using namespace quillhaven::test;

namespace {

TempoStandin& standin() {
    static TempoStandin process(300);
    return process;
}

void openModel(AutomationsModel& model) {
    model.open();
    // Waits for the configuration as well as the addresses, because callers dereference config()
    // straight afterwards.
    ASSERT_TRUE(runUntil([&] { return model.loaded() && model.config().has_value() && !model.busy(); }));
}

// Returns an empty string when no address has that local part.
std::string idOf(const AutomationsModel& model, const std::string& localPart) {
    for (const auto& a : model.addresses())
        if (a.local_part == localPart) return std::to_string(a.id);
    return {};
}

void select(AutomationsModel& model, const std::string& localPart) {
    model.selectAddress(idOf(model, localPart));
    // Idle means the load has ended, well or badly, so this helper also serves the failed-load
    // test; callers check errorText() themselves.
    ASSERT_TRUE(runUntil([&] { return !model.busy(); }));
}

nlohmann::json stored(const std::string& addressId) {
    return standin().process.get("/api/agent/configs/" + addressId, standin().session.token).json["data"];
}

TEST(AutomationsModel, OpensOnTheFirstAddressWithOnlyVerifiedDomainsOffered) {
    TempoClient client(standin(), "/apps/automations");
    AutomationsModel model(client.context);
    openModel(model);
    ASSERT_FALSE(model.addresses().empty());
    // Addresses carry numeric ids while the selection is text, hence the conversion.
    EXPECT_EQ(model.selectedAddress(), std::to_string(model.addresses().front().id));
    ASSERT_EQ(model.domains().size(), 1u);
    EXPECT_EQ(model.domains()[0].domain, "kilimacoffee.co.tz");  // safarilogistics.co.tz is pending
    // The seeded sales address drafts replies for review.
    EXPECT_EQ(model.config()->mode, "draft");
    EXPECT_FALSE(model.showsSelectHint());
    // The personal address has no label: pickers show its local part.
    bool personal = false;
    for (const auto& a : model.addresses()) personal = personal || (a.label.empty() && pickerLabel(a) == "amina");
    EXPECT_TRUE(personal);
}

TEST(AutomationsModel, TheModeDecidesEnabledAndTheDefaultSenderSavesAsNoDomain) {
    TempoClient client(standin(), "/apps/automations");
    AutomationsModel model(client.context);
    openModel(model);
    select(model, "support");
    const std::string support = idOf(model, "support");

    // The setters change the model's copy; the service learns of it at save().
    model.setMode("draft");
    model.setDomain(model.domains()[0].id);
    model.setReplyAddress("support@kilimacoffee.co.tz");
    model.setPersona("  Jibu kwa upole na kwa ufupi.  ");
    model.save();
    // Checked before the loop runs: saving is blocked from the moment a save starts, which
    // prevents a second one alongside it.
    EXPECT_FALSE(model.canSave());
    ASSERT_TRUE(runUntil([&] { return !model.busy(); }));
    EXPECT_EQ(model.successText(), "Automation settings saved.");
    nlohmann::json saved = stored(support);
    // Nothing sets enabled directly. It follows from the mode: "draft" stores true, and "off"
    // further down stores false.
    EXPECT_EQ(saved["enabled"], true);
    EXPECT_EQ(saved["reply_from_domain_id"], model.domains()[0].id);
    EXPECT_EQ(saved["persona"], "  Jibu kwa upole na kwa ufupi.  ");

    model.setMode("off");
    model.setDomain(std::nullopt);
    // No domain means the key is left out of the request, not sent as a value; the service then
    // reports it as null.
    EXPECT_FALSE(model.config()->toJson().contains("reply_from_domain_id"));
    model.save();
    ASSERT_TRUE(runUntil([&] { return !model.busy(); }));
    saved = stored(support);
    EXPECT_EQ(saved["enabled"], false);
    EXPECT_TRUE(saved["reply_from_domain_id"].is_null());

    // A refused save keeps what was typed.
    model.setReplyAddress("not an address");
    model.save();
    ASSERT_TRUE(runUntil([&] { return !model.busy(); }));
    EXPECT_EQ(model.errorText(), "The reply identity must be an email address.");
    // The message from the earlier successful save must not linger beside the error.
    EXPECT_EQ(model.successText(), "");
    EXPECT_EQ(model.config()->reply_from_address, "not an address");
}

TEST(AutomationsModel, TrialDraftsNeedTextSendItUntrimmedAndGoWithTheAddress) {
    TempoClient client(standin(), "/apps/automations");
    AutomationsModel model(client.context);
    openModel(model);
    select(model, "orders");
    // Spaces alone do not count as a subject. Once there is real text, its surrounding spaces are
    // kept as typed.
    model.setTrialSubject("   ");
    model.setTrialText("Habari, naomba bei ya kahawa.");
    EXPECT_FALSE(model.canGenerate());
    model.setTrialSubject(" Bei ya kahawa ");
    EXPECT_TRUE(model.canGenerate());
    model.generate();
    EXPECT_FALSE(model.canGenerate());
    ASSERT_TRUE(runUntil([&] { return !model.busy(); }));
    EXPECT_EQ(model.successText(), "Reply draft generated.");
    // rfind with position 0 can match at the very start alone, so this is a prefix test.
    EXPECT_EQ(model.draft().rfind("Habari,", 0), 0u) << model.draft();
    EXPECT_NE(model.draft().find("“Bei ya kahawa”"), std::string::npos);
    EXPECT_NE(model.draft().find("Online orders"), std::string::npos);

    select(model, "sales");
    EXPECT_EQ(model.draft(), "");
    // Changing address drops the draft, which was written for the old one, but keeps the trial
    // message, so generate() below can run without typing it again.
    EXPECT_EQ(model.trialSubject(), " Bei ya kahawa ");

    // Restricting the fault to POST hits draft generation and spares configuration loads, which
    // use GET under the same prefix.
    standin().process.addFault(
        {{"path_prefix", "/api/agent/configs/"}, {"method", "POST"}, {"status", 500}, {"message", ""}});
    model.generate();
    ASSERT_TRUE(runUntil([&] { return !model.busy(); }));
    EXPECT_FALSE(model.errorText().empty());
    EXPECT_EQ(model.draft(), "");
    // The process is shared, so the fault has to be lifted before the next test.
    standin().process.resetFaults();
}

TEST(AutomationsModel, AFailedConfigurationLoadSaysSo) {
    TempoClient client(standin(), "/apps/automations");
    AutomationsModel model(client.context);
    openModel(model);
    // Armed after the model has opened, so the first configuration loads normally and the failure
    // meets the next selection.
    standin().process.addFault({{"path_prefix", "/api/agent/configs/"},
                                {"method", "GET"},
                                {"status", 503},
                                {"message", "Agent settings are unavailable right now."}});
    select(model, "billing");
    EXPECT_EQ(model.errorText(), "Agent settings are unavailable right now.");
    standin().process.resetFaults();
}

TEST(AutomationsModel, WithoutATokenNothingIsAsked) {
    TempoClient client(standin(), "/apps/automations", false);
    AutomationsModel model(client.context);
    // Earlier tests have filled the shared log, so it is emptied before counting.
    standin().process.resetRequests();
    model.open();
    // There is no event to wait for when nothing should happen, so the loop runs for a fixed time
    // to let a stray request show up.
    runFor(300);
    EXPECT_EQ(standin().process.requests("/api/")["count"], 0);
    EXPECT_TRUE(model.addresses().empty());
    EXPECT_TRUE(model.showsSelectHint());
    EXPECT_FALSE(model.canGenerate());
}

}  // namespace
