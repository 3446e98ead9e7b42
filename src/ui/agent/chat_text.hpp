#pragma once
// How a message's text is drawn.

#include <string>
#include <string_view>

namespace quillhaven::chat {

// Lines are laid out by breaking at spaces; a run of letters with no break opportunity costs time
// that grows with the square of its length (a 100 KB "word" holds the window for a minute). Such
// runs get an invisible break opportunity (U+200B) every `every` characters; ordinary words and
// addresses, far shorter, are left alone.
std::string withBreakOpportunities(std::string_view text, std::size_t every = 200);

}  // namespace quillhaven::chat
