#pragma once
// The desktop's speech facilities as the agent screen uses them: reading a reply aloud, and voice
// input. The screen's model only sees these interfaces; which engine stands behind them is the
// host's choice.

#include <sigc++/signal.h>

#include <string>

#include "ui/core/task.hpp"

namespace quillhaven {

// Reads text aloud.
class SpeechOutput {
public:
    virtual ~SpeechOutput() = default;
    // Speaks the whole text in `language` ("sw-TZ" or "en-US"); ends when it has been spoken, or
    // early when stop() is called or another speak() starts. Throws ShownError when the text cannot
    // be spoken (no audio output, no voice).
    virtual Task<void> speak(std::string text, std::string language) = 0;
    // Stops what is being spoken, at once.
    virtual void stop() = 0;
};

// Turns speech into text.
class SpeechRecogniser {
public:
    virtual ~SpeechRecogniser() = default;
    // Starts listening; false when it could not start.
    virtual bool start() = 0;
    virtual void stop() = 0;
    // The best transcript of each result, as it arrives.
    sigc::signal<void(std::string)>& signalResult() { return result_; }
    // Recognition failed; listening has ended.
    sigc::signal<void()>& signalError() { return error_; }

private:
    sigc::signal<void(std::string)> result_;
    sigc::signal<void()> error_;
};

}  // namespace quillhaven
