/*
 * Writes a draft reply in Swahili or English from fixed phrases and pieces of the received
 * message. The body is split into trimmed lines, from which the sender's signed name and a first
 * sentence to quote are taken; keywords in the subject and body choose the sentence about what
 * happens next. A piece that cannot be found is left out of the draft, so even an empty message
 * gets a complete reply. No state is kept between calls.
 */
#include "reply_writer.hpp"

#include <glib.h>

#include <array>
#include <string_view>
#include <vector>

#include "agent_knowledge.hpp"
#include "http.hpp"

namespace quillhaven::standin {

namespace {

using agent::Language;

// Blank lines are kept because firstSentence uses them as paragraph breaks. "a\r\n\nb" gives "a",
// "" and "b"; empty text gives one empty line.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::string current;
    for (char c : text) {
        if (c == '\n') {
            out.push_back(trim(current));
            current.clear();
        } else if (c != '\r') {
            current += c;
        }
    }
    out.push_back(trim(current));
    return out;
}

// Only the line is lower-cased, so the words must be given in lower case. They match as prefixes:
// "regards" also fits "Regards,".
bool startsWithAny(const std::string& line, std::initializer_list<std::string_view> words) {
    const std::string lower = lowerAscii(line);
    for (auto word : words)
        if (lower.rfind(word, 0) == 0) return true;
    return false;
}

// Matches inside longer words too, so "price" also finds "prices".
bool containsAny(const std::string& text, std::initializer_list<std::string_view> words) {
    const std::string lower = lowerAscii(text);
    for (auto word : words)
        if (lower.find(word) != std::string::npos) return true;
    return false;
}

const std::initializer_list<std::string_view> kGreetings = {
    "hello",   "hi ",      "hi,",    "dear",  "good morning", "good afternoon", "habari",
    "hujambo", "shikamoo", "salamu", "ndugu", "mpendwa",      "jambo"};
const std::initializer_list<std::string_view> kClosings = {"regards",   "kind regards", "best",     "thanks",
                                                           "thank you", "sincerely",    "cheers",   "asante",
                                                           "wako",      "kila la heri", "wasalaam", "shukrani"};

// A sign-off name: one to three words of letters, each starting with a capital.
bool looksLikeName(const std::string& line) {
    // The limit counts bytes, so accented letters use up more than one.
    if (line.empty() || line.size() > 40) return false;
    int words = 0;
    bool wordStart = true;
    // Bytes from 0x80 up belong to non-ASCII UTF-8 characters and are accepted anywhere in a word.
    // The unsigned type matters: as negative chars they would fall below 0x80 and be refused.
    // "Juma Ali" passes with two words, while "see you" fails at its first letter.
    for (unsigned char c : line) {
        if (c == ' ') {
            wordStart = true;
            continue;
        }
        if (wordStart) {
            if (!(c >= 'A' && c <= 'Z') && c < 0x80) return false;
            ++words;
            wordStart = false;
        } else if (!g_ascii_isalpha(c) && c != '-' && c != '\'' && c < 0x80) {
            return false;
        }
    }
    return words >= 1 && words <= 3;
}

// The name the sender signed with: the last line, when the line before it closes the message.
std::string senderName(const std::vector<std::string>& all) {
    // Blank lines are dropped so that a gap between closing and name does not matter: "Asante,",
    // "", "Juma Ali" still gives "Juma Ali".
    std::vector<std::string> kept;
    for (const auto& line : all)
        if (!line.empty()) kept.push_back(line);
    if (kept.size() < 2) return {};
    const std::string& last = kept.back();
    const std::string& before = kept[kept.size() - 2];
    if (!looksLikeName(last) || !startsWithAny(before, kClosings)) return {};
    return last;
}

// The first sentence of the body that is not a greeting, cut to about 140 characters at a word.
std::string firstSentence(const std::vector<std::string>& all) {
    std::string body;
    for (const auto& line : all) {
        if (line.empty()) {
            // Blank lines before the text are skipped; the first one after it ends the paragraph,
            // so later paragraphs are not quoted.
            if (!body.empty()) break;
            continue;
        }
        // "Hello," or "Habari Juma!" on a line of its own is the greeting, not the message.
        const bool greetingLine =
            startsWithAny(line, kGreetings) && (line.back() == ',' || line.back() == '!' || line.size() < 16);
        if (body.empty() && greetingLine) continue;
        if (!body.empty()) body += ' ';
        body += line;
    }
    std::size_t end = body.find_first_of(".?!");
    std::string sentence = body.substr(0, end == std::string::npos ? body.size() : end + 1);
    if (sentence.size() > 140) {
        // Looks for the last space at or before byte 140; one at 133 keeps the first 133 bytes.
        // With no space from byte 60 on, the cut stays at 140, and the loop then steps back over
        // UTF-8 continuation bytes so that no character is split.
        std::size_t cut = sentence.rfind(' ', 140);
        if (cut == std::string::npos || cut < 60) cut = 140;
        while (cut > 0 && (static_cast<unsigned char>(sentence[cut]) & 0xC0) == 0x80) --cut;
        sentence = sentence.substr(0, cut) + "…";
    }
    return sentence;
}

// The first matching group wins, so a message about both a price and an order gets the price
// answer. Keywords of both languages are tried whatever the language, which only picks the
// wording.
std::string nextStep(const std::string& text, Language language) {
    const bool sw = language == Language::Swahili;
    if (containsAny(text, {"price", "pricing", "quote", "cost", "bei", "gharama"}))
        return sw ? "Tutathibitisha bei na upatikanaji kisha tutakutumia maelezo kamili."
                  : "We will confirm the price and availability and send you the details.";
    if (containsAny(text, {"order", "oda", "agizo", "kuagiza"}))
        return sw ? "Tumepokea ombi lako la oda na tutakujulisha hatua inayofuata hivi karibuni."
                  : "We have received your order request and will let you know the next step shortly.";
    if (containsAny(text, {"deliver", "shipping", "shipment", "usafirishaji", "kufikisha", "mzigo"}))
        return sw ? "Tunafuatilia usafirishaji na tutakupa taarifa mara tu tutakapopata majibu."
                  : "We are checking on the delivery and will update you as soon as we hear back.";
    return sw ? "Tunalishughulikia na tutakujibu hivi karibuni."
              : "We are looking into it and will get back to you shortly.";
}

}  // namespace

std::string writeReplyDraft(const ReplyRequest& request) {
    const std::vector<std::string> all = lines(request.textBody);
    // The subject is included so that a very short body still gives the language check something
    // to work with.
    const Language language = agent::languageOf(request.subject + "\n" + request.textBody);
    const bool sw = language == Language::Swahili;
    const std::string name = senderName(all);
    const std::string subject = trim(request.subject);
    const std::string summary = firstSentence(all);

    std::string draft = sw ? "Habari" : "Hello";
    if (!name.empty()) draft += " " + name;
    draft += ",\n\n";
    if (sw) {
        draft += "Asante kwa ujumbe wako";
        if (!subject.empty()) draft += " kuhusu “" + subject + "”";
        draft += ".";
        // The summary is empty when the body holds nothing but greetings or blank lines; the quote
        // is then left out.
        if (!summary.empty()) draft += " Umeandika: “" + summary + "”";
    } else {
        draft += "Thank you for your message";
        if (!subject.empty()) draft += " about “" + subject + "”";
        draft += ".";
        if (!summary.empty()) draft += " You wrote: “" + summary + "”";
    }
    draft += "\n\n" + nextStep(request.subject + "\n" + request.textBody, language) + "\n\n";
    draft += sw ? "Wako," : "Kind regards,";
    // Without a signature the draft ends at the closing phrase.
    if (!request.signature.empty()) draft += "\n" + request.signature;
    return draft;
}

}  // namespace quillhaven::standin
