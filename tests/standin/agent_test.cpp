// The help agent's /chat endpoint: answers by topic in the question's language, refuses malformed
// conversations with a message, and reads only the latest turns of a long one.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "standin_process.hpp"

using quillhaven::testing::StandinProcess;
using Json = nlohmann::json;

namespace {

// The assistant turn that conversation() puts before the given turns, so the endpoint has to
// accept a history that the assistant begins. It has a curly apostrophe, while the greeting
// expected from the endpoint has a straight one.
constexpr const char* kGreeting =
    "Hello! I\u2019m the Quillhaven Agent. Ask me about setting up your domains, receiving email, sending, "
    "webhooks, or billing.";

// Builds the request body, so one user turn gives a list of two entries. The extra braces around
// the greeting make it a single object inside the array; without them the array would hold two
// separate key and value pairs.
Json conversation(std::initializer_list<std::pair<const char*, std::string>> turns) {
    Json messages = Json::array({{{"role", "assistant"}, {"content", kGreeting}}});
    for (const auto& [role, content] : turns) messages.push_back({{"role", role}, {"content", content}});
    return Json{{"messages", messages}};
}

// One process serves the whole suite. Tests can share it because each request carries its entire
// conversation, so no answer depends on what another test asked.
class AgentChatTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { standin = std::make_unique<StandinProcess>(); }
    static void TearDownTestSuite() { standin.reset(); }

    // Posts a conversation and returns the answer's text. The EXPECT checks record a failure and
    // go on; an object without a reply then yields an empty string, which the caller's own
    // comparison rejects.
    std::string replyTo(const Json& body) {
        const auto answer = standin->post("/chat", body);
        EXPECT_EQ(answer.status, 200u) << answer.body;
        EXPECT_TRUE(answer.json.contains("reply")) << answer.body;
        return answer.json.value("reply", "");
    }
    static inline std::unique_ptr<StandinProcess> standin;
};

TEST_F(AgentChatTest, AnswersEachTopicInTheLanguageOfTheQuestion) {
    struct Case {
        std::string question;
        std::string expectedWords;  // a phrase only the right answer in the right language has
    };
    // The phrases are long enough to tell languages apart within one topic. Both answers on
    // webhook signing contain "HMAC-SHA256", for example, and only the words after it show whether
    // the reply is English or Swahili.
    const Case cases[] = {
        // The four suggested questions.
        {"How do I set up receiving DNS?", "add the MX record"},
        {"How does webhook signing work?", "HMAC-SHA256 of the raw request body"},
        {"How do I send email from my domain?", "Under Sender addresses"},
        {"How do wallet top-ups work?", "prepaid wallet in Tanzanian shillings"},
        // Other topics.
        {"What are SPF and DKIM records?", "SPF (a TXT record)"},
        {"Where do I create an API key?", "Developers › API keys"},
        {"How can I test with the sandbox SMTP?", "Sandbox messages"},
        {"Can I pay with mobile money?", "approve the payment prompt on your phone"},
        // Swahili questions get Swahili answers.
        {"Habari, nawezaje kuweka DNS ya kupokea barua?", "ongeza rekodi ya MX"},
        {"Tafadhali nieleze jinsi ya kulipa kwa pesa ya simu", "kwa pesa ya simu"},
        {"Je, webhook inasainiwa vipi?", "HMAC-SHA256 ya mwili wa ombi"},
        {"Nataka kutuma barua kutoka kikoa changu", "Kwenye Sender addresses"},
        {"Jambo", "Jambo! Mimi ni Quillhaven Agent"},
        {"Hello", "Hello! I'm the Quillhaven Agent"},
        {"asante sana", "Karibu sana"},
        // Nothing it knows: a pointer to what it does know, still in the right language.
        {"What is the weather like in Arusha?", "I'm not sure I understood that"},
        {"Hali ya hewa ni gani leo?", "Samahani, sikuelewa"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.question);
        // Each question gets a conversation of its own, so no earlier topic can steer the answer
        // as it does in a follow-up.
        const std::string reply = replyTo(conversation({{"user", c.question}}));
        EXPECT_NE(reply.find(c.expectedWords), std::string::npos) << reply;
    }
}

TEST_F(AgentChatTest, AFollowUpContinuesTheEarlierTopic) {
    const std::string reply = replyTo(conversation({{"user", "How does webhook signing work?"},
                                                    {"assistant", "Webhooks tell your server ..."},
                                                    {"user", "Tell me more, please."}}));
    // The last turn names no topic, so "webhooks" can only come from the earlier turns. rfind with
    // position 0 matches at the start alone, which makes this a test of the prefix.
    EXPECT_EQ(reply.rfind("More on webhooks:\n", 0), 0u) << reply;
}

TEST_F(AgentChatTest, MalformedRequestsAreRefusedWithAMessage) {
    struct Case {
        // Kept as raw text, because some of these bodies are not JSON and could not be built as a
        // Json value.
        std::string body;
        std::string message;
    };
    // The cases go from the outside in: parsing, the outer type, the list, an entry, its role, its
    // content, and last the final turn. Content of three spaces passes as text but is refused as a
    // question.
    const Case cases[] = {
        {"not json", "The request body is not valid JSON."},
        {"[1,2]", "The request body must be a JSON object."},
        {"{}", "messages must be a non-empty list of {role, content}."},
        {R"({"messages": []})", "messages must be a non-empty list of {role, content}."},
        {R"({"messages": "hello"})", "messages must be a non-empty list of {role, content}."},
        {R"({"messages": [42]})", "messages[0] must be an object with role and content."},
        {R"({"messages": [{"role": "robot", "content": "hi"}]})",
         "messages[0].role must be \"user\" or \"assistant\"."},
        {R"({"messages": [{"role": "user", "content": 7}]})", "messages[0].content must be text."},
        {R"({"messages": [{"role": "user"}]})", "messages[0].content must be text."},
        {R"({"messages": [{"role": "user", "content": "   "}]})", "The last message must be the user's question."},
        {R"({"messages": [{"role": "user", "content": "hi"}, {"role": "assistant", "content": "Hello"}]})",
         "The last message must be the user's question."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const auto answer = standin->request("POST", "/chat", c.body, "application/json");
        EXPECT_EQ(answer.status, 400u);
        EXPECT_EQ(answer.json.value("message", ""), c.message) << answer.body;
    }
    // The path exists but takes no GET, so the answer is 405 and not 404.
    EXPECT_EQ(standin->get("/chat").status, 405u);
}

TEST_F(AgentChatTest, ALongConversationIsAnsweredFromItsLatestTurns) {
    // 500 turns, the early ones malformed: only the latest turns are read, so they do not matter.
    Json messages = Json::array();
    // With these the list has 480 + 10 × 2 + 1 = 501 entries. Either the role or the numeric
    // content would bring a 400 if such an entry were read.
    for (int i = 0; i < 480; ++i) messages.push_back({{"role", "robot"}, {"content", i}});
    for (int i = 0; i < 10; ++i) {
        // The recent turns are well formed but long, 200,000 characters from the user in all, and
        // must not crowd out the final question.
        messages.push_back({{"role", "user"}, {"content", std::string(20000, 'x')}});
        messages.push_back({{"role", "assistant"}, {"content", "…"}});
    }
    messages.push_back({{"role", "user"}, {"content", "How do wallet top-ups work?"}});
    const std::string reply = replyTo(Json{{"messages", messages}});
    EXPECT_NE(reply.find("prepaid wallet"), std::string::npos) << reply;

    // A huge question is read from its start and still answered.
    const std::string huge = "How do I set up receiving DNS? " + std::string(1 << 20, 'a');
    // The topic words come before 1,048,576 filler letters, so reading the beginning is enough to
    // find them.
    EXPECT_NE(replyTo(conversation({{"user", huge}})).find("MX record"), std::string::npos);
}

TEST_F(AgentChatTest, NeedsNoCredentials) {
    // The log is shared with the suite's other tests and is cleared so that the count below covers
    // this one request.
    standin->resetRequests();
    replyTo(conversation({{"user", "How do I set up receiving DNS?"}}));
    const Json log = standin->requests("/chat");
    ASSERT_EQ(log["count"], 1);
    // The request was sent without a token, and replyTo() has already checked that it was answered
    // with 200.
    EXPECT_EQ(log["requests"][0]["authorization"], false);
}

}  // namespace
