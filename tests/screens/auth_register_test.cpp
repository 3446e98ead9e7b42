#include <gtest/gtest.h>

#include "auth_fixture.hpp"
#include "ui/auth/register_model.hpp"
#include "ui/auth/verify_email_model.hpp"
#include "run_loop.hpp"

namespace quillhaven::test {
namespace {

using Standin = quillhaven::testing::StandinProcess;

// Takes the confirmation separately so that a test can make the passwords differ. Submitting is
// left to the caller.
void fillIn(RegisterModel& model, const std::string& email, const std::string& password,
            const std::string& confirmation) {
    model.setName("Neema Kisanga");
    model.setEmail(email);
    model.setPassword(password);
    model.setConfirmPassword(confirmation);
}

TEST(EmailAddress, AcceptsWhatAnEmailFieldAccepts) {
    const std::pair<const char*, bool> cases[] = {
        {"neema@kilima.co.tz", true},
        {"first.last+tag@mail.example", true},
        {"user@localhost", true},
        {"o'brien@x-y.tz", true},
        {"", false},
        {"plain", false},
        {"@kilima.co.tz", false},
        {"neema@", false},
        {"neema@@kilima.co.tz", false},
        {"neema@kilima..tz", false},
        {"neema@-kilima.tz", false},
        {"neema@kilima-.tz", false},
        {"ne ema@kilima.tz", false},
        {"neema@kilima.tz.", false},
    };
    for (const auto& [text, valid] : cases) EXPECT_EQ(isValidEmailAddress(text), valid) << '"' << text << '"';
}

TEST_F(AuthScreenTest, RegistrationNeedsANameAndAWellFormedAddress) {
    Client client("/pages/auth/register");
    RegisterModel model(client.context);
    model.setEmail("neema@kilima.co.tz");
    EXPECT_FALSE(model.canSubmit()) << "no name yet";
    model.setName("Neema");
    // Both passwords are still empty here, and that does not hold the form back.
    EXPECT_TRUE(model.canSubmit()) << "passwords are the service's business";
    model.setEmail("neema at kilima");
    EXPECT_TRUE(model.emailInvalid());
    EXPECT_FALSE(model.canSubmit());
    model.submit();
    // Gives a request that was wrongly started the chance to go out before the list is checked.
    drainLoop();
    EXPECT_TRUE(requestsTo("/api/auth/").empty());
}

TEST_F(AuthScreenTest, AMalformedAddressSaysWhatIsWrongUntilItIsCorrected) {
    Client client("/pages/auth/register");
    RegisterModel model(client.context);
    // The passwords differ as well: the address is checked first, as the field itself would be.
    fillIn(model, "neema@", "kahawa-2024", "kahawa-2025");
    model.submit();
    EXPECT_EQ(model.errorText(), "Enter a valid email address, like name@example.com.");
    EXPECT_FALSE(model.busy());

    // Valid without a dot in the domain. The passwords still differ, but that complaint waits for
    // the next submit.
    model.setEmail("neema@kilima");
    EXPECT_EQ(model.errorText(), "") << "a well-formed address takes the complaint away";
    model.setEmail("neema@kilima.");
    // Submitting again brings the complaint back, so that the next step can show an empty field
    // clearing it too.
    model.submit();
    EXPECT_EQ(model.errorText(), "Enter a valid email address, like name@example.com.");
    model.setEmail("");
    EXPECT_EQ(model.errorText(), "") << "an empty field is only not filled in yet";

    model.setEmail("neema@kilima.co.tz");
    model.submit();
    EXPECT_EQ(model.errorText(), "Passwords do not match.");
    // The added space gives the setter a real change to handle. Only the address complaint is tied
    // to this field, so the password line must survive the edit.
    model.setEmail("neema@kilima.co.tz ");
    EXPECT_EQ(model.errorText(), "Passwords do not match.") << "other errors stay until the next attempt";
    drainLoop();
    EXPECT_TRUE(requestsTo("/api/auth/").empty());
}

TEST_F(AuthScreenTest, DifferentPasswordsAreRefusedWithoutARequest) {
    Client client("/pages/auth/register");
    RegisterModel model(client.context);
    // A fresh address leaves the differing passwords as the one reason to refuse.
    fillIn(model, uniqueEmail(), "kahawa-2024", "kahawa-2025");
    model.togglePasswordVisible();
    model.toggleConfirmVisible();
    model.submit();
    drainLoop();
    EXPECT_EQ(model.errorText(), "Passwords do not match.");
    EXPECT_FALSE(model.busy());
    EXPECT_EQ(model.submitLabel(), "Create account");
    EXPECT_TRUE(requestsTo("/api/auth/").empty());
    EXPECT_EQ(client.router.current().str(), "/pages/auth/register");
}

TEST_F(AuthScreenTest, RegistrationStoresTheSessionAndGoesToSignIn) {
    Client client("/");
    // A second history entry is needed to see below that the form is replaced and not kept under
    // the sign-in screen.
    client.router.navigate("/pages/auth/register");
    RegisterModel model(client.context);
    fillIn(model, uniqueEmail(), "kahawa-2024", "kahawa-2024");

    model.submit();
    EXPECT_EQ(model.submitLabel(), "Creating account…");
    EXPECT_TRUE(model.busy());
    ASSERT_TRUE(runUntil([&] { return client.router.current().path == "/pages/auth/login"; }));

    // The query registered=1 is what the sign-in model reads as its registered flag.
    EXPECT_EQ(client.router.history(), (std::vector<std::string>{"/", "/pages/auth/login?registered=1"}));
    EXPECT_FALSE(client.api.getToken().value_or("").empty());
    const auto sent = requestsTo("/api/auth/register");
    ASSERT_EQ(sent.size(), 1u);
    // Registration goes out without a stored token, as sign-in does.
    EXPECT_EQ(sent[0]["authorization"], false);
}

struct RefusedCase {
    const char* name;
    bool takenAddress;
    const char* password;
    const char* shown;
};

class RegistrationRefused : public AuthScreenTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RegistrationRefused, ShowsTheServiceWordsAndKeepsTheForm) {
    const RefusedCase& c = GetParam();
    Client client("/pages/auth/register");
    RegisterModel model(client.context);
    // A fresh address in the other case makes sure that the password alone can be the reason for
    // the refusal.
    const std::string email = c.takenAddress ? Standin::demoEmail() : uniqueEmail();
    fillIn(model, email, c.password, c.password);

    model.submit();
    // A refusal leaves the route as it is, so the test waits for the busy state to end.
    ASSERT_TRUE(runUntil([&] { return !model.busy(); }));
    EXPECT_EQ(model.errorText(), c.shown);
    EXPECT_EQ(model.email(), email);
    EXPECT_EQ(model.password(), c.password);
    // One recorded request proves that the words came from the service and not from a check in the
    // model.
    EXPECT_EQ(requestsTo("/api/auth/register").size(), 1u);
    // No session was stored beforehand, so a token found here could only come from the refused
    // attempt.
    EXPECT_FALSE(client.api.getToken().has_value());
    EXPECT_EQ(client.router.current().str(), "/pages/auth/register");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RegistrationRefused,
    ::testing::Values(RefusedCase{"AddressInUse", true, "kahawa-2024", "An account with this email already exists."},
                      // Both passwords empty still go out: the service decides about passwords.
                      RefusedCase{"EmptyPasswords", false, "", "Use a password of at least 8 characters."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AuthScreenTest, RegistrationThatCannotReachTheServiceSaysSo) {
    Client client("/pages/auth/register", closedBaseUrl());
    RegisterModel model(client.context);
    fillIn(model, uniqueEmail(), "kahawa-2024", "kahawa-2024");
    model.submit();
    ASSERT_TRUE(runUntil([&] { return !model.busy(); }));
    // Without an answer there are no service words to show, so the model falls back to its own
    // line.
    EXPECT_EQ(model.errorText(), "Could not create your account.");
}

// ---- e-mail verification ----

// Registers a fresh account at the stand-in; returns its session and the link's token.
struct NewAccount {
    // The "data" part of the registration answer, in the form that storeSession takes.
    nlohmann::json session;
    std::string verificationToken;
};
// Throws on failure because googletest's ASSERT macros work only in functions that return void;
// the exception fails the calling test.
NewAccount registerAccount() {
    const std::string email = uniqueEmail();
    const auto answer = standin().post(
        "/api/auth/register", {{"name", "Juma"}, {"email", email}, {"password", "kahawa-2024"}, {"company_name", ""}});
    if (!answer.ok()) throw std::runtime_error("registration at the stand-in failed");
    const auto mail = standin().outbox(email);
    if (mail.empty()) throw std::runtime_error("no verification mail");
    // Forgets the registration just made, so that tests count only the requests of their own
    // model.
    standin().resetRequests();
    return {answer.json["data"], mail.back()["token"].get<std::string>()};
}

TEST_F(AuthScreenTest, VerificationWithoutATokenSendsNothing) {
    for (const char* route : {"/verify-email", "/verify-email?token="}) {
        Client client(route);
        VerifyEmailModel model(client.context);
        // The phase is read straight after construction, without running the loop: a missing token
        // and an empty one both fail at once.
        EXPECT_EQ(model.phase(), VerifyEmailModel::Phase::Failed) << route;
        EXPECT_EQ(model.title(), "Verification needed");
        EXPECT_EQ(model.errorText(),
                  "This verification link is missing its token. Request a new email verification link from "
                  "Account settings.");
    }
    drainLoop();
    EXPECT_TRUE(requestsTo("/api/auth/").empty());
}

TEST_F(AuthScreenTest, AVerifiedLinkContinuesToTheDashboard) {
    const NewAccount account = registerAccount();
    Client client("/verify-email?token=" + account.verificationToken);
    VerifyEmailModel model(client.context);
    EXPECT_EQ(model.phase(), VerifyEmailModel::Phase::Checking);
    EXPECT_FALSE(model.buttonSensitive());

    // Waits for the check to end rather than for success, so a failed check is reported at once by
    // the next line and not by a timeout.
    ASSERT_TRUE(runUntil([&] { return model.phase() != VerifyEmailModel::Phase::Checking; }));
    EXPECT_EQ(model.phase(), VerifyEmailModel::Phase::Verified);
    EXPECT_EQ(model.title(), "Email verified");
    EXPECT_EQ(model.description(), "Your Quillhaven account email is verified.");
    EXPECT_EQ(model.buttonLabel(), "Continue to Quillhaven");
    // at() throws if no request was recorded, which fails the test cleanly instead of reading past
    // the end.
    EXPECT_EQ(requestsTo("/api/auth/email/verify").at(0)["authorization"], false);

    model.activateButton();
    EXPECT_EQ(client.router.current().str(), "/apps/dashboard");
}

TEST_F(AuthScreenTest, AFailedLinkOffersANewOneOnlyWithAStoredSession) {
    // One account serves both passes, since the bogus token in the links never verifies it.
    const NewAccount account = registerAccount();
    for (const bool signedIn : {false, true}) {
        SCOPED_TRACE(signedIn ? "with a stored session" : "without a session");
        // Clears the first pass's requests, so the counts in the second pass are its own.
        standin().resetRequests();
        Client client("/verify-email?token=not-a-real-token");
        // Stored before the model is built, so the session is there whenever the model looks for
        // one.
        if (signedIn) client.api.storeSession(account.session);
        VerifyEmailModel model(client.context);
        ASSERT_TRUE(runUntil([&] { return model.phase() == VerifyEmailModel::Phase::Failed; }));
        EXPECT_EQ(model.errorText(), "This verification link is invalid or has expired.");
        EXPECT_EQ(model.description(), "We could not verify this email address.");

        // A new link can be sent only for a known account, so without a session the button leads
        // to sign-in and sends nothing.
        if (!signedIn) {
            EXPECT_EQ(model.buttonLabel(), "Go to sign in");
            model.activateButton();
            EXPECT_EQ(client.router.current().str(), "/pages/auth/login");
            EXPECT_TRUE(requestsTo("/api/auth/email/resend").empty());
            continue;
        }
        EXPECT_EQ(model.buttonLabel(), "Send a new verification link");
        model.activateButton();
        EXPECT_EQ(model.buttonLabel(), "Sending…");
        EXPECT_FALSE(model.buttonSensitive());
        EXPECT_EQ(model.errorText(), "") << "a new action clears the old error";
        ASSERT_TRUE(runUntil([&] { return !model.sending(); }));
        // Compares just the start, because the address that follows is generated for each run.
        EXPECT_TRUE(model.statusText().starts_with("Verification email sent to ")) << model.statusText();
        const auto sent = requestsTo("/api/auth/email/resend");
        ASSERT_EQ(sent.size(), 1u);
        // Unlike sign-in, registration and verification, this request carries the token: it tells
        // the service whose address to mail.
        EXPECT_EQ(sent[0]["authorization"], true);
        EXPECT_EQ(client.router.current().path, "/verify-email");
    }
}

TEST_F(AuthScreenTest, ResendFailureShowsItsLine) {
    const NewAccount account = registerAccount();
    // Limited to the resend path, so the verification before it still fails because of its token
    // and not because of this fault.
    standin().addFault({{"path_prefix", "/api/auth/email/resend"},
                        {"status", 503},
                        {"count", 1},
                        {"message", "Mail is paused for maintenance."}});
    Client client("/verify-email?token=not-a-real-token");
    client.api.storeSession(account.session);
    VerifyEmailModel model(client.context);
    ASSERT_TRUE(runUntil([&] { return model.phase() == VerifyEmailModel::Phase::Failed; }));
    model.activateButton();
    ASSERT_TRUE(runUntil([&] { return !model.sending(); }));
    EXPECT_EQ(model.errorText(), "Mail is paused for maintenance.");
    EXPECT_EQ(model.statusText(), "");
    // The button offers the same action again, so the user can retry after the failure.
    EXPECT_EQ(model.buttonLabel(), "Send a new verification link");
}

}  // namespace
}  // namespace quillhaven::test
