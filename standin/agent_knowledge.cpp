/*
 * Answers help questions from a fixed table of topics, in English or Swahili, keeping nothing
 * between calls. A question is first turned into lower-case words between single spaces, and the
 * language test, the topic scores and the greeting checks all look for phrases in that form.
 * replyTo leads: it takes the newest user turn, picks language and topic from it and, when no
 * topic scores, tries thanks and greetings, then earlier user turns, then a general hint.
 * languageOf and topicOf take raw text and normalise it themselves.
 */
#include "agent_knowledge.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <set>

namespace quillhaven::standin::agent {

namespace {

// Only this much of one question is read: a pasted 1 MB log says no more than its start.
constexpr std::size_t kReadAtMost = 4000;

// " words of the text " in lower case, separated by single spaces, so that a phrase is found as
// " phrase ". Letters beyond ASCII are kept as they are.
std::string normalised(std::string_view text) {
    // Counted in bytes, so the cut may fall inside a word or a multi-byte letter; only the last
    // word read can suffer.
    text = text.substr(0, kReadAtMost);
    // Starting with a space gives the first word its leading separator and means out.back() below
    // has something to read. Text with no words at all comes out as this single space.
    std::string out = " ";
    // Read as unsigned char because std::isalnum and std::tolower aren't defined for the negative
    // values a plain char may hold.
    for (unsigned char c : text) {
        // Bytes from 0x80 up belong to letters beyond ASCII and count as part of a word, so an
        // accented letter doesn't split it. Punctuation does split: "M-Pesa" becomes " m pesa ",
        // which is why the billing topic lists "m pesa" beside "mpesa".
        if (std::isalnum(c) || c >= 0x80) {
            out += static_cast<char>(std::tolower(c));
        } else if (out.back() != ' ') {
            // A run of separators adds one space: "Hello,  DNS?" ends as " hello dns ".
            out += ' ';
        }
    }
    if (out.back() != ' ') out += ' ';
    return out;
}

// The spaces on both sides make this a whole-word match: "send" isn't found in " sender ", so the
// topics list each form of a word they want. The phrase has to be in normalised form already, in
// lower case with single spaces and no punctuation, or it can't match.
bool has(const std::string& words, std::string_view phrase) {
    std::string needle = " ";
    needle += phrase;
    needle += ' ';
    return words.find(needle) != std::string::npos;
}

// Any one of these makes a question Swahili.
constexpr std::array<std::string_view, 24> kSwahiliMarkers = {
    "jambo",      "habari", "asante",   "tafadhali", "mambo",  "shikamoo", "hujambo", "nawezaje",
    "ninawezaje", "vipi",   "gani",     "jinsi",     "namna",  "barua",    "kikoa",   "vikoa",
    "malipo",     "pochi",  "nisaidie", "ninataka",  "nataka", "kutuma",   "kupokea", "inafanyaje",
};
// Common words; two of them make a question Swahili.
constexpr std::array<std::string_view, 30> kSwahiliWords = {
    "je",    "kwa",  "na",     "ya",    "wa",   "za",    "cha",  "vya",     "kwenye", "katika",
    "ni",    "nini", "hii",    "hiyo",  "sana", "lini",  "wapi", "kuhusu",  "msaada", "tuma",
    "pokea", "pepe", "rekodi", "salio", "pesa", "fedha", "simu", "akaunti", "ujumbe", "naweza",
};

// One subject the agent can explain, in both languages. The views point at string literals, which
// last as long as the program; a view of a temporary string would dangle.
struct Topic {
    // The handle that topicOf returns and findTopic looks up. It has to be unique and not empty,
    // because an empty id stands for "no topic".
    std::string_view id;
    // Phrases with their weight; the topic with the highest total wins.
    std::vector<std::pair<std::string_view, int>> phrases;
    // The titles are set in the middle of a sentence, after "More on " or "Kuhusu ", when an
    // answer continues an earlier topic.
    std::string_view titleEn;
    std::string_view titleSw;
    std::string_view answerEn;
    std::string_view answerSw;
};

// Built on the first call and shared from then on, so pointers to its entries stay valid between
// calls. The order of entries matters: it settles equal scores in topicOf. English and Swahili
// phrases share one list, so a question mixing the two still adds up to one score.
const std::vector<Topic>& topics() {
    // Weights say how strongly a phrase points at its topic. A word that turns up in questions on
    // many subjects, such as "domain", "test" or "card", gets 1, while a telling one such as
    // "webhook" or "wallet" gets 4. A longer phrase adds to the words inside it: "receiving
    // address" scores 3 for "receiving" and 2 for the pair, 5 in all. When adding a phrase, check
    // which other topics its words already score for.
    static const std::vector<Topic> all = {
        {"receiving",
         {{"receive", 3},
          {"receiving", 3},
          {"received", 2},
          {"inbound", 3},
          {"incoming", 3},
          {"inbox", 2},
          {"mx", 3},
          {"receiving address", 2},
          {"kupokea", 3},
          {"pokea", 3},
          {"zinazoingia", 3},
          {"inayoingia", 3},
          {"kupokelewa", 3}},
         "receiving email",
         "kupokea barua pepe",
         "To receive email on your own domain:\n"
         "1. Open Domains and add the domain under receiving domains.\n"
         "2. At your DNS provider, add the MX record shown for it (host @, priority 10, pointing at "
         "the Quillhaven mail server).\n"
         "3. Wait for DNS to update (usually minutes, at most 48 hours), then choose Verify.\n"
         "4. Create receiving addresses such as sales@ or support@ on that domain.\n"
         "Mail to those addresses then appears in your Inbox. For a quick test without DNS, use Tempo "
         "Mail for a temporary inbox.",
         "Kupokea barua pepe kwenye kikoa chako:\n"
         "1. Fungua Domains na uongeze kikoa chako kama kikoa cha kupokea.\n"
         "2. Kwa mtoa huduma wako wa DNS, ongeza rekodi ya MX inayoonyeshwa (host @, kipaumbele 10, "
         "ikielekeza kwenye seva ya barua ya Quillhaven).\n"
         "3. Subiri DNS isasishwe (kwa kawaida dakika chache, hadi saa 48), kisha bofya Verify.\n"
         "4. Unda anwani za kupokea kama sales@ au support@ kwenye kikoa hicho.\n"
         "Barua zinazotumwa kwa anwani hizo zitaonekana kwenye Inbox yako. Kwa majaribio ya haraka bila "
         "DNS, tumia Tempo Mail kupata sanduku la muda."},
        {"domains",
         {{"dns", 2},
          {"domain", 1},
          {"domains", 1},
          {"record", 2},
          {"records", 2},
          {"spf", 3},
          {"dkim", 3},
          {"dmarc", 3},
          {"txt", 2},
          {"cname", 2},
          {"verify", 1},
          {"verification", 1},
          {"kikoa", 1},
          {"vikoa", 1},
          {"rekodi", 2},
          {"kuthibitisha", 1}},
         "domains and DNS records",
         "vikoa na rekodi za DNS",
         "Each domain you send from needs three DNS records, all listed under Domains with copy buttons:\n"
         "• SPF (a TXT record) names Quillhaven as allowed to send for the domain.\n"
         "• DKIM (a TXT record) holds the public key that signs your messages.\n"
         "• DMARC (a TXT record at _dmarc) tells receivers what to do with mail that fails the checks.\n"
         "Add them at your DNS provider exactly as shown, then choose Verify. A record that is not found "
         "yet stays pending; check it again after a few minutes. The DNS setup guide walks through "
         "common providers.",
         "Kila kikoa unachotumia kutuma kinahitaji rekodi tatu za DNS, zote zimeorodheshwa kwenye "
         "Domains pamoja na vitufe vya kunakili:\n"
         "• SPF (rekodi ya TXT) inaruhusu Quillhaven kutuma kwa niaba ya kikoa.\n"
         "• DKIM (rekodi ya TXT) ina ufunguo wa umma unaosaini barua zako.\n"
         "• DMARC (rekodi ya TXT kwenye _dmarc) inawaambia wapokeaji wafanye nini na barua "
         "zisizopita ukaguzi.\n"
         "Ziongeze kwa mtoa huduma wako wa DNS kama zilivyoonyeshwa, kisha bofya Verify. Rekodi "
         "isiyopatikana bado inabaki ikisubiri; jaribu tena baada ya dakika chache. DNS setup guide "
         "inaeleza hatua kwa watoa huduma wanaojulikana."},
        {"sending",
         {{"send", 3},
          {"sending", 3},
          {"sent", 2},
          {"sender", 3},
          {"senders", 3},
          {"outbound", 3},
          {"compose", 2},
          {"campaign", 2},
          {"bulk", 2},
          {"template", 2},
          {"templates", 2},
          {"kutuma", 3},
          {"tuma", 3},
          {"mtumaji", 3},
          {"kampeni", 2}},
         "sending email",
         "kutuma barua pepe",
         "To send email from your domain:\n"
         "1. Add the domain under Domains and publish its SPF, DKIM and DMARC records; choose Verify.\n"
         "2. Under Sender addresses, add the address you send from (for example hello@yourdomain).\n"
         "3. Write a message with Compose, or send one message to many recipients with Bulk send and a "
         "saved template.\n"
         "Sent mail shows whether the receiving server accepted each recipient. Only verified domains "
         "can be used as senders.",
         "Kutuma barua pepe kutoka kwenye kikoa chako:\n"
         "1. Ongeza kikoa kwenye Domains na uweke rekodi zake za SPF, DKIM na DMARC; bofya Verify.\n"
         "2. Kwenye Sender addresses, ongeza anwani ya kutuma (kwa mfano hello@kikoachako).\n"
         "3. Andika ujumbe kwa Compose, au tuma ujumbe mmoja kwa wapokeaji wengi kwa Bulk send na "
         "kiolezo kilichohifadhiwa.\n"
         "Sent mail inaonyesha kama seva ya mpokeaji ilikubali kila mpokeaji. Vikoa vilivyothibitishwa "
         "pekee ndivyo vinaweza kutumika kutuma."},
        {"webhooks",
         {{"webhook", 4},
          {"webhooks", 4},
          {"signing", 3},
          {"signature", 3},
          {"signed", 2},
          {"hmac", 3},
          {"secret", 2},
          {"event", 1},
          {"events", 1},
          {"callback", 2},
          {"saini", 3},
          {"sahihi", 3}},
         "webhooks",
         "webhooks",
         "Webhooks tell your server about events (a message received, a delivery accepted or failed):\n"
         "1. Under Developers › Webhooks, add your HTTPS address and pick the events.\n"
         "2. Each webhook gets a signing secret, shown once; keep it on your server.\n"
         "3. Every delivery carries a signature header: an HMAC-SHA256 of the raw request body made with "
         "that secret. Compute the same HMAC and compare the two in constant time before trusting the "
         "request.\n"
         "Answer with a 2xx status quickly; failed deliveries are retried and listed with their status.",
         "Webhooks huarifu seva yako kuhusu matukio (barua iliyopokelewa, barua iliyokubaliwa au "
         "kushindwa kufika):\n"
         "1. Kwenye Developers › Webhooks, ongeza anwani yako ya HTTPS na uchague matukio.\n"
         "2. Kila webhook inapata siri ya kusaini, inayoonyeshwa mara moja tu; ihifadhi kwenye seva yako.\n"
         "3. Kila ujumbe una kichwa cha sahihi: HMAC-SHA256 ya mwili wa ombi uliotumwa, iliyotengenezwa "
         "kwa siri hiyo. Hesabu HMAC hiyo hiyo na ulinganishe kwa muda usiobadilika kabla ya kuamini "
         "ombi.\n"
         "Jibu haraka kwa hali ya 2xx; ujumbe ulioshindwa hujaribiwa tena na huorodheshwa na hali yake."},
        {"api_keys",
         {{"api", 3},
          {"key", 2},
          {"keys", 2},
          {"token", 1},
          {"developer", 2},
          {"developers", 2},
          {"integration", 2},
          {"integrations", 2},
          {"bearer", 2},
          {"ufunguo", 3},
          {"funguo", 3}},
         "API keys",
         "funguo za API",
         "API keys let your own programs use Quillhaven:\n"
         "1. Open Developers › API keys and create a key with a name that says where it is used.\n"
         "2. Copy the key straight away: it is shown once and never again.\n"
         "3. Send it as \"Authorization: Bearer <key>\" with every request to the API.\n"
         "Revoke a key you no longer use, or one that may have leaked, and create a new one.",
         "Funguo za API huruhusu programu zako kutumia Quillhaven:\n"
         "1. Fungua Developers › API keys na uunde ufunguo wenye jina linaloonyesha unapotumika.\n"
         "2. Nakili ufunguo mara moja: unaonyeshwa mara moja tu.\n"
         "3. Utume kama \"Authorization: Bearer <ufunguo>\" kwenye kila ombi kwa API.\n"
         "Batilisha ufunguo usioutumia tena, au ambao huenda umevuja, na uunde mpya."},
        {"sandbox",
         {{"sandbox", 4}, {"smtp", 3}, {"test", 1}, {"testing", 2}, {"majaribio", 3}, {"jaribio", 3}},
         "the sandbox",
         "sandbox",
         "The sandbox lets you test sending without reaching real inboxes:\n"
         "1. Under Developers › Sandbox, create SMTP credentials (the password is shown once).\n"
         "2. Point your application's SMTP settings at the sandbox host and port shown there.\n"
         "3. Every message it sends is caught and listed under Sandbox messages instead of being "
         "delivered.\n"
         "Switch to your real sending domain once the messages look right.",
         "Sandbox hukuruhusu kujaribu kutuma bila kufikia masanduku halisi ya barua:\n"
         "1. Kwenye Developers › Sandbox, unda vitambulisho vya SMTP (nenosiri linaonyeshwa mara moja).\n"
         "2. Elekeza mipangilio ya SMTP ya programu yako kwenye host na port za sandbox zilizoonyeshwa.\n"
         "3. Kila ujumbe unaotumwa hunaswa na kuorodheshwa kwenye Sandbox messages badala ya "
         "kuwasilishwa.\n"
         "Hamia kwenye kikoa chako halisi cha kutuma ujumbe ukishaonekana sawa."},
        {"billing",
         {{"wallet", 4}, {"top", 2},     {"topup", 4},    {"topups", 4},       {"billing", 3}, {"balance", 3},
          {"pay", 2},    {"payment", 3}, {"payments", 3}, {"mobile money", 4}, {"mpesa", 3},   {"m pesa", 3},
          {"card", 1},   {"tzs", 3},     {"shilling", 3}, {"shillings", 3},    {"price", 2},   {"cost", 2},
          {"pochi", 4},  {"malipo", 4},  {"kulipa", 3},   {"lipa", 3},         {"salio", 3},   {"pesa", 2},
          {"fedha", 2},  {"kuongeza", 1}},
         "billing and the wallet",
         "malipo na pochi",
         "Quillhaven uses a prepaid wallet in Tanzanian shillings (TZS):\n"
         "1. Open Billing to see your balance.\n"
         "2. Top up by card on the hosted payment page, or by mobile money: enter your phone number in "
         "international form (+255…) and approve the payment prompt on your phone.\n"
         "3. The balance updates once the payment is confirmed; sending and SMS alerts are paid from it.\n"
         "Keep a little balance in hand so that campaigns are not held back.",
         "Quillhaven inatumia pochi ya malipo ya awali kwa shilingi za Tanzania (TZS):\n"
         "1. Fungua Billing kuona salio lako.\n"
         "2. Ongeza salio kwa kadi kwenye ukurasa wa malipo, au kwa pesa ya simu: weka namba yako ya "
         "simu kwa mfumo wa kimataifa (+255…) na uidhinishe ombi la malipo kwenye simu yako.\n"
         "3. Salio husasishwa malipo yakithibitishwa; kutuma barua na arifa za SMS hulipwa kutoka humo.\n"
         "Weka salio kidogo la akiba ili kampeni zisikwame."},
        {"sms",
         {{"sms", 4},
          {"text message", 3},
          {"alert", 2},
          {"alerts", 2},
          {"notification", 1},
          {"arifa", 3},
          {"ujumbe mfupi", 4}},
         "SMS alerts",
         "arifa za SMS",
         "SMS alerts send a short text to a phone when mail arrives at an address you choose:\n"
         "1. Open Developers › SMS alerts and add the phone number in international form.\n"
         "2. Choose the receiving address to watch.\n"
         "Each alert is paid from your wallet.",
         "Arifa za SMS hutuma ujumbe mfupi kwa simu barua inapofika kwenye anwani uliyochagua:\n"
         "1. Fungua Developers › SMS alerts na uongeze namba ya simu kwa mfumo wa kimataifa.\n"
         "2. Chagua anwani ya kupokea ya kufuatilia.\n"
         "Kila arifa hulipwa kutoka kwenye pochi yako."},
        {"mailboxes",
         {{"mailbox", 3},
          {"mailboxes", 3},
          {"workspace", 3},
          {"imap", 3},
          {"hosted", 2},
          {"password", 1},
          {"sanduku", 3}},
         "hosted mailboxes",
         "masanduku ya barua",
         "Hosted mailboxes give your team full mailboxes on your domain:\n"
         "1. Open Mailboxes and create a workspace for your domain.\n"
         "2. Add a mailbox for each person; its password is shown once, so pass it on safely.\n"
         "3. People sign in with any IMAP/SMTP mail program using the settings shown there.",
         "Masanduku ya barua yanayohifadhiwa huipa timu yako masanduku kamili kwenye kikoa chako:\n"
         "1. Fungua Mailboxes na uunde workspace ya kikoa chako.\n"
         "2. Ongeza sanduku kwa kila mtu; nenosiri lake linaonyeshwa mara moja, hivyo mpe kwa usalama.\n"
         "3. Watu huingia kwa programu yoyote ya barua ya IMAP/SMTP kwa mipangilio iliyoonyeshwa hapo."},
    };
    return all;
}

// Returns a pointer into the shared table, or null when no entry has the id. An empty id, as
// topicOf gives for an unknown subject, ends in null too.
const Topic* findTopic(std::string_view id) {
    for (const auto& topic : topics())
        if (topic.id == id) return &topic;
    return nullptr;
}

// Several of these are also in kSwahiliMarkers, so "Jambo" alone settles the language as well as
// being a greeting.
constexpr std::array<std::string_view, 9> kGreetings = {"hello", "hi",      "hey",      "jambo", "habari",
                                                        "mambo", "hujambo", "shikamoo", "salaam"};
// Looked for before the greetings, so "Hello and thanks" is answered as thanks.
constexpr std::array<std::string_view, 5> kThanks = {"thanks", "thank", "asante", "asanteni", "shukrani"};

// True as soon as one entry is found as a whole word or phrase. words has to come from normalised.
bool anyOf(const std::string& words, const auto& list) {
    return std::any_of(list.begin(), list.end(), [&](std::string_view w) { return has(words, w); });
}

std::size_t wordCount(const std::string& words) {
    // Normalised text has one space more than it has words: " thank you " holds three spaces and
    // two words. Text without words is a single space and gives 0. A string with no space at all
    // would wrap around to a huge number, so pass only normalised text.
    return static_cast<std::size_t>(std::count(words.begin(), words.end(), ' ')) - 1;
}

// Swahili answers close with thanks, which is also how a reader of the reply tells it is Swahili.
constexpr const char* kSwahiliClosing = "\n\nAsante kwa kutumia Quillhaven.";

// Carries the Swahili closing itself, because replyTo returns this text directly, without reaching
// the line that adds it to topic answers.
std::string fallback(Language language) {
    if (language == Language::Swahili)
        return "Samahani, sikuelewa swali hilo vizuri. Naweza kusaidia kuhusu: kuweka vikoa na rekodi za "
               "DNS, kupokea na kutuma barua pepe, webhooks na funguo za API, sandbox, na malipo kwa pochi "
               "au pesa ya simu. Uliza, kwa mfano: \"Nawezaje kuweka DNS ya kupokea barua?\"" +
               std::string(kSwahiliClosing);
    // The suggested question does find an answer: "receiving" scores 3 for the receiving topic
    // against 2 for "dns" in the domains topic.
    return "I'm not sure I understood that. I can help with setting up domains and DNS records, receiving "
           "and sending email, webhooks and API keys, the sandbox, and billing with the wallet or mobile "
           "money. Try, for example: \"How do I set up receiving DNS?\"";
}

}  // namespace

// English is the default, also for empty text. A single marker such as "nawezaje" decides for
// Swahili, even in a question that is otherwise English.
Language languageOf(std::string_view text) {
    const std::string words = normalised(text);
    if (anyOf(words, kSwahiliMarkers)) return Language::Swahili;
    // Counts different words from the list, not how often they occur. "na kwa simu?" has three of
    // them and is Swahili; "send pesa" has one and stays English, and repeating "pesa" wouldn't
    // change that.
    int common = 0;
    for (auto word : kSwahiliWords)
        if (has(words, word)) ++common;
    return common >= 2 ? Language::Swahili : Language::English;
}

// Gives the id of the best-scoring topic, or an empty string when no phrase of any topic occurs.
std::string topicOf(std::string_view text) {
    const std::string words = normalised(text);
    const Topic* best = nullptr;
    // Starting at 0 with a strict comparison below means a topic needs at least one matching
    // phrase to be chosen.
    int bestScore = 0;
    for (const auto& topic : topics()) {
        int score = 0;
        // A phrase counts once however often it is repeated. "Verify my domain DNS records" gives
        // the domains topic 1 + 1 + 2 + 2 = 6, and no other topic scores.
        for (const auto& [phrase, weight] : topic.phrases)
            if (has(words, phrase)) score += weight;
        // For example, "receive and send" scores 3 for both receiving and sending, and receiving,
        // which stands first, is kept.
        if (score > bestScore) {  // ties go to the earlier, more specific topic
            best = &topic;
            bestScore = score;
        }
    }
    return best ? std::string(best->id) : std::string();
}

// Expects the turns oldest first, since it searches from the end for the newest question. Turns of
// any role other than "user" are passed over, so the agent's own replies don't influence the
// choice.
std::string replyTo(const std::vector<Turn>& recent) {
    auto latest = std::find_if(recent.rbegin(), recent.rend(), [](const Turn& t) { return t.role == "user"; });
    // Covers an empty conversation too. With no question there is no language to go by, so the
    // hint is in English.
    if (latest == recent.rend()) return fallback(Language::English);
    const std::string& question = latest->content;
    // Taken from the newest question alone: someone who switches language is answered in the new
    // one, even when the topic comes from an earlier turn.
    const Language language = languageOf(question);
    const bool swahili = language == Language::Swahili;
    const std::string words = normalised(question);

    // Looked for before thanks and greetings, so "Hi, how do webhooks work?" gets the webhooks
    // answer and not a greeting.
    std::string topicId = topicOf(question);
    bool followUp = false;
    if (topicId.empty()) {
        // A short greeting or thanks is answered as one.
        if (wordCount(words) <= 4 && anyOf(words, kThanks))
            return swahili ? "Karibu sana! Uliza swali lingine lolote kuhusu Quillhaven."
                           : "You're welcome! Ask me anything else about Quillhaven.";
        // The limit of four words keeps a real question that merely opens with "hello" out of this
        // branch. Such a question goes on to the search through earlier turns below.
        if (wordCount(words) <= 4 && anyOf(words, kGreetings))
            return swahili ? "Jambo! Mimi ni Quillhaven Agent. Naweza kusaidia kuhusu vikoa, DNS, kupokea na "
                             "kutuma barua pepe, webhooks, funguo za API, sandbox na malipo. Ungependa "
                             "kujua nini?"
                           : "Hello! I'm the Quillhaven Agent. I can help with domains, DNS, receiving and "
                             "sending email, webhooks, API keys, the sandbox and billing. What would you "
                             "like to know?";
        // A follow-up ("tell me more", "na kwa simu?") continues the last topic asked about.
        for (auto it = std::next(latest); it != recent.rend(); ++it) {
            if (it->role != "user") continue;
            topicId = topicOf(it->content);
            if (!topicId.empty()) {
                // Only changes the opening of the answer, which then names the topic, as the
                // newest question didn't.
                followUp = true;
                break;
            }
        }
    }
    // topicOf returns ids from the same table, so the result is null only when topicId is still
    // empty: neither this question nor an earlier one named a topic.
    const Topic* topic = findTopic(topicId);
    if (!topic) return fallback(language);
    // Put together in order: the opening for a follow-up, the topic's text, then the closing for
    // Swahili. After a DNS question, "na kwa simu?" gives "Kuhusu vikoa na rekodi za DNS:", the
    // Swahili text and the thanks.
    std::string answer;
    if (followUp)
        answer = swahili ? "Kuhusu " + std::string(topic->titleSw) + ":\n"
                         : "More on " + std::string(topic->titleEn) + ":\n";
    answer += swahili ? topic->answerSw : topic->answerEn;
    // The closing contains "asante", one of the markers, so languageOf applied to a reply of this
    // kind says Swahili, provided the closing lies within the part that is read.
    if (swahili) answer += kSwahiliClosing;
    return answer;
}

}  // namespace quillhaven::standin::agent
