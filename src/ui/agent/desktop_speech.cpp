/*
 * Assembles the chat model's setup from the configured endpoint, an eSpeak reader and a finder
 * that returns null whatever language it is given.
 */
#include "ui/agent/desktop_speech.hpp"

#include "ui/agent/espeak_speech.hpp"
#include "ui/core/service_addresses.hpp"

namespace quillhaven {

std::unique_ptr<SpeechRecogniser> findDesktopRecogniser(const std::string&) { return nullptr; }

AgentModel::Setup desktopAgentSetup() {
    AgentModel::Setup setup;
    setup.endpoint = serviceAddresses().agentEndpoint;
    setup.speech = std::make_unique<EspeakSpeech>();
    setup.findRecogniser = &findDesktopRecogniser;
    return setup;
}

}  // namespace quillhaven
