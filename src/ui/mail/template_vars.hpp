#pragma once
// Saved templates and their {{name}} placeholders.
//
// A placeholder is two opening braces, optional white space, a name of one or more ASCII letters,
// digits, underscores, full stops or hyphens, optional white space and two closing braces. The
// variables of a template are the distinct names in its subject, plain-text body and HTML body,
// in the order they first appear (the three texts taken in that order); names are
// case-sensitive and the white space inside the braces does not matter.

#include <string>
#include <string_view>
#include <vector>

#include "ui/core/outbound.hpp"

namespace quillhaven {

// The distinct placeholder names of one text, in order of first appearance.
std::vector<std::string> templateVariables(std::string_view text);
// The variables of a template (a missing body counts as empty text).
std::vector<std::string> templateVariables(const Template& t);

}  // namespace quillhaven
