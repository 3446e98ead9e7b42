// Reading aloud with espeak-ng: Swahili and English sentences synthesised into a buffer, and
// playback through a sound server: none (the clear "no audio output" failure), and a private
// PulseAudio server with a null sink where the machine has pulseaudio.
#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "run_loop.hpp"
#include "ui/agent/espeak_speech.hpp"
#include "ui/core/failure.hpp"

using namespace quillhaven;

namespace {

// What a synthesis produced: the sample count over all pieces, and the largest distance from zero,
// which tells speech from silence.
struct Heard {
    std::size_t samples = 0;
    int loudest = 0;
};

// The sink copies each piece, and returns true to ask for more. The buffer is read straight after
// the call, which relies on `synthesise` delivering everything before it returns.
Heard synthesiseToBuffer(const std::string& text, const std::string& voice) {
    std::vector<short> buffer;
    speech::synthesise(text, voice, [&](const short* samples, std::size_t count) {
        buffer.insert(buffer.end(), samples, samples + count);
        return true;
    });
    Heard heard;
    heard.samples = buffer.size();
    // Widened to int before `abs`, because -32768 has no positive counterpart in a short; this way
    // it counts as 32768.
    for (short s : buffer) heard.loudest = std::max(heard.loudest, std::abs(static_cast<int>(s)));
    return heard;
}

TEST(Speech, VoicesFollowTheLanguage) {
    EXPECT_EQ(speech::voiceFor("sw-TZ"), "sw");
    EXPECT_EQ(speech::voiceFor("en-US"), "en-us");
    // An empty language falls back to the English voice.
    EXPECT_EQ(speech::voiceFor(""), "en-us");
}

TEST(Speech, SwahiliAndEnglishSentencesComeOutAsAudio) {
    const int rate = speech::sampleRate();
    ASSERT_GT(rate, 0);
    const std::pair<const char*, const char*> sentences[] = {
        {"Habari! Ongeza rekodi ya MX kwenye kikoa chako.", "sw"},
        {"Add the MX record at your DNS provider.", "en-us"},
    };
    for (const auto& [text, voice] : sentences) {
        SCOPED_TRACE(voice);
        const Heard heard = synthesiseToBuffer(text, voice);
        // The rate is samples per second, so at 22050 a sentence needs at least 22051 samples to
        // pass.
        EXPECT_GT(heard.samples, static_cast<std::size_t>(rate));  // more than a second of speech
        EXPECT_GT(heard.loudest, 1000);                            // and not silence
    }
}

TEST(Speech, ASinkThatSaysStopEndsTheSynthesisEarly) {
    std::size_t pieces = 0;
    speech::synthesise("This sentence is long enough to come out in many pieces of audio, one after another.", "en-us",
                       [&](const short*, std::size_t) { return ++pieces < 2; });
    EXPECT_EQ(pieces, 2u);
    // The engine is free again afterwards.
    EXPECT_GT(synthesiseToBuffer("Asante.", "sw").samples, 0u);
}

// Sets an environment variable for one scope.
class ScopedEnv {
public:
    // The name is kept as a pointer, so it must outlive this object; a string literal does. The
    // old value is optional so that a variable set to an empty string is restored as such, while
    // one that was unset is removed again.
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = g_getenv(name)) old_ = old;
        g_setenv(name, value.c_str(), TRUE);
    }
    ~ScopedEnv() {
        if (old_)
            g_setenv(name_, old_->c_str(), TRUE);
        else
            g_unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

struct Spoken {
    bool done = false;
    std::string error;
};

// Text and language are taken by value because the coroutine outlives the spawning expression.
// `speech` and `out` are references and must stay alive until it ends. `attempt` turns a failure
// into an error text, and `done` is set last, so whoever sees it can read the error.
Task<void> speakInto(SpeechOutput& speech, std::string text, std::string language, Spoken& out) {
    Outcome<void> result = co_await attempt(speech.speak(std::move(text), std::move(language)), "failed");
    out.error = result.error;
    out.done = true;
}

TEST(Speech, WithoutASoundServerListenSaysSo) {
    const std::string folder = test::temporaryFolder("quillhaven-nosound");
    // The path lies in a fresh folder where nothing creates the socket, so connecting fails even
    // on a machine with a sound server of its own.
    ScopedEnv server("PULSE_SERVER", "unix:" + folder + "/no-such-socket");
    EspeakSpeech speech;
    Spoken spoken;
    TaskScope scope;
    scope.spawn(speakInto(speech, "Habari", "sw-TZ", spoken));
    ASSERT_TRUE(test::runUntil([&] { return spoken.done; }));
    EXPECT_EQ(spoken.error, speech::kNoAudioOutputText);
    rmdir(folder.c_str());
}

// A PulseAudio server of the test's own, playing into a null sink.
class PrivateSoundServer {
public:
    // If the program is missing or can't be started, `pid_` stays 0 and `running()` is false,
    // which lets the test skip itself.
    PrivateSoundServer() {
        gchar* program = g_find_program_in_path("pulseaudio");
        if (!program) return;
        folder_ = test::temporaryFolder("quillhaven-sound");
        socket_ = folder_ + "/native";
        const std::string protocol = "module-native-protocol-unix socket=" + socket_ + " auth-anonymous=1";
        std::vector<std::string> args = {program,       "--daemonize=no",          "--exit-idle-time=-1",
                                         "-n",          "--disable-shm=yes",       "--use-pid-file=no",
                                         "--system=no", "--load=module-null-sink", "--load=" + protocol};
        g_free(program);
        // `argv` only points into the strings in `args`, which must therefore stay unchanged until
        // the spawn. The list ends with a null, as the spawn call requires.
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // This is a copy of the environment, so the changes reach only the child. Its home and
        // runtime folders move into the temporary folder, away from the user's own PulseAudio
        // files.
        gchar** env = g_get_environ();
        env = g_environ_setenv(env, "XDG_RUNTIME_DIR", folder_.c_str(), TRUE);
        env = g_environ_setenv(env, "HOME", folder_.c_str(), TRUE);
        GError* error = nullptr;
        // Without the do-not-reap flag GLib would collect the child itself, and the `waitpid` in
        // the destructor would have nothing to wait for.
        const auto flags = static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL |
                                                    G_SPAWN_STDERR_TO_DEV_NULL);
        const bool started = g_spawn_async(nullptr, argv.data(), env, flags, nullptr, nullptr, &pid_, &error);
        g_strfreev(env);
        if (!started) {
            g_clear_error(&error);
            pid_ = 0;
            return;
        }
        // A started process isn't ready until its socket exists. The outcome of the wait isn't
        // kept, since `running()` looks for the socket again.
        test::runUntil([&] { return g_file_test(socket_.c_str(), G_FILE_TEST_EXISTS); }, 10000);
    }
    ~PrivateSoundServer() {
        if (pid_) {
            kill(pid_, SIGTERM);
            int status = 0;
            // Waiting for the exit comes before the folder is removed, so the server can't write
            // into it during the removal, and no zombie is left.
            waitpid(pid_, &status, 0);
            g_spawn_close_pid(pid_);
        }
        if (!folder_.empty()) {
            // The path passes through a shell, so it is quoted.
            gchar* quoted = g_shell_quote(folder_.c_str());
            std::system(("rm -rf " + std::string(quoted)).c_str());
            g_free(quoted);
        }
    }
    bool running() const { return pid_ && g_file_test(socket_.c_str(), G_FILE_TEST_EXISTS); }
    std::string address() const { return "unix:" + socket_; }

private:
    std::string folder_;
    std::string socket_;
    GPid pid_ = 0;
};

TEST(Speech, ThroughASoundServerASecondListenCancelsTheFirst) {
    // Declared first and so destroyed last: the speech output goes, then the environment variable
    // is restored, then the server stops.
    PrivateSoundServer sound;
    if (!sound.running()) GTEST_SKIP() << "pulseaudio is not installed";
    ScopedEnv server("PULSE_SERVER", sound.address());
    EspeakSpeech speech;
    TaskScope scope;

    Spoken first, second;
    // A long reading, then another one: the first ends at once, without an error.
    std::string longText;
    // Forty sentences of 59 characters make 2,360, far more than can be read aloud before the
    // second request comes.
    for (int i = 0; i < 40; ++i) longText += "This is a long reply that takes a long time to read aloud. ";
    scope.spawn(speakInto(speech, longText, "en-US", first));
    test::runFor(300);
    // Shows that the first reading was still under way, so its end further down comes from the
    // second one and not from running out of text.
    EXPECT_FALSE(first.done);
    scope.spawn(speakInto(speech, "Asante kwa kutumia Quillhaven.", "sw-TZ", second));
    ASSERT_TRUE(test::runUntil([&] { return first.done && second.done; }));
    // Being replaced counts as a normal end, so no error is reported for it.
    EXPECT_EQ(first.error, "");
    EXPECT_EQ(second.error, "");

    // stop() ends a reading that is under way.
    Spoken third;
    scope.spawn(speakInto(speech, longText, "en-US", third));
    test::runFor(300);
    speech.stop();
    ASSERT_TRUE(test::runUntil([&] { return third.done; }));
    EXPECT_EQ(third.error, "");
}

}  // namespace
