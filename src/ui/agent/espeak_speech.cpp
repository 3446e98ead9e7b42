/*
 * Reads text aloud by running eSpeak on a worker and passing each piece of sound to a PulseAudio
 * stream as it is made. The engine is shared by the whole process, so one lock covers each use of
 * it. A reading is stopped through a shared flag that the worker checks at each piece, so stop
 * returns without waiting.
 */
#include "ui/agent/espeak_speech.hpp"

#include <espeak-ng/speak_lib.h>
#include <pulse/error.h>
#include <pulse/simple.h>

#include <mutex>

#include "ui/core/failure.hpp"
#include "ui/core/worker.hpp"

namespace quillhaven {

namespace speech {

namespace {

std::mutex& engineLock() {
    static std::mutex lock;
    return lock;
}

// What one synthesis call hands the engine's callback.
struct Synthesis {
    const AudioSink* sink = nullptr;
    bool stopped = false;
};

// Returning 1 tells the engine to give up, and 0 to go on. Once the sink has refused a piece,
// later calls are turned away without reaching it.
int onAudio(short* samples, int count, espeak_EVENT* events) {
    auto* synthesis = events ? static_cast<Synthesis*>(events->user_data) : nullptr;
    if (!synthesis || synthesis->stopped) return 1;
    if (samples && count > 0 && !(*synthesis->sink)(samples, static_cast<std::size_t>(count))) {
        synthesis->stopped = true;
        return 1;  // aborts the synthesis
    }
    return 0;
}

// Called with the engine lock held.
int startEngine() {
    // Runs once per process, so a failed start is remembered and each later call throws as well.
    static int rate = [] {
        // Without DONT_EXIT, a missing data folder ends the whole process.
        const int r = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 100, nullptr, espeakINITIALIZE_DONT_EXIT);
        if (r > 0) espeak_SetSynthCallback(&onAudio);
        return r;
    }();
    if (rate <= 0) throw ShownError(_(kNoEngineText));
    return rate;
}

}  // namespace

// Matches the prefix: "sw-TZ" gives "sw", while "en-US" gives "en-us".
std::string voiceFor(const std::string& language) { return language.rfind("sw", 0) == 0 ? "sw" : "en-us"; }

int sampleRate() {
    std::lock_guard<std::mutex> hold(engineLock());
    return startEngine();
}

void synthesise(const std::string& text, const std::string& voice, const AudioSink& sink) {
    std::lock_guard<std::mutex> hold(engineLock());
    startEngine();
    if (espeak_SetVoiceByName(voice.c_str()) != EE_OK && espeak_SetVoiceByName("en") != EE_OK)
        throw ShownError(_(kNoEngineText));
    Synthesis synthesis;
    synthesis.sink = &sink;
    // The size counts the terminating zero. Output is synchronous, so the callback is finished
    // with the local `synthesis` before it goes out of scope.
    espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, &synthesis);
    espeak_Synchronize();
}

}  // namespace speech

namespace {

// A playback stream on the default sound server, closed with its owner.
class Playback {
public:
    explicit Playback(int rate) {
        const pa_sample_spec format{PA_SAMPLE_S16LE, static_cast<uint32_t>(rate), 1};
        // A short buffer, so that a stopped reading falls silent at once.
        pa_buffer_attr buffer;
        buffer.maxlength = static_cast<uint32_t>(-1);
        // At 22050 samples a second this is 4410 samples, or 8820 bytes. The fields set to -1
        // leave the choice to the server.
        buffer.tlength = static_cast<uint32_t>(rate / 5 * 2);  // 200 ms of 16-bit samples
        buffer.prebuf = static_cast<uint32_t>(-1);
        buffer.minreq = static_cast<uint32_t>(-1);
        buffer.fragsize = static_cast<uint32_t>(-1);
        int error = 0;
        stream_ = pa_simple_new(nullptr, "Quillhaven", PA_STREAM_PLAYBACK, nullptr, _("Read reply aloud"), &format, nullptr,
                                &buffer, &error);
        // Throwing here skips the destructor, so pa_simple_free never gets a null stream.
        if (!stream_) throw ShownError(_(speech::kNoAudioOutputText));
    }
    ~Playback() { pa_simple_free(stream_); }
    Playback(const Playback&) = delete;
    Playback& operator=(const Playback&) = delete;

    bool write(const short* samples, std::size_t count) {
        int error = 0;
        return pa_simple_write(stream_, samples, count * sizeof(short), &error) == 0;
    }
    void drain() {
        int error = 0;
        pa_simple_drain(stream_, &error);
    }
    void flush() {
        int error = 0;
        pa_simple_flush(stream_, &error);
    }

private:
    pa_simple* stream_ = nullptr;
};

}  // namespace

EspeakSpeech::~EspeakSpeech() { stop(); }

// Drops only this object's share of the flag; the worker's copy keeps it alive until the work
// ends.
void EspeakSpeech::stop() {
    if (current_) current_->store(true);
    current_.reset();
}

Task<void> EspeakSpeech::speak(std::string text, std::string language) {
    stop();
    // A fresh flag for each reading, so starting a new one cannot revive the one just stopped.
    auto stopped = std::make_shared<std::atomic<bool>>(false);
    current_ = stopped;
    std::function<void()> work = [text = std::move(text), voice = speech::voiceFor(language), stopped] {
        Playback playback(speech::sampleRate());
        bool failed = false;
        speech::synthesise(text, voice, [&](const short* samples, std::size_t count) {
            if (*stopped) return false;
            if (!playback.write(samples, count)) failed = true;
            return !failed;
        });
        // A stopped reading discards the sound still queued; a finished one waits until it has
        // been heard, since closing the stream would cut it off.
        if (*stopped)
            playback.flush();
        else if (!failed)
            playback.drain();
        if (failed) throw ShownError(_(speech::kNoAudioOutputText));
    };
    co_await onWorker(std::move(work));
}

}  // namespace quillhaven
