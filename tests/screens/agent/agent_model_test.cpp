// The help-agent chat model: what it sends to the agent endpoint, its waiting state, its failures,
// the language it reads replies aloud in, and voice input. Against the stand-in's /chat where the
// answers matter, and a scripted endpoint where the request itself or a misbehaving answer does.
#include "ui/agent/agent_model.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "fake_server.hpp"
#include "run_loop.hpp"
#include "standin_process.hpp"
#include "ui/agent/chat_text.hpp"
#include "ui/core/failure.hpp"

using namespace quillhaven;
using nlohmann::json;
using test::runUntil;

namespace {

quillhaven::testing::StandinProcess& standin() {
    static quillhaven::testing::StandinProcess process;
    return process;
}

// What the stand-in for the speech engine was asked to do.
struct SpeechLog {
    std::vector<std::pair<std::string, std::string>> spoken;  // text, language
    int stops = 0;
    std::string failWith;  // non-empty: speak() fails with this
    bool hold = false;     // speak() lasts until stopped or superseded
    int finished = 0;
};

class RecordingSpeech : public SpeechOutput {
public:
    explicit RecordingSpeech(std::shared_ptr<SpeechLog> log) : log_(std::move(log)) {}
    Task<void> speak(std::string text, std::string language) override {
        log_->spoken.emplace_back(std::move(text), std::move(language));
        if (!log_->failWith.empty()) throw ShownError(log_->failWith);
        if (log_->hold) co_await sleepFor(std::chrono::hours(1));
        ++log_->finished;
    }
    void stop() override { ++log_->stops; }

private:
    std::shared_ptr<SpeechLog> log_;
};

class ScriptedRecogniser : public SpeechRecogniser {
public:
    bool start() override {
        ++starts;
        return startWorks;
    }
    void stop() override { ++stops; }
    bool startWorks = true;
    int starts = 0;
    int stops = 0;
};

struct Chat {
    explicit Chat(std::string endpoint, std::chrono::milliseconds timeout = std::chrono::seconds(20),
                  bool withRecogniser = false)
        : speech(std::make_shared<SpeechLog>()) {
        AgentModel::Setup setup;
        setup.endpoint = std::move(endpoint);
        setup.speech = std::make_unique<RecordingSpeech>(speech);
        setup.timeout = timeout;
        if (withRecogniser) {
            setup.findRecogniser = [this](const std::string& language) -> std::unique_ptr<SpeechRecogniser> {
                recogniserLanguage = language;
                auto made = std::make_unique<ScriptedRecogniser>();
                recogniser = made.get();
                return made;
            };
        }
        model = std::make_unique<AgentModel>(std::move(setup));
    }
    // Sends and waits for the answer (or the failure).
    void ask(const std::string& question) {
        ASSERT_TRUE(model->send(question));
        ASSERT_TRUE(runUntil([&] { return !model->waiting(); }));
    }
    const ChatMessage& last() const { return model->conversation().back(); }

    std::shared_ptr<SpeechLog> speech;
    ScriptedRecogniser* recogniser = nullptr;
    std::string recogniserLanguage;
    std::unique_ptr<AgentModel> model;
};

// A scripted agent that answers with `reply` and remembers what it was sent.
test::Reply replyWith(const std::string& text) { return {200, json{{"reply", text}}.dump()}; }

json sentMessages(const test::RecordedRequest& request) { return json::parse(request.body)["messages"]; }

TEST(AgentChat, StartsWithTheGreetingAndTheFourSuggestions) {
    Chat chat(standin().baseUrl() + "/chat");
    ASSERT_EQ(chat.model->conversation().size(), 1u);
    EXPECT_EQ(chat.last().role, "assistant");
    EXPECT_EQ(chat.last().content,
              "Hello! I\u2019m the Quillhaven Agent. Ask me about setting up your domains, receiving email, sending, "
              "webhooks, or billing.");
    EXPECT_TRUE(chat.model->showSuggestions());
    EXPECT_FALSE(chat.model->waiting());
    EXPECT_FALSE(chat.model->canSend());
    EXPECT_STREQ(chat.model->placeholder(), "Ask Quillhaven Agent anything\u2026");
}

TEST(AgentChat, ASuggestionSendsTheGreetingAndTheQuestionWithoutCredentials) {
    test::FakeServer agent([](const test::RecordedRequest&) {
        test::Reply r = replyWith("Top up from Billing.");
        r.delayMs = 200;  // long enough to see the waiting state
        return r;
    });
    Chat chat(agent.baseUrl() + "/chat");
    chat.model->setInput("half-typed");
    ASSERT_TRUE(chat.model->send("How do wallet top-ups work?"));

    // Waiting: the question is in the list, the input is cleared, suggestions are gone, a second
    // question is refused and nothing else can be sent.
    EXPECT_TRUE(chat.model->waiting());
    EXPECT_FALSE(chat.model->showSuggestions());
    EXPECT_EQ(chat.model->input(), "");
    EXPECT_EQ(chat.last().content, "How do wallet top-ups work?");
    chat.model->setInput("And by phone?");
    EXPECT_FALSE(chat.model->canSend());
    EXPECT_FALSE(chat.model->sendInput());
    EXPECT_FALSE(chat.model->send("How do I set up receiving DNS?"));

    ASSERT_TRUE(runUntil([&] { return !chat.model->waiting(); }));
    ASSERT_EQ(agent.requests().size(), 1u);
    const auto& request = agent.requests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/chat");
    EXPECT_EQ(request.header("content-type"), "application/json");
    EXPECT_FALSE(request.hasHeader("authorization"));
    EXPECT_EQ(
        sentMessages(request),
        json::parse(
            R"([{"role": "assistant", "content": "Hello! I’m the Quillhaven Agent. Ask me about setting up your domains, receiving email, sending, webhooks, or billing."},
                              {"role": "user", "content": "How do wallet top-ups work?"}])"));
    EXPECT_EQ(chat.last().role, "assistant");
    EXPECT_EQ(chat.last().content, "Top up from Billing.");
    EXPECT_EQ(chat.model->input(), "And by phone?");  // typed while waiting, kept
    EXPECT_TRUE(chat.model->canSend());
}

TEST(AgentChat, EachQuestionSendsTheWholeConversationTrimmed) {
    int n = 0;
    test::FakeServer agent([&](const test::RecordedRequest&) { return replyWith("Answer " + std::to_string(++n)); });
    Chat chat(agent.baseUrl() + "/chat");
    EXPECT_FALSE(chat.model->send("   \n\t "));  // blank: nothing is sent
    chat.ask("  first question \n");
    chat.model->setInput("second\nline");
    ASSERT_TRUE(chat.model->sendInput());
    ASSERT_TRUE(runUntil([&] { return !chat.model->waiting(); }));

    ASSERT_EQ(agent.requests().size(), 2u);
    const json second = sentMessages(agent.requests()[1]);
    ASSERT_EQ(second.size(), 4u);
    EXPECT_EQ(second[1], json({{"role", "user"}, {"content", "first question"}}));
    EXPECT_EQ(second[2], json({{"role", "assistant"}, {"content", "Answer 1"}}));
    EXPECT_EQ(second[3], json({{"role", "user"}, {"content", "second\nline"}}));
    EXPECT_EQ(chat.model->conversation().size(), 5u);
}

TEST(AgentChat, TheStandinAgentAnswersInTheLanguageOfTheQuestion) {
    Chat chat(standin().baseUrl() + "/chat");
    chat.ask("How do I set up receiving DNS?");
    EXPECT_EQ(chat.model->errorText(), "");
    EXPECT_NE(chat.last().content.find("MX record"), std::string::npos) << chat.last().content;
    EXPECT_EQ(AgentModel::readAloudLanguage(chat.last().content), "en-US");

    chat.ask("Habari, nawezaje kulipa kwa pesa ya simu?");
    EXPECT_NE(chat.last().content.find("pesa ya simu"), std::string::npos) << chat.last().content;
    EXPECT_EQ(AgentModel::readAloudLanguage(chat.last().content), "sw-TZ");
    EXPECT_EQ(chat.model->conversation().size(), 5u);
}

TEST(AgentChat, FailuresShowTheirLineAndKeepTheQuestion) {
    struct Case {
        const char* name;
        test::Reply reply;
        std::string error;  // empty: no error, the apology is the reply
    };
    const Case cases[] = {
        {"502", {502, R"({"reply": "ignored"})"}, "Agent request failed (502)."},
        {"html error page", {500, "<html><body>Oops</body></html>", "text/html"}, "Agent request failed (500)."},
        {"not json", {200, "{\"reply\": \"cut"}, "The Quillhaven Agent sent an answer that could not be read."},
        {"empty reply", {200, R"({"reply": ""})"}, ""},
        {"no reply", {200, R"({"answer": "elsewhere"})"}, ""},
        {"reply not text", {200, R"({"reply": {"text": "nested"}})"}, ""},
        {"not an object", {200, R"(["reply"])"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeServer agent([&](const test::RecordedRequest&) { return c.reply; });
        Chat chat(agent.baseUrl() + "/chat");
        chat.ask("How does webhook signing work?");
        if (c.error.empty()) {
            EXPECT_EQ(chat.model->errorText(), "");
            EXPECT_EQ(chat.last().role, "assistant");
            EXPECT_EQ(chat.last().content, "I could not complete that request. Please try again.");
            EXPECT_EQ(chat.model->input(), "");
            continue;
        }
        EXPECT_EQ(chat.model->errorText(), c.error);
        EXPECT_EQ(chat.last().role, "user");
        EXPECT_EQ(chat.last().content, "How does webhook signing work?");
        EXPECT_EQ(chat.model->input(), "How does webhook signing work?");
        EXPECT_FALSE(chat.model->showSuggestions());

        // Asking again sends the same conversation once more (not a second copy of the question)
        // and clears the error line.
        agent.setHandler([](const test::RecordedRequest&) { return replyWith("Signed with HMAC."); });
        ASSERT_TRUE(chat.model->sendInput());
        EXPECT_EQ(chat.model->errorText(), "");
        ASSERT_TRUE(runUntil([&] { return !chat.model->waiting(); }));
        ASSERT_EQ(agent.requests().size(), 2u);
        EXPECT_EQ(sentMessages(agent.requests()[0]), sentMessages(agent.requests()[1]));
        EXPECT_EQ(chat.model->conversation().size(), 3u);
        EXPECT_EQ(chat.last().content, "Signed with HMAC.");
    }
}

TEST(AgentChat, AnUnreachableEndpointShowsTheNetworkFailure) {
    std::string address;
    {
        test::FakeServer gone([](const test::RecordedRequest&) { return test::Reply{}; });
        address = gone.baseUrl() + "/chat";
    }
    Chat chat(address);
    chat.ask("How do I send email from my domain?");
    EXPECT_FALSE(chat.model->errorText().empty());
    EXPECT_NE(chat.model->errorText().find("onnect"), std::string::npos) << chat.model->errorText();
    EXPECT_EQ(chat.last().content, "How do I send email from my domain?");
    chat.model->dismissError();
    EXPECT_EQ(chat.model->errorText(), "");
}

TEST(AgentChat, AnEndpointThatHangsTimesOutAndTheUserCanAskAgain) {
    test::FakeServer agent([](const test::RecordedRequest&) {
        test::Reply r = replyWith("far too late");
        r.delayMs = 60000;
        return r;
    });
    Chat chat(agent.baseUrl() + "/chat", std::chrono::milliseconds(300));
    chat.ask("How do I set up receiving DNS?");
    EXPECT_EQ(chat.model->errorText(), AgentModel::kTimedOutText);
    EXPECT_EQ(chat.last().content, "How do I set up receiving DNS?");
    EXPECT_EQ(chat.model->input(), "How do I set up receiving DNS?");

    agent.setHandler([](const test::RecordedRequest&) { return replyWith("Add the MX record."); });
    ASSERT_TRUE(chat.model->sendInput());
    ASSERT_TRUE(runUntil([&] { return !chat.model->waiting(); }));
    EXPECT_EQ(chat.model->errorText(), "");
    EXPECT_EQ(chat.last().content, "Add the MX record.");
    // The late answer of the first request never lands.
    test::runFor(400);
    EXPECT_EQ(chat.model->conversation().size(), 3u);
}

TEST(AgentChat, RepliesAreKeptAsPlainTextWithoutDirectionControls) {
    const std::string big(100 * 1024, 'k');
    struct Case {
        std::string reply;
        std::string shown;
    };
    const Case cases[] = {
        {"<b>bold</b> &amp; <a href='x'>link</a>", "<b>bold</b> &amp; <a href='x'>link</a>"},
        {"invoice\u202Efdp.exe and \u2066isolated\u2069", "invoicefdp.exe and isolated"},
        {"line one\n\n  indented line", "line one\n\n  indented line"},
        {big, big},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply.substr(0, 40));
        test::FakeServer agent([&](const test::RecordedRequest&) { return replyWith(c.reply); });
        Chat chat(agent.baseUrl() + "/chat");
        chat.ask("Hello");
        EXPECT_EQ(chat.last().content, c.shown);
    }
}

TEST(AgentChat, AFiveHundredTurnConversationIsSentWhole) {
    test::FakeServer agent(
        [](const test::RecordedRequest& r) { return replyWith("Turn " + std::to_string(sentMessages(r).size())); });
    Chat chat(agent.baseUrl() + "/chat");
    for (int i = 0; i < 250; ++i) chat.ask("Question " + std::to_string(i));
    EXPECT_EQ(chat.model->conversation().size(), 501u);
    EXPECT_EQ(sentMessages(agent.requests().back()).size(), 500u);

    // The stand-in's agent reads the latest turns of a conversation that long and still answers.
    Chat real(standin().baseUrl() + "/chat");
    for (int i = 0; i < 250; ++i) {
        real.ask(i % 2 ? "How do wallet top-ups work?" : "How does webhook signing work?");
        ASSERT_EQ(real.model->errorText(), "");
    }
    EXPECT_NE(real.last().content.find("prepaid wallet"), std::string::npos);
}

TEST(AgentChatText, LongRunsWithoutSpacesGetBreakOpportunities) {
    const std::string zw = "\u200B";
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"ab cd ef", "ab cd ef"},
        {"abcdefgh", "abc" + zw + "def" + zw + "gh"},
        {"abc def", "abc def"},
        {"abcabc\nabc", "abc" + zw + "abc\nabc"},
        {"\u00e9\u00e9\u00e9\u00e9", "\u00e9\u00e9\u00e9" + zw + "\u00e9"},  // characters, not bytes
    };
    for (const auto& [text, shown] : cases) EXPECT_EQ(chat::withBreakOpportunities(text, 3), shown) << text;
    const std::string url = "https://docs.quillhaven.co.tz/guides/receiving/dns-records?provider=cloud#mx";
    EXPECT_EQ(chat::withBreakOpportunities(url), url);
}

TEST(AgentReadAloud, TheLanguageFollowsTheFourSwahiliWords) {
    const std::pair<std::string, std::string> cases[] = {
        {"Habari! Karibu.", "sw-TZ"},
        {"HABARI YAKO", "sw-TZ"},
        {"Asante kwa kutumia Quillhaven.", "sw-TZ"},
        {"Tafadhali ongeza rekodi.", "sw-TZ"},
        {"jambo", "sw-TZ"},
        {"Say habarini to everyone", "sw-TZ"},
        {"Ongeza rekodi ya MX kwenye kikoa.", "en-US"},  // Swahili, but none of the four words
        {"Add the MX record.", "en-US"},
        {"", "en-US"},
    };
    for (const auto& [text, language] : cases) EXPECT_EQ(AgentModel::readAloudLanguage(text), language) << text;
}

TEST(AgentReadAloud, ListenSpeaksTheReplyAndASecondListenReplacesTheFirst) {
    Chat chat(standin().baseUrl() + "/chat");
    chat.ask("Habari, nawezaje kuweka DNS ya kupokea barua?");
    chat.speech->hold = true;

    chat.model->listen(0);  // the greeting
    ASSERT_EQ(chat.speech->spoken.size(), 1u);
    EXPECT_EQ(chat.speech->spoken[0].second, "en-US");
    EXPECT_EQ(chat.model->speaking(), 0u);

    const int stopsBefore = chat.speech->stops;
    chat.model->listen(2);  // the Swahili reply
    ASSERT_EQ(chat.speech->spoken.size(), 2u);
    EXPECT_EQ(chat.speech->spoken[1].first, chat.model->conversation()[2].content);
    EXPECT_EQ(chat.speech->spoken[1].second, "sw-TZ");
    EXPECT_GT(chat.speech->stops, stopsBefore);
    EXPECT_EQ(chat.model->speaking(), 2u);

    chat.model->listen(1);  // the person's own question: nothing to read
    EXPECT_EQ(chat.speech->spoken.size(), 2u);

    // Leaving the screen stops the speech.
    const int stopsWhileShown = chat.speech->stops;
    auto log = chat.speech;
    chat.model.reset();
    EXPECT_GT(log->stops, stopsWhileShown);
}

TEST(AgentReadAloud, ASpeechFailureShowsInTheErrorLine) {
    Chat chat(standin().baseUrl() + "/chat");
    chat.speech->failWith = "No audio output is available on this computer, so the reply cannot be read aloud.";
    chat.model->listen(0);
    ASSERT_TRUE(runUntil([&] { return !chat.model->errorText().empty(); }));
    EXPECT_EQ(chat.model->errorText(), chat.speech->failWith);
    EXPECT_FALSE(chat.model->speaking().has_value());
}

TEST(AgentVoice, WithoutARecogniserTheVoiceButtonStaysOff) {
    Chat chat(standin().baseUrl() + "/chat");
    EXPECT_FALSE(chat.model->voiceAvailable());
    EXPECT_FALSE(chat.model->voiceEnabled());
    chat.model->toggleVoice();
    EXPECT_FALSE(chat.model->listening());
    EXPECT_STREQ(chat.model->voiceLabel(), "Start voice input");
}

TEST(AgentVoice, ARecogniserFillsTheInputWhileListening) {
    test::FakeServer agent([](const test::RecordedRequest&) {
        test::Reply r = replyWith("Sawa.");
        r.delayMs = 100;
        return r;
    });
    Chat chat(agent.baseUrl() + "/chat", std::chrono::seconds(20), true);
    ASSERT_NE(chat.recogniser, nullptr);
    EXPECT_EQ(chat.recogniserLanguage, "sw-TZ");
    EXPECT_TRUE(chat.model->voiceEnabled());

    chat.model->toggleVoice();
    EXPECT_TRUE(chat.model->listening());
    EXPECT_STREQ(chat.model->voiceLabel(), "Stop voice input");
    EXPECT_STREQ(chat.model->placeholder(), "Listening in Swahili or English\u2026");
    chat.model->setInput("Habari");
    chat.recogniser->signalResult().emit("nawezaje kutuma barua");
    EXPECT_EQ(chat.model->input(), "Habari nawezaje kutuma barua");

    // Enter sends and keeps listening; while waiting the voice button is off.
    ASSERT_TRUE(chat.model->sendInput());
    EXPECT_TRUE(chat.model->listening());
    EXPECT_FALSE(chat.model->voiceEnabled());
    chat.recogniser->signalResult().emit("na kupokea");  // results still only append
    EXPECT_EQ(chat.model->input(), "na kupokea");
    ASSERT_TRUE(runUntil([&] { return !chat.model->waiting(); }));

    // The send button stops listening first.
    ASSERT_TRUE(chat.model->sendButton());
    EXPECT_FALSE(chat.model->listening());
    EXPECT_EQ(chat.recogniser->stops, 1);
    ASSERT_TRUE(runUntil([&] { return !chat.model->waiting(); }));

    // A recognition error ends listening; a recogniser that cannot start does not listen.
    chat.model->toggleVoice();
    chat.recogniser->signalError().emit();
    EXPECT_FALSE(chat.model->listening());
    chat.recogniser->startWorks = false;
    chat.model->toggleVoice();
    EXPECT_FALSE(chat.model->listening());
}

}  // namespace
