#pragma once
// What a sign-up or verification mail wants from its reader: a one-time code to type somewhere,
// or a link to follow. Picked out of a temporary inbox's message so that the screen can offer
// "Copy code 482913" and "Open link" above the body.
//
// A code is a run of 4 to 8 digits (or two groups of three, "482 913"), or a short code of
// capital letters and digits ("K7P-2QX"), standing within a few words of a word that names it:
// code, OTP, PIN, verification, passcode, or in Swahili nambari, msimbo, uthibitisho. A number
// that is part of a longer one (a phone number), a year next to a month, an amount next to its
// currency, or an order or account number is not a code.
//
// A link is an https address whose path, or whose words (the link text in HTML, the sentence
// before it in plain text), speak of verifying, confirming or activating. Addresses of any other
// scheme are never offered.

#include <string>
#include <string_view>
#include <vector>

namespace quillhaven {

struct VerificationFindings {
    std::vector<std::string> codes;  // in the order they appear, without repeats
    std::vector<std::string> links;  // full https addresses, in order, without repeats
    bool empty() const { return codes.empty() && links.empty(); }
};

// Reads the subject and the text body, or the HTML body when the text body is empty. Only the
// beginning of a long body is read: that is where such mail puts what matters.
VerificationFindings findVerification(std::string_view subject, std::string_view textBody, std::string_view htmlBody);

}  // namespace quillhaven
