/*
 * Runs findVerification over sample mails and compares the codes and links it returns with the
 * expected lists. The first test walks a table of English and Swahili mails, in plain text or
 * HTML, mixing real codes with look-alikes such as dates, amounts, phone numbers and order
 * numbers. The second feeds it a body of over 5 MiB and checks that the code at the start comes
 * first and that few codes come back.
 */
#include "ui/tempo_mail/verification_finder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quillhaven;

namespace {

// One mail and what must be found in it. The codes and links are compared as whole vectors, so
// order and repeats count, and an empty list means that nothing of that kind may be reported.
struct Case {
    const char* name;
    std::string subject;
    std::string text;
    std::string html;
    std::vector<std::string> codes;
    std::vector<std::string> links;
};

// Some rows also fix the form of a result. "123 456" is reported as 123456, and its later
// ungrouped mention adds no second entry, while K7P-2QX keeps its hyphen. In HTML, the colour
// #123456 inside the style element must not pass for a code, and &amp; in an href comes back as a
// plain &.
TEST(VerificationFinder, PicksOutCodesAndVerificationLinksOfRealLookingMail) {
    const Case cases[] = {
        {"plain English code",
         "Your Kilima account",
         "Hello,\n\nYour verification code is 482913. It expires in 10 minutes.\n\nIf you did not ask for it, "
         "ignore this email.",
         "",
         {"482913"},
         {}},
        {"code before its word, in the subject",
         "771203 is your Duka Online code",
         "Thanks for signing up.",
         "",
         {"771203"},
         {}},
        {"Swahili msimbo, with a phone number to call that is not a code",
         "Thibitisha akaunti yako",
         "Habari Amina,\n\nMsimbo wako wa kuthibitisha ni 839204. Usimpe mtu yeyote msimbo huu.\n"
         "Kwa msaada piga simu 0712 345 678 au +255 754 000 111.",
         "",
         {"839204"},
         {}},
        {"Swahili nambari with a colon, a date with its year beside it",
         "Nambari ya uthibitisho",
         "Nambari yako ya uthibitisho: 4471\nImetumwa tarehe 15 Desemba 2026 saa 10:30.",
         "",
         {"4471"},
         {}},
        {"English date and time next to the word code are not codes",
         "Security code",
         "Your code was requested on December 15, 2026 at 10:45. The code is 5520 and works once.",
         "",
         {"5520"},
         {}},
        {"several codes, a grouped one and a letter-digit one, each once",
         "Your sign-in codes",
         "Your one-time code: 123 456\nBackup code: K7P-2QX\nAgain, your code is 123456.",
         "",
         {"123456", "K7P-2QX"},
         {}},
        {"an amount and an order number beside the word code are not codes",
         "Order 58812 confirmed",
         "Use promo code SAVE10 at checkout. Your order 58812 of TZS 25000 is on its way.",
         "",
         {"SAVE10"},
         {}},
        {"HTML only, the code in its own element",
         "Verify your email",
         "",
         "<html><head><style>.code{color:#123456;font-size:28px}</style></head><body><p>Your verification code "
         "is</p><h1 class=\"code\">905 117</h1><p>Valid for 15 minutes.</p></body></html>",
         {"905117"},
         {}},
        {"HTML only, a button link whose text speaks of confirming",
         "Welcome to Safari Tickets",
         "",
         "<p>Hi!</p><p><a href=\"https://tickets.example.co.tz/e/9f8a7?u=42&amp;s=x\" style=\"color:#fff\">Confirm "
         "my email</a></p><p><a href=\"https://tickets.example.co.tz/help\">Help</a></p>",
         {},
         {"https://tickets.example.co.tz/e/9f8a7?u=42&s=x"}},
        {"plain text, links whose path speaks of verifying; http and other schemes never",
         "Activate your account",
         "Activate here: https://app.example.com/account/activate?token=ab12cd.\n"
         "Or the old way: http://app.example.com/verify?token=ab12cd\n"
         "Unsubscribe: https://app.example.com/unsubscribe\n"
         "Open the app: javascript:alert(1) or mailto:verify@example.com",
         "",
         {},
         {"https://app.example.com/account/activate?token=ab12cd"}},
        {"Swahili sentence before a link",
         "Karibu",
         "Bofya kiungo hiki kuthibitisha barua pepe yako: https://duka.co.tz/k/Zx81\nAsante.",
         "",
         {},
         {"https://duka.co.tz/k/Zx81"}},
        {"no code word, no code: a year, an amount and a reference",
         "Your receipt",
         "Payment of 15000 received in 2026. Reference 88421907.",
         "",
         {},
         {}},
        {"lower-case words and plain capitals are not letter-digit codes",
         "Your OTP",
         "Your OTP for iPhone14 pairing: G4H2K9",
         "",
         {"G4H2K9"},
         {}},
    };
    for (const Case& c : cases) {
        const VerificationFindings found = findVerification(c.subject, c.text, c.html);
        // EXPECT lets the remaining rows run after a mismatch, and the row's name tells which mail
        // failed.
        EXPECT_EQ(found.codes, c.codes) << c.name;
        EXPECT_EQ(found.links, c.links) << c.name;
    }
}

TEST(VerificationFinder, ReadsOnlyTheBeginningOfAHugeBody) {
    // The wanted code stands before the filler, which repeats 13579 beside the word code until the
    // text reaches 5 MiB.
    std::string text = "Your verification code is 246810.\n";
    while (text.size() < 5 * 1024 * 1024) text += "Lorem ipsum dolor sit amet, code 13579 consectetur. ";
    const VerificationFindings found = findVerification("Welcome", text, "");
    // ASSERT ends the test here on an empty list, since calling front() on it would be undefined.
    ASSERT_FALSE(found.codes.empty());
    EXPECT_EQ(found.codes.front(), "246810");
    // A limit of three leaves room for 13579 next to 246810, but not for an entry per filler
    // sentence.
    EXPECT_LE(found.codes.size(), 3u);
}

}  // namespace
