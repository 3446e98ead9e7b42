/*
 * Runs the chat with the agent: it keeps the conversation, sends questions, and handles voice
 * input and reading aloud. A question starts two competing tasks, the request and its deadline,
 * and whichever finishes first cancels the other, so each question ends in one reply or one error.
 * waiting_ blocks further questions meanwhile. After a failure, lastFailed_ and the restored input
 * let the same question be asked again. Each visible change of state is announced through
 * changed().
 */
#include "ui/agent/agent_model.hpp"

#include <algorithm>
#include <cctype>

#include "ui/core/failure.hpp"
#include "ui/core/http.hpp"
#include "ui/core/i18n.hpp"
#include "ui/core/shown_text.hpp"

namespace quillhaven {

namespace {

// Returns an empty string for text made up of whitespace alone; " hi \n" becomes "hi".
std::string trimmed(std::string_view text) {
    constexpr std::string_view kSpace = " \t\r\n\f\v";
    const auto first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(kSpace);
    return std::string(text.substr(first, last - first + 1));
}

// The Part of the failure a person can read: the agent's status, or the network's own words.
std::string failureOf(std::exception_ptr failure) {
    // Rethrowing lets the catch clauses sort the failure by type. They are tried in order, so the
    // network case has to stand before the general one.
    try {
        std::rethrow_exception(failure);
    } catch (const TransportError& e) {
        const std::string text = withoutBidiControls(e.what());
        return text.empty() ? std::string(_(AgentModel::kUnreachableText)) : text;
    } catch (const std::exception& e) {
        return failureText(e, _(AgentModel::kUnreachableText));
    } catch (...) {
        return _(AgentModel::kUnreachableText);
    }
}

}  // namespace

AgentModel::AgentModel(Setup setup)
    : endpoint_(std::move(setup.endpoint)), speech_(std::move(setup.speech)), timeout_(setup.timeout) {
    // The greeting also guarantees that the conversation is not empty, which the calls to back()
    // in send and runTimeout rely on.
    conversation_.emplace_back("assistant", _(kGreeting));
    if (setup.findRecogniser) recogniser_ = setup.findRecogniser(kRecogniserLanguage);
    if (recogniser_) {
        recogniserConnections_.push_back(recogniser_->signalResult().connect([this](std::string transcript) {
            transcript = withoutBidiControls(transcript);
            if (transcript.empty()) return;
            // Speech is added to what is already typed: "send" followed by the transcript "the
            // report" gives "send the report".
            input_ = input_.empty() ? transcript : input_ + " " + transcript;
            changed();
        }));
        recogniserConnections_.push_back(recogniser_->signalError().connect([this] {
            listening_ = false;
            changed();
        }));
    }
}

AgentModel::~AgentModel() {
    // Disconnected before stop(), so that a late result or error cannot call into a model that is
    // being destroyed.
    for (auto& c : recogniserConnections_) c.disconnect();
    if (recogniser_ && listening_) recogniser_->stop();
    if (speech_) speech_->stop();
}

void AgentModel::dismissError() {
    error_.clear();
    changed();
}

void AgentModel::documentationFailed() {
    error_ = _(kDocumentationFailedText);
    changed();
}

void AgentModel::setInput(std::string text) {
    if (text == input_) return;
    input_ = std::move(text);
    changed();
}

bool AgentModel::canSend() const { return !waiting_ && !trimmed(input_).empty(); }

bool AgentModel::send(std::string text) {
    std::string question = trimmed(text);
    if (question.empty() || waiting_) return false;
    // Asking the unanswered question again sends it again, without a second copy in the list.
    const bool retry = lastFailed_ && conversation_.back().role == "user" && conversation_.back().content == question;
    if (!retry) conversation_.emplace_back("user", question);
    lastFailed_ = false;
    input_.clear();
    waiting_ = true;
    error_.clear();
    changed();
    // The task gets its own copy of the conversation, independent of later additions to the list.
    request_.spawn(runAsk(conversation_, std::move(question)));
    // The request may already have finished inside spawn, and then there is nothing left to time.
    if (waiting_) deadline_.spawn(runTimeout());
    return true;
}

bool AgentModel::sendButton() {
    // Recognition is stopped first, so that voice input does not go on after the question is sent.
    if (listening_) toggleVoice();
    return sendInput();
}

Task<void> AgentModel::runAsk(std::vector<ChatMessage> conversation, std::string question) {
    std::string reply;
    std::exception_ptr failure;
    try {
        reply = co_await endpoint_.ask(std::move(conversation));
    } catch (...) {
        // The exception is kept and handled below, so that the deadline is cancelled on success
        // and failure alike.
        failure = std::current_exception();
    }
    // Without this, the deadline would later report a time-out for a question that has already
    // been settled.
    deadline_.cancelAll();
    if (failure) {
        fail(failureOf(failure), question);
        co_return;
    }
    conversation_.emplace_back("assistant", reply.empty() ? std::string(_(kEmptyReplyText)) : std::move(reply));
    waiting_ = false;
    changed();
}

Task<void> AgentModel::runTimeout() {
    // Taken before the wait, while the last message is still the question that send has just
    // asked.
    const std::string question = conversation_.back().content;
    co_await sleepFor(timeout_);
    // Cancelled before the failure is reported, so a late reply cannot be added after the time-out
    // message.
    request_.cancelAll();
    fail(_(kTimedOutText), question);
}

void AgentModel::fail(std::string text, const std::string& question) {
    error_ = std::move(text);
    waiting_ = false;
    lastFailed_ = true;
    // The question stays in the conversation, and in the input to ask again unless something new
    // was typed meanwhile.
    if (trimmed(input_).empty()) input_ = question;
    changed();
}

void AgentModel::toggleVoice() {
    if (!recogniser_) return;
    if (listening_) {
        recogniser_->stop();
        listening_ = false;
    } else {
        // A pending question blocks starting to listen but not stopping. listening_ then takes the
        // result of start(), so a recogniser that did not start is not shown as listening.
        if (waiting_) return;
        listening_ = recogniser_->start();
    }
    changed();
}

std::string AgentModel::readAloudLanguage(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The search is by substring in lower-cased text, so "Habari yako" is read as Swahili, and
    // text without one of these words as English.
    for (const char* word : {"jambo", "habari", "asante", "tafadhali"})
        if (lower.find(word) != std::string::npos) return "sw-TZ";
    return "en-US";
}

void AgentModel::listen(std::size_t index) {
    // An index out of range or a message from the user is ignored without an error.
    if (index >= conversation_.size() || conversation_[index].role != "assistant") return;
    if (!speech_) {
        error_ = _(kNoSpeechText);
        changed();
        return;
    }
    std::string text = conversation_[index].content;
    std::string language = readAloudLanguage(text);
    // Ends the current reading before speaking_ moves on to the new message.
    speech_->stop();
    speaking_ = index;
    error_.clear();
    changed();
    speechSlot_.start(runSpeech(index, std::move(text), std::move(language)));
}

Task<void> AgentModel::runSpeech(std::size_t index, std::string text, std::string language) {
    Outcome<void> spoken = co_await attempt(speech_->speak(std::move(text), std::move(language)), _(kNoSpeechText));
    // A reading that was replaced may finish late: if message 2 ends while message 4 is marked,
    // the mark for 4 stays.
    if (speaking_ == index) speaking_.reset();
    if (!spoken) error_ = spoken.error;
    changed();
}

void AgentModel::stopSpeaking() {
    speechSlot_.cancel();
    if (speech_) speech_->stop();
    // A change is announced just when something was marked as being read, so calling this while
    // idle causes no redraw.
    if (speaking_) {
        speaking_.reset();
        changed();
    }
}

}  // namespace quillhaven
