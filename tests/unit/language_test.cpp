// Texts, dates, relative times and amounts in the interface language, and the command palette's
// matching in both languages.
#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>

#include "ui/core/i18n.hpp"
#include "ui/core/messages.hpp"
#include "ui/core/money.hpp"
#include "ui/palette/palette_model.hpp"

#include "client_under_test.hpp"

extern "C" int _nl_msg_cat_cntr;  // gettext's cache generation: bumped when LANGUAGE changes

using namespace quillhaven;
using namespace std::chrono_literals;

namespace {

// The Swahili catalogue of this build, as `LANGUAGE=sw` would choose it.
class InSwahili {
public:
    // The order matters: gettext ignores LANGUAGE while the message locale is plain "C", so
    // another locale is set before the catalogue is bound. Raising the counter last makes gettext
    // drop translations it has already cached.
    InSwahili() {
        g_setenv("LANGUAGE", "sw", TRUE);
        std::setlocale(LC_MESSAGES, "C.UTF-8");
        bindCatalogue();
        ++_nl_msg_cat_cntr;
    }
    // The locale stays as set; removing LANGUAGE and dropping the cache again is what brings later
    // tests in this process back to the English texts.
    ~InSwahili() {
        g_unsetenv("LANGUAGE");
        ++_nl_msg_cat_cntr;
    }
};

// 15 December 2026, 09:05:07 in the local zone.
std::string localIso() {
    // Made in the local zone and written with its offset, so turning the text back into local time
    // gives 09:05:07 on any machine.
    GDateTime* at = g_date_time_new_local(2026, 12, 15, 9, 5, 7);
    gchar* text = g_date_time_format_iso8601(at);
    std::string out = text;
    g_free(text);
    g_date_time_unref(at);
    return out;
}

}  // namespace

TEST(LanguageTest, ValuesFillNumberedPlacesInAnyOrder) {
    EXPECT_EQ(fill("Page %1 of %2", {"3", "12"}), "Page 3 of 12");
    EXPECT_EQ(fill("%2 ya %1", {"a", "b"}), "b ya a");
    // A "%" without a digit after it is ordinary text, and "%3" stays as it is because only one
    // value was given.
    EXPECT_EQ(fill("100% sure, %3 stays", {"x"}), "100% sure, %3 stays");
    EXPECT_EQ(fill("%1%1", {"ab"}), "abab");
    EXPECT_EQ(fill("ends with %", {}), "ends with %");
}

TEST(LanguageTest, EnglishIsTheSourceText) {
    EXPECT_EQ(activeLanguage(), "en");
    const auto now = std::chrono::system_clock::now();
    EXPECT_EQ(timeAgoInWords(now - 5min, now), "5 minutes ago");
    EXPECT_EQ(timeAgoInWords(now + 1min, now), "in 1 minute");
    // 100 minutes are about 1.7 hours, which rounds to 2.
    EXPECT_EQ(timeAgoInWords(now - 100min, now), "about 2 hours ago");
}

TEST(LanguageTest, SwahiliTextsDatesAndAmounts) {
    // A named object keeps Swahili active until the test ends; an unnamed temporary would switch
    // it off again at once.
    const InSwahili swahili;
    // Stops the test here, since without the catalogue the comparisons below would fail for the
    // same reason.
    ASSERT_EQ(activeLanguage(), "sw") << "the build's catalogue was not found";
    const auto now = std::chrono::system_clock::now();
    struct Case {
        std::chrono::minutes ago;
        const char* shown;
    };
    // The rows cover the unit steps and the grammar: "iliyopita" turns into "zilizopita" for
    // several minutes, hours or days, but not for months. 43200 minutes are 30 days, so 14 of them
    // make 420 days, shown as about one year. A negative value lies in the future.
    const Case cases[] = {
        {0min, "chini ya dakika moja iliyopita"},
        {1min, "dakika 1 iliyopita"},
        {5min, "dakika 5 zilizopita"},
        {60min, "takriban saa 1 iliyopita"},
        {180min, "takriban saa 3 zilizopita"},
        {1440min, "siku 1 iliyopita"},
        {4 * 1440min, "siku 4 zilizopita"},
        {5 * 43200min, "miezi 5 iliyopita"},
        {14 * 43200min, "takriban mwaka 1 uliopita"},
        {-5min, "baada ya dakika 5"},
    };
    for (const Case& c : cases) EXPECT_EQ(timeAgoInWords(now - c.ago, now), c.shown) << c.ago.count();

    EXPECT_EQ(tzsText(12500), "12,500 TZS");
    EXPECT_EQ(localTime(localIso(), "%-d %B %Y"), "15 Desemba 2026");
    EXPECT_EQ(localTime(localIso(), "%a %b %-d"), "Jumanne Des 15");
    EXPECT_EQ(localDate(localIso()), "15/12/2026");
    EXPECT_EQ(localTime(localIso(), "%c"), "Jumanne, 15 Desemba 2026 09:05:07");
    // The Swahili text has no AM/PM mark, and the space before it goes too.
    EXPECT_EQ(localTime(localIso(), "%I:%M %p"), "09:05");
    // Text that cannot be read as a time comes back unchanged.
    EXPECT_EQ(localTime("not a time", "%x"), "not a time");
}

TEST(PaletteTest, LettersInOrderMatchAndWordStartsWin) {
    struct Case {
        const char* query;
        const char* text;
        bool matches;
    };
    // The query's letters must occur in the text in the same order, with gaps allowed and case
    // ignored: "bx" is found in "Inbox", "xb" is not. An empty query matches.
    const Case cases[] = {
        {"", "Inbox", true},         {"inb", "Inbox", true},      {"INB", "inbox", true},
        {"bx", "Inbox", true},       {"xb", "Inbox", false},      {"api k", "Developers · API keys", true},
        {"kikasha", "Kikasha", true}, {"ñ", "Inbox", false},      {"sms", "Developers · SMS alerts", true},
    };
    for (const Case& c : cases) EXPECT_EQ(fuzzyScore(c.query, c.text).has_value(), c.matches) << c.query << " / " << c.text;
    // A prefix beats the same letters later; letters together at a word start beat letters
    // spread over words; word starts beat letters inside words.
    EXPECT_GT(*fuzzyScore("se", "Sent mail"), *fuzzyScore("se", "Bulk send"));
    // In "Sender addresses" both letters begin a word but stand apart; in "Sandbox" they are
    // adjacent at one word start, which counts for more.
    EXPECT_GT(*fuzzyScore("sa", "Developers · Sandbox"), *fuzzyScore("sa", "Sender addresses"));
    EXPECT_GT(*fuzzyScore("bil", "Billing"), *fuzzyScore("bil", "Mobile link"));
}

TEST(PaletteTest, EntriesAreFoundByTheirShownAndTheirEnglishTitles) {
    // The palette's matching needs no service: the address entries are given.
    std::vector<PaletteEntry> entries = paletteScreensAndActions();
    const auto has = [&](const char* english) {
        return std::any_of(entries.begin(), entries.end(), [&](const PaletteEntry& e) { return e.english == english; });
    };
    EXPECT_TRUE(has("Inbox"));
    EXPECT_TRUE(has("Billing"));
    EXPECT_TRUE(has("Developers · API keys"));
    EXPECT_TRUE(has("Compose email"));

    // The shown and English titles are set by hand, so both can be searched without switching the
    // language.
    PaletteEntry swahiliInbox;
    swahiliInbox.title = "Kikasha";
    swahiliInbox.english = "Inbox";
    swahiliInbox.route = "/apps/mail";
    PaletteEntry address;
    address.kind = PaletteEntry::Kind::Address;
    address.title = address.english = "sales@acme.co.tz · Sales";
    address.route = "/apps/mail?address_id=7";
    PaletteEntry billing;
    billing.title = "Malipo";
    billing.english = "Billing";
    billing.route = "/apps/billing";

    quillhaven::testing::ClientUnderTest client("/apps/mail", "http://127.0.0.1:9");
    PaletteModel model(client.context);
    model.setEntries({swahiliInbox, address, billing});
    struct Case {
        const char* typed;
        const char* first;  // route of the best match; "" for none
    };
    // "mal" fits only the shown title "Malipo" and "bill" only the English "Billing", so these
    // rows fail if either title is left out of the search.
    const Case cases[] = {
        {"", "/apps/mail"},  // everything, in the entries' order
        {"kik", "/apps/mail"},
        {"inbox", "/apps/mail"},
        {"mal", "/apps/billing"},
        {"bill", "/apps/billing"},
        {"sales", "/apps/mail?address_id=7"},
        {"acme", "/apps/mail?address_id=7"},
        {"zzz", ""},
    };
    for (const Case& c : cases) {
        model.setQuery(c.typed);
        // The emptiness check must come first, because front() on an empty list is undefined.
        const std::string first = model.matches().empty() ? "" : model.matches().front()->route;
        EXPECT_EQ(first, c.first) << c.typed;
    }
    // The last query matched nothing, so getting three back shows that filtering starts from the
    // full entries and not from the previous result.
    model.setQuery("");
    EXPECT_EQ(model.matches().size(), 3u);
}
