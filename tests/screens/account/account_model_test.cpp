#include "ui/account/account_model.hpp"

#include <gtest/gtest.h>
#include <glib/gstdio.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "account_fixture.hpp"
#include "ui/account/audit_file.hpp"
#include "ui/core/preferences.hpp"

using namespace quillhaven;
using nlohmann::json;
using test::runFor;
using test::runUntil;

namespace {

class AccountModelTest : public test::AccountScreenTest {
protected:
    // Waits for both values so that no test starts on a half-loaded account. EXPECT is used
    // because ASSERT cannot return from a function with a result; after a timeout the test goes on
    // with the model as it is.
    std::unique_ptr<AccountModel> openAccount() {
        auto model = std::make_unique<AccountModel>(client->context);
        model->start();
        EXPECT_TRUE(runUntil([&] { return model->user().has_value() && model->updatedLine().has_value(); }));
        return model;
    }
    // Watches both flags, so it serves the account actions and the privacy ones alike. A timeout
    // ends only this helper, and the calling test carries on with the failure recorded.
    void finish(AccountModel& model) {
        ASSERT_TRUE(runUntil([&] { return !model.busy() && !model.privacyBusy(); }));
    }
};

// Returns an empty string when the file cannot be opened, so a missing file shows up as a failed
// comparison or parse.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(AccountModelTest, OpensWithTheAccountAndAnUnverifiedPhoneShowsTheCodeForm) {
    auto model = openAccount();
    EXPECT_EQ(model->name(), "Amina Mwakyusa");
    EXPECT_EQ(model->company(), "Kilima Coffee Traders");
    EXPECT_EQ(model->emailDescription(), "demo@quillhaven.co.tz · Verified");
    EXPECT_FALSE(model->showResendEmail());
    EXPECT_EQ(model->phoneDescription(),
              "Add a phone number and verify the one-time code to enable mobile money top-ups.");
    EXPECT_EQ(model->phoneButtonLabel(), "Update phone");
    EXPECT_TRUE(model->showCodeForm());
    EXPECT_EQ(model->retentionDays(), "90");
    EXPECT_EQ(model->preset(), "supabase");
}

TEST_F(AccountModelTest, CodesAreCountedWithoutSpacesAndAtMostSixCharacters) {
    auto model = openAccount();
    struct Case {
        const char* typed;
        const char* kept;
        bool enabled;
    };
    // Spaces go before the cut to six: "123 456" has seven characters and still gives 123456,
    // where cutting first would leave 12345. " 12 34 5" has eight characters but only five digits,
    // so it stays disabled.
    const Case cases[] = {
        {"12345", "12345", false}, {"123456", "123456", true}, {"1234567", "123456", true},
        {"123 456", "123456", true}, {" 12 34 5", "12345", false}, {"", "", false},
    };
    for (const auto& c : cases) {
        model->setCode(c.typed);
        EXPECT_EQ(model->code(), c.kept) << c.typed;
        EXPECT_EQ(model->canVerifyPhone(), c.enabled) << c.typed;
    }
}

TEST_F(AccountModelTest, VerifyingThePhoneWithTheTextedCodeRefetchesTheAccount) {
    auto model = openAccount();
    model->setPhone("+255 712 345 678");
    model->sendPhone();
    finish(*model);
    EXPECT_EQ(model->successText(), "Verification code sent to your phone.");
    EXPECT_EQ(model->phone(), "+255712345678") << "refilled from the service";

    // Picks a code that is sure to be wrong: 000000, unless that is the one just texted, then
    // 111111.
    model->setCode("000000" == latestCode() ? "111111" : "000000");
    model->verifyPhone();
    finish(*model);
    EXPECT_EQ(model->errorText(), "That code is not correct. Check the text message and try again.");
    EXPECT_FALSE(model->code().empty()) << "a wrong code stays in the field";

    const std::string code = latestCode();
    // Typed in two groups, as 123 456 for 123456, to check that the space is dropped on the way to
    // the service.
    model->setCode(code.substr(0, 3) + " " + code.substr(3));
    model->verifyPhone();
    finish(*model);
    EXPECT_EQ(model->successText(), "Phone verified.");
    EXPECT_TRUE(model->code().empty());
    EXPECT_FALSE(model->showCodeForm());
    EXPECT_EQ(model->phoneDescription(), "+255712345678 · Verified");
}

TEST_F(AccountModelTest, ChangingTheEmailLeavesItPendingWithAResendButton) {
    auto model = openAccount();
    model->setEmail("not-an-address");
    // A malformed address is stopped in the model, before any request.
    EXPECT_FALSE(model->canSaveEmail());
    model->setEmail("amina@kilimacoffee.co.tz");
    model->saveEmail();
    finish(*model);
    EXPECT_EQ(model->successText(), "Verification email sent.");
    EXPECT_EQ(model->emailDescription(), "amina@kilimacoffee.co.tz · Verification pending");
    EXPECT_TRUE(model->showResendEmail());
    model->resendEmail();
    finish(*model);
    EXPECT_EQ(model->successText(), "Verification email sent again.");
}

TEST_F(AccountModelTest, SavingTheProfileNeedsANameAndKeepsTypedFieldsOnFailure) {
    auto model = openAccount();
    // Spaces alone count as no name.
    model->setName("   ");
    EXPECT_FALSE(model->canSaveProfile());
    model->setName("Amina J. Mwakyusa");
    model->setCompany("Kilima Coffee");
    model->saveProfile();
    // Read before the loop turns, so saveProfile() has to set the busy label at once and not when
    // the reply comes.
    EXPECT_EQ(model->saveProfileLabel(), "Saving…");
    finish(*model);
    EXPECT_EQ(model->successText(), "Profile saved.");
    EXPECT_EQ(me()["company_name"], "Kilima Coffee");

    // The fault carries an empty message, so the error text checked below cannot come from the
    // service's wording.
    standin->addFault({{"path_prefix", "/api/auth/me"}, {"method", "PATCH"}, {"status", 500}, {"message", ""}});
    model->setName("Amina");
    model->saveProfile();
    finish(*model);
    EXPECT_FALSE(model->errorText().empty());
    // The service still holds "Amina J. Mwakyusa"; a refill after the failure would have
    // overwritten the typed name.
    EXPECT_EQ(model->name(), "Amina");
}

TEST_F(AccountModelTest, PrivacyRulesHoldBeforeAnythingIsSentAndEmptyKeysAreLeftOut) {
    auto model = openAccount();
    // Clears what opening the account has already requested, so the count below covers only the
    // refused saves.
    standin->resetRequests();
    // 0 and 3651 fall outside the allowed range; 12.5 and abc are not whole numbers. The rule text
    // is expected straight after the call, with no wait.
    for (const char* days : {"0", "3651", "12.5", "abc"}) {
        model->setRetentionDays(days);
        model->savePrivacy();
        EXPECT_EQ(model->privacyErrorText(), AccountModel::kRetentionRuleText) << days;
    }
    // An empty field disables saving, which is a different answer from the rule text above.
    model->setRetentionDays("");
    EXPECT_FALSE(model->canSavePrivacy());
    EXPECT_EQ(count("/api/compliance/profile"), 0);

    model->setRetentionDays("365");
    model->setPdpcRegistered(true);
    model->savePrivacy();
    finish(*model);
    EXPECT_EQ(model->privacySuccessText(), "Privacy and retention settings saved.");
    const auto profile = standin->get("/api/compliance/profile", token).json["data"];
    EXPECT_EQ(profile["default_retention_days"], 365);
    // The certificate number and date were never filled in, and the service must hold null for
    // them, not empty strings.
    EXPECT_TRUE(profile["pdpc_certificate_number"].is_null());
    EXPECT_TRUE(profile["pdpc_registered_at"].is_null());
}

TEST_F(AccountModelTest, ThePresetCardChangesTheActivePreset) {
    auto model = openAccount();
    model->setPreset("astro-vista");
    EXPECT_EQ(client->preferences.preset(), "astro-vista");
    EXPECT_EQ(model->preset(), "astro-vista");
}

TEST_F(AccountModelTest, TheAuditIsSavedWholeUnderTheUtcDate) {
    auto model = openAccount();
    // 2025-03-01 23:30 UTC, which is already 2 March in Dar es Salaam.
    model->setClock([] { return std::time_t{1740871800}; });
    std::string offered;
    // Connected before the download starts, so the signal cannot be missed. It offers only a name;
    // saveAudit() then writes to the path the test chooses.
    model->signalAuditReady().connect([&](std::string name) { offered = std::move(name); });
    model->downloadAudit();
    ASSERT_TRUE(runUntil([&] { return !offered.empty(); }));
    EXPECT_EQ(offered, "quillhaven-audit-2025-03-01.json");

    const std::string folder = test::temporaryFolder();
    const std::string path = folder + "/" + offered;
    model->saveAudit(path);
    finish(*model);
    EXPECT_EQ(model->privacySuccessText(), "Account audit saved as quillhaven-audit-2025-03-01.json.");
    const json saved = json::parse(readFile(path));
    EXPECT_EQ(saved["account"]["email"], "demo@quillhaven.co.tz");
    // Checked on the raw text, since parsing ignores the indentation.
    EXPECT_NE(readFile(path).find("\n  \"account\": {"), std::string::npos) << "indented by two spaces";
}

TEST_F(AccountModelTest, AFailedWriteLeavesNoFileAndSaysWhy) {
    auto model = openAccount();
    bool ready = false;
    model->signalAuditReady().connect([&](std::string) { ready = true; });
    model->downloadAudit();
    ASSERT_TRUE(runUntil([&] { return ready; }));

    // The tests run as root, so a read-only folder would not stop them: a folder that is a file does.
    const std::string folder = test::temporaryFolder();
    const std::string notAFolder = folder + "/exports";
    // The temporary stream closes at the end of this statement, so the file exists before
    // saveAudit() tries to use it as a folder.
    std::ofstream(notAFolder) << "a file";
    model->saveAudit(notAFolder + "/quillhaven-audit.json");
    finish(*model);
    // rfind with position 0 matches only at the start, so this tests the prefix; the system's
    // reason follows it.
    EXPECT_EQ(model->privacyErrorText().rfind("Could not save the account audit: ", 0), 0u) << model->privacyErrorText();
    EXPECT_NE(model->privacyErrorText().find("Not a directory"), std::string::npos) << model->privacyErrorText();
    GDir* dir = g_dir_open(folder.c_str(), 0, nullptr);
    int entries = 0;
    while (g_dir_read_name(dir)) ++entries;
    g_dir_close(dir);
    // g_dir_read_name leaves out "." and "..", so the one entry is the exports file itself.
    EXPECT_EQ(entries, 1) << "no temporary file is left behind";
}

TEST(AuditFileTest, ALargeExportIsWrittenWholeAndReplacesAnOldFileOnlyWhenComplete) {
    json data = {{"generated_at", "2025-03-01T10:00:00Z"}, {"messages", json::array()}};
    const std::string line(200, 'x');
    // 60000 subjects of 200 characters make 12,000,000 bytes, above the 10,485,760 checked below
    // even without the ids and punctuation.
    for (int i = 0; i < 60000; ++i) data["messages"].push_back({{"id", i}, {"subject", line}});
    const std::string path = test::temporaryFolder() + "/quillhaven-audit-2025-03-01.json";
    std::ofstream(path) << "old";
    account::writeAuditFile(data, path);
    const std::string text = readFile(path);
    EXPECT_GT(text.size(), 10u * 1024 * 1024);
    EXPECT_EQ(json::parse(text), data);

    // The finished export is used as a folder here, so the write must throw and leave that export
    // as it was.
    EXPECT_THROW(account::writeAuditFile(data, path + "/inside-a-file.json"), ShownError);
    EXPECT_EQ(readFile(path), text);
}

TEST(AuditFileTest, TheNameCarriesTheUtcDate) {
    EXPECT_EQ(account::auditFileName(0), "quillhaven-audit-1970-01-01.json");
    EXPECT_EQ(account::auditFileName(1740871800), "quillhaven-audit-2025-03-01.json");
    // 1800 seconds after the line above: 23:30 UTC becomes midnight, and the date moves to 2
    // March.
    EXPECT_EQ(account::auditFileName(1740873600), "quillhaven-audit-2025-03-02.json");
}

}  // namespace
