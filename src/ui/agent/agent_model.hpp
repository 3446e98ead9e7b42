#pragma once
// The help-agent chat (/apps/agent): the conversation held on screen, one question at a time sent
// with the whole conversation to the agent endpoint, replies read aloud in Swahili or English,
// and voice input where the desktop offers a recogniser.

#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/agent/speech.hpp"
#include "ui/core/superseding.hpp"
#include "ui/core/task.hpp"
#include "ui/core/i18n.hpp"
#include "ui/service/agent.hpp"

namespace quillhaven {

class AgentModel {
public:
    // The first message of every conversation (translated where it is shown, and sent as shown).
    static constexpr const char* kGreeting =
        N_("Hello! I\u2019m the Quillhaven Agent. Ask me about setting up your domains, receiving email, sending, "
           "webhooks, or billing.");
    static constexpr std::array<const char*, 4> kSuggestions = {
        N_("How do I set up receiving DNS?"),
        N_("How does webhook signing work?"),
        N_("How do I send email from my domain?"),
        N_("How do wallet top-ups work?"),
    };
    static constexpr const char* kEmptyReplyText = N_("I could not complete that request. Please try again.");
    static constexpr const char* kUnreachableText = N_("Could not reach the Quillhaven Agent.");
    static constexpr const char* kTimedOutText =
        N_("The Quillhaven Agent did not answer in time. Check your connection and ask again.");
    static constexpr const char* kNoSpeechText = N_("This reply could not be read aloud.");
    static constexpr const char* kPlaceholder = N_("Ask Quillhaven Agent anything\u2026");
    static constexpr const char* kListeningPlaceholder = N_("Listening in Swahili or English\u2026");
    static constexpr const char* kVoiceUnavailableText =
        N_("Voice input needs a speech recogniser for Swahili (sw-TZ), and none is installed on this computer.");
    static constexpr const char* kRecogniserLanguage = "sw-TZ";
    static constexpr const char* kDocumentationFailedText = N_("Could not open the documentation.");

    // Finds the desktop's speech recogniser for a language; null when there is none.
    using RecogniserFinder = std::function<std::unique_ptr<SpeechRecogniser>(const std::string& language)>;

    struct Setup {
        Setup() {}
        std::string endpoint;
        std::unique_ptr<SpeechOutput> speech;  // null: replies cannot be read aloud
        RecogniserFinder findRecogniser;       // empty: no voice input
        // A question that has no answer by then fails, so a silent endpoint cannot hold the chat.
        std::chrono::milliseconds timeout{60000};
    };

    explicit AgentModel(Setup setup);
    ~AgentModel();
    AgentModel(const AgentModel&) = delete;
    AgentModel& operator=(const AgentModel&) = delete;

    // --- The conversation ---
    const std::vector<ChatMessage>& conversation() const noexcept { return conversation_; }
    bool showSuggestions() const noexcept { return conversation_.size() == 1; }
    bool waiting() const noexcept { return waiting_; }
    const std::string& errorText() const noexcept { return error_; }
    void dismissError();
    // "Documentation" could not open the documentation site.
    void documentationFailed();

    // --- The input row ---
    const std::string& input() const noexcept { return input_; }
    void setInput(std::string text);
    // Sends the text (trimmed) as the next question; nothing when it is blank or a question is
    // still waiting. True when it was sent.
    bool send(std::string text);
    // Enter in the input: sends the input; voice input stays on.
    bool sendInput() { return send(input_); }
    // The send button: stops voice input first, then sends the input.
    bool sendButton();
    bool canSend() const;
    const char* placeholder() const { return listening_ ? _(kListeningPlaceholder) : _(kPlaceholder); }

    // --- Voice input ---
    bool voiceAvailable() const noexcept { return recogniser_ != nullptr; }
    bool listening() const noexcept { return listening_; }
    bool voiceEnabled() const noexcept { return voiceAvailable() && !waiting_; }
    const char* voiceLabel() const { return listening_ ? _("Stop voice input") : _("Start voice input"); }
    void toggleVoice();

    // --- Reading aloud ---
    // "sw-TZ" when the text holds, in any case, "jambo", "habari", "asante" or "tafadhali";
    // "en-US" otherwise.
    static std::string readAloudLanguage(std::string_view text);
    // Reads the assistant message at `index` aloud, cancelling what is being read.
    void listen(std::size_t index);
    // The message being read aloud, if any.
    std::optional<std::size_t> speaking() const noexcept { return speaking_; }
    // Stops reading aloud (the screen does this when it is left).
    void stopSpeaking();

    sigc::signal<void()>& signalChanged() { return changed_; }

private:
    Task<void> runAsk(std::vector<ChatMessage> conversation, std::string question);
    Task<void> runTimeout();
    Task<void> runSpeech(std::size_t index, std::string text, std::string language);
    void fail(std::string text, const std::string& question);
    void changed() { changed_.emit(); }

    service::AgentEndpoint endpoint_;
    std::unique_ptr<SpeechOutput> speech_;
    std::unique_ptr<SpeechRecogniser> recogniser_;
    std::chrono::milliseconds timeout_;
    std::vector<ChatMessage> conversation_;
    std::string input_;
    bool waiting_ = false;
    bool lastFailed_ = false;
    bool listening_ = false;
    std::string error_;
    std::optional<std::size_t> speaking_;
    sigc::signal<void()> changed_;
    std::vector<sigc::connection> recogniserConnections_;
    // Declared after the state their coroutines write. A question and its time-out each have a
    // scope, so that whichever ends first can cancel the other.
    TaskScope request_;
    TaskScope deadline_;
    Superseding speechSlot_;
};

}  // namespace quillhaven
