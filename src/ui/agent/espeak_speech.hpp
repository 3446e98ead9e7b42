#pragma once
// Reading aloud with espeak-ng, played through the desktop's sound server (PulseAudio, or
// PipeWire's PulseAudio service). Synthesis and playback run on a worker thread; the window never
// waits for them.

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "ui/agent/speech.hpp"
#include "ui/core/i18n.hpp"

namespace quillhaven {

namespace speech {

inline constexpr const char* kNoAudioOutputText =
    N_("No audio output is available on this computer, so the reply cannot be read aloud.");
inline constexpr const char* kNoEngineText = N_("Reading aloud is not available: the espeak-ng voices are not installed.");

// The espeak-ng voice for a language tag: "sw" for Swahili, "en-us" for everything else.
std::string voiceFor(const std::string& language);

// Receives each piece of synthesised audio (16-bit mono samples); false stops the synthesis.
using AudioSink = std::function<bool(const short* samples, std::size_t count)>;

// The engine's sample rate (starting the engine once); throws ShownError when it cannot start.
int sampleRate();

// Synthesises `text` with `voice`, handing the audio to `sink` piece by piece. One synthesis runs
// at a time in the process (the engine is not reentrant); throws ShownError when the engine or
// the voice is missing.
void synthesise(const std::string& text, const std::string& voice, const AudioSink& sink);

}  // namespace speech

class EspeakSpeech : public SpeechOutput {
public:
    EspeakSpeech() = default;
    ~EspeakSpeech() override;

    Task<void> speak(std::string text, std::string language) override;
    void stop() override;

private:
    std::shared_ptr<std::atomic<bool>> current_;  // the stop flag of what is being spoken
};

}  // namespace quillhaven
