#include "ui/mail/compose_model.hpp"

#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "compose_fixture.hpp"
#include "run_loop.hpp"

using namespace quillhaven;
using namespace quillhaven::test;
using nlohmann::json;
using Names = std::vector<std::string>;

namespace {

class ComposeModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        standin().resetRequests();
        standin().resetFaults();
        dir_ = quillhaven::test::temporaryFolder("qh-attach");
    }
    void TearDown() override {
        standin().resetFaults();
        std::filesystem::remove_all(dir_);
    }

    // A real file with this content; described the way the dialog describes chosen files.
    ChosenFile file(const std::string& name, const std::string& content) {
        // The stream is a temporary, closed at the end of its statement. The content is therefore
        // on disk before describeFile() looks at the path.
        const std::string path = dir_ + "/" + name;
        std::ofstream(path, std::ios::binary) << content;
        return describeFile(path);
    }
    // A chosen file that does not exist: any attempt to read it fails with its name.
    ChosenFile phantom(const std::string& name, long long size) const {
        // The folder "missing" is not created, so opening the file fails. The size is simply
        // claimed, which lets the limits be tested without writing 20 MB.
        return ChosenFile(dir_ + "/missing/" + name, name, size);
    }

    static std::vector<Sender> offered() {
        // Takes two lists, because whether a sender is offered depends on the state of its domain.
        // Reads them straight from the service, without going through the model's client.
        const auto token = demoToken();
        return offeredSenders(listOf<Sender>(standin().get("/api/domains/senders", token).json["data"]),
                              listOf<SendingDomain>(standin().get("/api/domains/", token).json["data"]));
    }
    static std::vector<Template> savedTemplates() {
        return listOf<Template>(standin().get("/api/outbound/templates", demoToken()).json["data"]);
    }
    // Counts requests, not stored messages. The log is asked for by prefix and so may hold
    // template or list calls as well; the exact method and path pick out the sends.
    static std::size_t sends() {
        std::size_t n = 0;
        const json log = standin().requests("/api/outbound/");
        for (const auto& r : log["requests"])
            if (r["method"] == "POST" && r["path"] == "/api/outbound/emails") ++n;
        return n;
    }
    // The newest stored outbound message with its recipients.
    static json lastSent() {
        // The list gives the id and a second call gives the message with its recipients. With
        // nothing stored, at(0) throws and the test fails here.
        const auto token = demoToken();
        const json list = standin().get("/api/outbound/emails?page=1&per_page=1", token).json["data"];
        const auto id = list.at(0)["id"].get<long long>();
        return standin().get("/api/outbound/emails/" + std::to_string(id), token).json["data"];
    }
    // Returns at once when send() was refused before it started. A timeout ends only this helper,
    // as ASSERT_ returns from the function it stands in; the test then goes on to its own checks.
    static void waitForSend(const ComposeModel& model) {
        ASSERT_TRUE(runUntil([&] { return !model.sending(); }, 20000));
    }

    // Fills in a message written from scratch.
    static void fillScratch(ComposeModel& model) {
        // The odd spaces and the last comma are deliberate: this has to become two trimmed
        // addresses with no empty third one. The spaces in the subject, on the other hand, are to
        // be kept.
        model.setTo("  nuru@mbeyagrocers.co.tz,juma.mushi@arushahotels.co.tz ,");
        model.toggleCopies();
        model.setCc("accounts@mbeyagrocers.co.tz");
        model.setBcc("amina@kilimacoffee.co.tz");
        model.setSubject(" Price list ");
        model.setText("Karibu!\nPrices attached.");
        model.setHtml("<p>Karibu!</p>");
        model.setCategory("bulk");
    }

    std::string dir_;
};

// A full send from scratch, checked at both ends: what the service stored, and what the model
// keeps for the next message.
TEST_F(ComposeModelTest, SendsWhatWasTypedAndClearsAllButTheFromChoice) {
    Client client;
    ComposeModel model(client.context);
    model.setSenders(offered());
    ASSERT_EQ(model.senders().size(), 2u);  // the pending domain's sender is not offered
    EXPECT_EQ(model.selectedSenderId(), model.senders().front().id);
    // Chooses the last sender because the first is the default. Falling back to the default after
    // the send would then be noticed.
    model.selectSender(model.senders().back().id);
    fillScratch(model);
    // Bytes of 0x89 are not valid UTF-8, so the second file cannot travel inside JSON as it is and
    // has to be encoded first.
    model.setAttachments({file("prices.csv", "grade,price\nAA,18000\n"), file("logo.png", std::string(3000, '\x89'))});
    std::vector<std::string> sentTexts;
    model.signalSent().connect([&](std::string text) { sentTexts.push_back(text); });

    model.send();
    // The loop has not run since send(), so the busy state and the label have to change within the
    // call. That is what keeps a second click from sending twice.
    EXPECT_TRUE(model.sending());
    EXPECT_EQ(model.submitLabel(), "Sending…");
    waitForSend(model);

    EXPECT_EQ(model.errorText(), "");
    EXPECT_EQ(sentTexts, Names{ComposeModel::kSentText});
    const json stored = lastSent();
    // The subject keeps its outer spaces, while the addresses further down arrive without theirs.
    EXPECT_EQ(stored["message"]["subject"], " Price list ");
    EXPECT_EQ(stored["message"]["category"], "bulk");
    EXPECT_EQ(stored["message"]["from_address"], "Amina@kilimacoffee.co.tz");
    Names recipients;
    for (const auto& r : stored["recipients"])
        recipients.push_back(r["kind"].get<std::string>() + ":" + r["recipient"].get<std::string>());
    EXPECT_EQ(recipients, (Names{"to:nuru@mbeyagrocers.co.tz", "to:juma.mushi@arushahotels.co.tz",
                                 "cc:accounts@mbeyagrocers.co.tz", "bcc:amina@kilimacoffee.co.tz"}));

    // Cleared for the next message; the From choice stays.
    EXPECT_EQ(model.to() + model.cc() + model.bcc() + model.subject() + model.text() + model.html(), "");
    EXPECT_FALSE(model.copiesShown());
    EXPECT_TRUE(model.attachments().empty());
    EXPECT_EQ(model.category(), "transactional");
    EXPECT_EQ(model.selectedSenderId(), model.senders().back().id);
    EXPECT_EQ(model.submitLabel(), "Send email");
}

// With a template chosen, the model sends the template's id and the variables, and the service
// puts the values in. The fields show the template's own text and cannot be edited.
TEST_F(ComposeModelTest, TemplateSendLetsTheServiceFillTheMessage) {
    Client client;
    ComposeModel model(client.context);
    model.setTemplates(savedTemplates());
    // A reference into the model's list, still used after the send. The list must not be replaced
    // in this test, and clearing after a send has to leave it alone.
    const Template& order = model.templates().front();
    ASSERT_EQ(order.name, "Order confirmation");

    model.setSubject("typed before");
    model.chooseTemplate(order.id);
    // Names come in order of first appearance, the subject before the body, so `order_number`
    // leads.
    EXPECT_EQ(model.variableNames(), (Names{"order_number", "name", "delivery_days"}));
    EXPECT_EQ(model.subject(), "Order {{order_number}} confirmed");
    EXPECT_EQ(model.text(), order.text_body.value());
    EXPECT_FALSE(model.contentEditable());
    EXPECT_FALSE(model.htmlSectionShown());
    model.setSubject("ignored while a template is chosen");
    EXPECT_EQ(model.subject(), "Order {{order_number}} confirmed");

    model.setTo("nuru@mbeyagrocers.co.tz");
    model.setVariable("order_number", "KC-1042");
    model.setVariable("name", "Nuru");
    // Names the first required thing still empty, with variables marked by a prefix. While there
    // is one, send() returns without starting.
    EXPECT_EQ(model.missingField(), "variable:delivery_days");
    model.send();
    EXPECT_FALSE(model.sending());
    model.setVariable("delivery_days", "3");
    model.send();
    waitForSend(model);

    EXPECT_EQ(model.errorText(), "");
    // The number was never put into the model's subject, so finding it here shows that the service
    // filled the placeholder.
    const json stored = lastSent();
    EXPECT_EQ(stored["message"]["subject"], "Order KC-1042 confirmed");
    EXPECT_EQ(stored["message"]["template_id"], order.id);
    EXPECT_FALSE(model.selectedTemplateId());
    EXPECT_TRUE(model.variableNames().empty());
    EXPECT_EQ(model.variable("name"), "");
}

// Covers templates that lack a body: one has only HTML, from which the text is made, and one has
// just a subject.
TEST_F(ComposeModelTest, ChoosingATemplateFillsTheFieldsAndScratchEmptiesThem) {
    Client client;
    ComposeModel model(client.context);
    Template htmlOnly;
    htmlOnly.id = 9;
    htmlOnly.name = "HTML only";
    // `who` is written with spaces here and without them in the body. Both mean the same variable,
    // which is listed once.
    htmlOnly.subject = "Hi {{ who }}";
    htmlOnly.html_body = "<h1>Hello</h1><p>{{who}}, welcome</p>";
    Template bare;
    bare.id = 10;
    bare.subject = "{{a}}";
    model.setTemplates({htmlOnly, bare});

    // The five characters of markup-free space come out as follows: `</h1>` and `<p>` give the two
    // spaces in the middle, while `<h1>` and the closing `</p>` give the outer ones that are
    // trimmed.
    model.chooseTemplate(9);
    EXPECT_EQ(model.text(), "Hello  {{who}}, welcome");  // each tag becomes a space, ends trimmed
    EXPECT_EQ(model.html(), htmlOnly.html_body.value());
    EXPECT_EQ(model.variableNames(), Names{"who"});
    model.setVariable("who", "Juma");

    model.chooseTemplate(10);
    EXPECT_EQ(model.variable("who"), "");  // variables are cleared on every choice
    EXPECT_EQ(model.text(), "");
    EXPECT_EQ(model.html(), "");

    // No template means writing from scratch. The fields are emptied and not put back to anything
    // typed before a template was chosen.
    model.chooseTemplate(std::nullopt);
    EXPECT_EQ(model.subject() + model.text() + model.html(), "");
    EXPECT_TRUE(model.variableNames().empty());
    EXPECT_TRUE(model.contentEditable());
}

// Exactly what goes on the wire, from a scripted service that records it.
TEST_F(ComposeModelTest, RequestBodyKeepsTheKeysOfEachKindOfSend) {
    FakeServer server([](const RecordedRequest&) { return Reply{201, R"({"success":true,"data":{}})"}; });
    // Starts signed out, as the scripted server has no demo account. The token is stored by hand
    // and has to come back in the authorization header.
    Client client(server.baseUrl(), false);
    client.api.storeSession(json{{"token", "t"}});
    ComposeModel model(client.context);
    Template t;
    t.id = 3;
    // `b` stands first because of the subject, although the body begins with `a`. This makes the
    // order of appearance differ from the alphabetical one.
    t.subject = "{{b}}";
    t.text_body = "{{a}} {{b}}";
    model.setTemplates({t});

    // From scratch, no sender, an empty HTML field and one attachment.
    model.setTo("a@x.tz");
    model.setSubject("S");
    model.setText("T");
    model.setAttachments({file("hello.txt", "hello")});
    model.send();
    waitForSend(model);
    // With a template and a sender.
    Sender sender;
    sender.id = "1";
    sender.local_part = "sales";
    sender.domain = "kilimacoffee.co.tz";
    sender.domain_id = 5;
    // Set only now, so the first request has no sender and must leave out the `from_` keys
    // altogether instead of sending them empty.
    model.setSenders({sender});
    // Typed again because the first send succeeded and cleared the form.
    model.setTo("a@x.tz");
    model.chooseTemplate(3);
    model.setVariable("a", "1");
    model.setVariable("b", "2");
    model.send();
    waitForSend(model);

    ASSERT_EQ(server.requests().size(), 2u);
    // Comparing parsed JSON shows missing or extra keys but not their order, as json objects here
    // are kept sorted. The order of the variables is therefore looked for in the raw body further
    // down.
    const json scratch = json::parse(server.requests()[0].body);
    EXPECT_EQ(scratch, json::parse(R"({"to":["a@x.tz"],"cc":[],"bcc":[],"subject":"S","text_body":"T","html_body":"",
        "attachments":[{"filename":"hello.txt","content_type":"text/plain","size":5,"data_base64":"aGVsbG8="}],
        "category":"transactional"})"));
    const json templated = json::parse(server.requests()[1].body);
    EXPECT_EQ(templated, json::parse(R"({"to":["a@x.tz"],"cc":[],"bcc":[],"template_id":3,"variables":{"b":"2","a":"1"},
        "attachments":[],"category":"transactional","from_domain_id":5,"from_address":"sales@kilimacoffee.co.tz"})"));
    // Variables in the template's order, not sorted.
    EXPECT_NE(server.requests()[1].body.find(R"("variables":{"b":"2","a":"1"})"), std::string::npos);
    EXPECT_EQ(server.requests()[1].header("authorization"), "Bearer t");
}

// Both limits are inclusive, ten files and 20 MB in total. Each is tried exactly at the limit and
// just above it, and the error text tells how far the send got.
TEST_F(ComposeModelTest, AttachmentLimitIsCheckedBeforeAnyFileIsRead) {
    Client client;
    ComposeModel model(client.context);
    const auto many = [&](int count, long long size) {
        std::vector<ChosenFile> files;
        for (int i = 0; i < count; ++i) files.push_back(phantom("f" + std::to_string(i) + ".bin", size));
        return files;
    };
    // 20'971'520 is 20 * 1024 * 1024. Less 100 it leaves room for a second file of 100 bytes,
    // while one of 101 bytes makes the total 20'971'521 and goes over.
    const struct {
        const char* what;
        std::vector<ChosenFile> files;
        std::string error;
    } cases[] = {
        // None of these files exists: the limit error proves nothing was read first...
        {"eleven files", many(11, 1), ComposeModel::kAttachmentLimitText},
        {"one byte too many",
         {phantom("a.bin", 20'971'520 - 100), phantom("b.bin", 101)},
         ComposeModel::kAttachmentLimitText},
        // ...and at the limit the send goes on to read them, and reports the first by name.
        {"exactly ten files", many(10, 1), "Could not read f0.bin."},
        {"exactly 20 MB", {phantom("a.bin", 20'971'520 - 100), phantom("b.bin", 100)}, "Could not read a.bin."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        model.setTo("nuru@mbeyagrocers.co.tz");
        model.setSubject("Files");
        model.setText("See attached.");
        model.setAttachments(c.files);
        model.send();
        waitForSend(model);
        EXPECT_EQ(model.errorText(), c.error);
        // Neither kind of failure drops the chosen files, so the user can remove one and try
        // again.
        EXPECT_EQ(model.attachments().size(), c.files.size());
    }
    EXPECT_EQ(sends(), 0u);

    // Eleven real files are refused; removing one lets the message go.
    std::vector<ChosenFile> real;
    // One byte each, so it is the number of files that is refused and not their size.
    for (int i = 0; i < 11; ++i) real.push_back(file("r" + std::to_string(i) + ".txt", "x"));
    model.setAttachments(real);
    model.send();
    // Checked without waiting, so the limit has to be reported before send() returns. Recipient,
    // subject and text are still there from the last failed case.
    EXPECT_EQ(model.errorText(), ComposeModel::kAttachmentLimitText);
    // The index counts from zero, so this removes the eleventh file.
    model.removeAttachment(10);
    model.send();
    waitForSend(model);
    EXPECT_EQ(model.errorText(), "");
    EXPECT_EQ(sends(), 1u);
}

// Three ways to fail: the service answers with an error, it refuses the address, or no answer
// comes. The first two show the service's own words and the last a fixed text.
TEST_F(ComposeModelTest, FailureKeepsEverythingTyped) {
    const struct {
        const char* what;
        json fault;  // null: no fault, the service refuses the recipient itself
        std::string to;
        std::string error;
    } cases[] = {
        {"service message",
         {{"path_prefix", "/api/outbound/emails"}, {"status", 503}, {"message", "Sending is paused."}},
         "nuru@mbeyagrocers.co.tz",
         "Sending is paused."},
        {"recipient refused", nullptr, "nuru@", "nuru@ is not a valid email address."},
        {"no answer",
         {{"path_prefix", "/api/outbound/emails"}, {"mode", "drop"}},
         "nuru@mbeyagrocers.co.tz",
         ComposeModel::kSendFailedText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        standin().resetFaults();
        if (!c.fault.is_null()) {
            // The table is const, so the count is added to a copy.
            json fault = c.fault;
            fault["count"] = 1;
            standin().addFault(fault);
        }
        Client client;
        ComposeModel model(client.context);
        bool sent = false;
        model.signalSent().connect([&](std::string) { sent = true; });
        // Fills every field first and then replaces just the recipient, so one form serves all
        // three cases.
        fillScratch(model);
        model.setTo(c.to);
        model.setAttachments({file("notes.txt", "notes")});
        model.send();
        waitForSend(model);

        EXPECT_EQ(model.errorText(), c.error);
        EXPECT_FALSE(sent);
        // The address comes back exactly as typed, even the refused "nuru@", so that it can be
        // corrected in place.
        EXPECT_EQ(model.to(), c.to);
        EXPECT_EQ(model.cc(), "accounts@mbeyagrocers.co.tz");
        EXPECT_EQ(model.bcc(), "amina@kilimacoffee.co.tz");
        EXPECT_TRUE(model.copiesShown());
        EXPECT_EQ(model.subject(), " Price list ");
        EXPECT_EQ(model.text(), "Karibu!\nPrices attached.");
        EXPECT_EQ(model.html(), "<p>Karibu!</p>");
        EXPECT_EQ(model.category(), "bulk");
        EXPECT_EQ(model.attachments().size(), 1u);
        EXPECT_EQ(model.submitLabel(), "Send email");
    }
}

TEST_F(ComposeModelTest, NothingIsSentWithoutRecipientsFieldsOrSession) {
    Client client;
    ComposeModel model(client.context);
    // Required fields hold the form back.
    EXPECT_EQ(model.missingField(), "to");
    // Not empty, so the required field counts as filled, although it holds no address. That is
    // only found out when send() splits the text, further down.
    model.setTo(" ,  , ");
    EXPECT_EQ(model.missingField(), "subject");
    model.setSubject("S");
    EXPECT_EQ(model.missingField(), "message");
    // Held back by the missing message. That is not a failure, so no error text appears.
    model.send();
    EXPECT_EQ(model.errorText(), "");
    model.setText("T");
    EXPECT_EQ(model.missingField(), "");

    // Only commas and spaces: no recipient.
    model.send();
    EXPECT_EQ(model.errorText(), ComposeModel::kNoRecipientText);
    EXPECT_FALSE(model.sending());

    // Opening again starts clean, and keeps what the Inbox loaded.
    model.setSenders(offered());
    const std::string from = model.selectedSenderId();
    // Empties the form and its error but not what was loaded for it: the senders and the choice
    // among them stay.
    model.clear();
    EXPECT_EQ(model.errorText(), "");
    EXPECT_EQ(model.selectedSenderId(), from);
    EXPECT_EQ(model.senders().size(), 2u);
    // The Inbox hands the senders over again on every redraw: the choice made stays.
    model.selectSender(model.senders().back().id);
    model.setSenders(offered());
    EXPECT_EQ(model.selectedSenderId(), model.senders().back().id);

    // Signed out: off to sign-in, nothing sent.
    client.api.clearSession();
    // Fills the form again after clear(), so that the missing session is the one thing in the way.
    model.setTo("nuru@mbeyagrocers.co.tz");
    model.setSubject("S");
    model.setText("T");
    model.send();
    EXPECT_EQ(client.router.current().path, routes::kLogin);
    EXPECT_EQ(sends(), 0u);
}

// A screen left while files are still being read: nothing is resumed into the freed model.
TEST_F(ComposeModelTest, DestroyedWhileReadingEndsQuietly) {
    Client client;
    auto model = std::make_unique<ComposeModel>(client.context);
    model->setTo("nuru@mbeyagrocers.co.tz");
    model->setSubject("S");
    model->setText("T");
    // Large enough to take a while to read, yet below the limit, so the send really gets as far as
    // reading.
    model->setAttachments({file("big.bin", std::string(8 * 1024 * 1024, 'q'))});
    model->send();
    // Destroys the model before the loop has run at all. The client stays alive, so a late result
    // would still find a working connection to send on.
    model.reset();
    // Gives the reading time to finish and report back. A completion that still held the freed
    // model would run in here.
    runFor(300);
    EXPECT_EQ(sends(), 0u);
}

}  // namespace
