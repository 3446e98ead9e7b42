#include "ui/agent/desktop_speech.hpp"

#include <quillhaven/settings.hpp>

#include "ui/agent/espeak_speech.hpp"

namespace quillhaven {

std::unique_ptr<SpeechRecogniser> findDesktopRecogniser(const std::string&) { return nullptr; }

AgentModel::Setup desktopAgentSetup() {
    AgentModel::Setup setup;
    setup.endpoint = settings::kAgentEndpoint;
    setup.speech = std::make_unique<EspeakSpeech>();
    setup.findRecogniser = &findDesktopRecogniser;
    return setup;
}

}  // namespace quillhaven
