#pragma once
// The help agent's small knowledge base: which topic a question is about, which language it is
// asked in, and the answer, in English or Swahili. Rule-based on purpose: the demo needs useful,
// repeatable answers, not a language model.

#include <string>
#include <string_view>
#include <vector>

namespace quillhaven::standin::agent {

enum class Language { English, Swahili };

struct Turn {
    std::string role;  // "user" or "assistant"
    std::string content;
};

// Swahili when the text reads as Swahili (a greeting or courtesy word, or several common
// Swahili words); English otherwise.
Language languageOf(std::string_view text);

// The topic a text is about ("receiving", "webhooks", ...), or empty when none stands out.
std::string topicOf(std::string_view text);

// The answer to the conversation's latest user turn, in that turn's language. Earlier user turns
// give the topic of a follow-up question ("tell me more"). The caller hands only recent turns.
std::string replyTo(const std::vector<Turn>& recent);

}  // namespace quillhaven::standin::agent
