#pragma once
// The recipients of a campaign, read from pasted text. Pure functions: no widgets, no main loop.
//
// The text is split at every run of white space, commas and semicolons; pieces are trimmed and
// empty ones dropped. A display name with an address in angle brackets ("Amina Mwakyusa"
// <amina@kilimacoffee.co.tz>, quoted or not) counts as that one address, and a comma or semicolon
// inside double quotes belongs to the name. Each address is checked for the shape of an e-mail
// address (non-ASCII characters are allowed); what does not have it is reported, not sent.
// Duplicates are those that differ only in the case of ASCII letters: the first spelling is kept,
// in order of first appearance.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quillhaven::mail {

struct RecipientList {
    std::vector<std::string> addresses;  // unique, in order of first appearance
    std::vector<std::string> invalid;    // pieces that are not addresses, each once, in order
};

RecipientList parseRecipients(std::string_view text);

// One @, a local part of at most 64 bytes, a domain of dot-separated non-empty labels with at
// least one dot, at most 254 bytes in all, valid UTF-8, and no white space, control characters
// or the characters < > ( ) [ ] , ; : " \.
bool looksLikeAddress(std::string_view address);

// The line that names the pieces that are not addresses (the first few of them); empty when
// there are none.
std::string invalidRecipientsText(const std::vector<std::string>& invalid, std::size_t named = 5);

}  // namespace quillhaven::mail
