#pragma once
// The agent screen's speech facilities on this desktop.

#include <memory>
#include <string>

#include "ui/agent/agent_model.hpp"

namespace quillhaven {

// The desktop's speech recogniser for `language`, or null when none is installed. Debian offers
// no recogniser for Swahili ("sw-TZ"), so today this is always null and voice input stays off
// with its reason in the button's tooltip; a recogniser added later plugs in here.
std::unique_ptr<SpeechRecogniser> findDesktopRecogniser(const std::string& language);

// The agent endpoint of this build, reading aloud with espeak-ng, and the desktop's recogniser.
AgentModel::Setup desktopAgentSetup();

}  // namespace quillhaven
