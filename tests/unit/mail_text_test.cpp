/*
 * Pins down how received mail is turned into text that can be shown: the inbox preview, the
 * reader's body text, line breaking, time labels, initials, sizes, reply subjects, file names and
 * Base64 attachments. Most tests are tables of input and exact expected output, walked by one loop
 * that names the failing case. The two body reductions share their input, a message built by
 * message(), but differ on purpose: the preview keeps entities and is cut to 140 characters, while
 * the body text decodes them. Time cases depend on the process's local time zone.
 */
#include "ui/mail/mail_text.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

using namespace quillhaven;
using namespace quillhaven::mail;

namespace {

// Takes optionals so that a case can tell an absent body (null) from an empty one; the other
// fields keep their defaults.
InboundMessage message(std::optional<std::string> text, std::optional<std::string> html) {
    InboundMessage m;
    m.text_body = std::move(text);
    m.html_body = std::move(html);
    return m;
}

// A local wall-clock time in the pinned time zone (Africa/Dar_es_Salaam, UTC+3, no DST).
std::chrono::system_clock::time_point local(int year, int month, int day, int hour, int minute, int second = 0) {
    GTimeZone* zone = g_time_zone_new_local();
    GDateTime* dt = g_date_time_new(zone, year, month, day, hour, minute, second);
    // The date-time holds its own reference to the zone, so ours can go before dt is used.
    g_time_zone_unref(zone);
    const auto t = std::chrono::system_clock::from_time_t(g_date_time_to_unix(dt));
    g_date_time_unref(dt);
    return t;
}

TEST(MailText, PreviewReplacesTagsKeepsEntitiesAndWhiteSpaceAndCutsAt140Characters) {
    // 140 characters but 280 bytes, so a cut that counted bytes would leave only 70 of them.
    const std::string e140 = [] {
        std::string s;
        for (int i = 0; i < 140; ++i) s += "é";
        return s;
    }();
    // Each tag becomes one space, while a closed style or script element in an HTML body goes with
    // its contents and leaves nothing. In the TZS example, html, head, /head, body and p give the
    // five leading spaces, and /b, /p, /body and /html the four at the end. The HTML body is used
    // only when the text body is null or empty.
    const struct {
        std::optional<std::string> text, html;
        std::string expected;
    } cases[] = {
        {"Hello <b>world</b>", "<p>ignored</p>", "Hello  world "},
        {std::nullopt, "<p>Tom&amp;Jerry&nbsp;</p>", " Tom&amp;Jerry&nbsp; "},
        {"", "<i>html</i> used when text is empty", " html  used when text is empty"},
        {"line one\n\n   line two", std::nullopt, "line one\n\n   line two"},
        {"a < b, no tag here", std::nullopt, "a < b, no tag here"},
        {std::nullopt, "<br>", " "},  // a space is not empty
        {std::nullopt, std::nullopt, "Open to view this message"},
        {"", "", "Open to view this message"},
        {e140 + "éééé tail", std::nullopt, e140},  // characters, not bytes
        {std::string(200, 'x'), std::nullopt, std::string(140, 'x')},
        // An HTML body loses its style sheets and scripts, as in the reader.
        {std::nullopt,
         "<html><head><STYLE type=\"text/css\">.amount{font-weight:bold}</style></head><body><p>Paid "
         "<b class=amount>TZS 5,000</b></p><script>trackOpen(\"m-1\")</SCRIPT ></body></html>",
         "     Paid  TZS 5,000    "},
        {std::nullopt, "<style>" + std::string(4000, 'a') + "</style>Hi", "Hi"},  // however long the sheet
        {std::nullopt, "<style>only a sheet</style><script>x()</script>", "Open to view this message"},
        {std::nullopt, "<styles>kept</styles><scripted>", " kept  "},  // other elements
        {std::nullopt, "<style>never closed", " never closed"},
        {"<style>a text body is shown as sent</style>", std::nullopt, " a text body is shown as sent "},
        // A direction control cannot turn the rest of the row around.
        {"Invoice \u202Efdp.exe\u202C attached", std::nullopt, "Invoice fdp.exe attached"},
        {std::nullopt, "<p>\u2067\u05E9\u05DC\u05D5\u05DD\u2069 friend</p>", " \u05E9\u05DC\u05D5\u05DD friend "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.value_or("<null>") + " | " + c.html.value_or("<null>"));
        EXPECT_EQ(inboxPreview(message(c.text, c.html)), c.expected);
    }
}

TEST(MailText, BodyTextRemovesStyleAndScriptThenTagsThenDecodesInOnePass) {
    // The order of steps matters. Tags go before entities are decoded, otherwise the escaped
    // script in "x &lt;script&gt;y" would be taken for markup and lost. Decoding is a single pass:
    // "&amp;lt;" becomes "&lt;" and stops there, since the new "&" is not looked at again. A text
    // body skips all of this and comes back as sent.
    const struct {
        std::optional<std::string> text, html;
        std::string expected;
    } cases[] = {
        {"plain  text\n  kept as sent", "<p>not used</p>", "plain  text\n  kept as sent"},
        {"", "<style>p { color: red }</style><p>Hi</p><script>alert(1)</script>", " Hi "},
        {std::nullopt, "<STYLE type=\"text/css\">\na{}\n</Style >after<ScRiPt>\nx()\n</SCRIPT>", "after"},
        {std::nullopt, "<style>a{}</style>one<style>b{}</style>two", "onetwo"},
        {std::nullopt, "<styles>kept</styles>", " kept "},  // not a style element
        {std::nullopt, "<style>never closed", " never closed"},
        {std::nullopt, "&amp;lt;", "&lt;"},
        {std::nullopt, "&amp;amp;", "&amp;"},
        {std::nullopt, "&LT;b&Gt; &AMP; a&nbsp;&NBSP;b", "<b> & a  b"},
        {std::nullopt, "&copy; &quot; &#38; stay", "&copy; &quot; &#38; stay"},
        {std::nullopt, "x &lt;script&gt;y&lt;/script&gt;", "x <script>y</script>"},  // decoded text is not markup
        {std::nullopt, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.value_or("<null>") + " | " + c.html.value_or("<null>"));
        EXPECT_EQ(bodyText(message(c.text, c.html)), c.expected);
    }
}

TEST(MailText, LongBodiesReduceInLinearTimeAndCutOnCharacterBoundaries) {
    // Many "<" without any ">" after them: every one is text, and the reduction must not rescan.
    const std::string opens(8 * 1024 * 1024, '<');
    // Searching to the end again from each of the 8,388,608 signs would take about 35 trillion
    // steps, so a quadratic version shows up as a test that does not finish; no time is measured.
    EXPECT_EQ(replaceTagsLinear(opens), opens);
    EXPECT_EQ(inboxPreview(message(opens, std::nullopt)), std::string(140, '<'));

    EXPECT_EQ(utf8Prefix("aé", 2), "a");  // "é" is two bytes; cutting inside it drops it
    EXPECT_EQ(utf8Prefix("aé", 3), "aé");
    EXPECT_EQ(utf8Prefix("abc", 10), "abc");
}

TEST(MailText, OverlongLinesAreBrokenForDisplayAtSpacesOrCharacterBoundaries) {
    // The limit counts bytes. For "aaaa bbbb cccc" with limit 6 the first six bytes are "aaaa b";
    // the last space among them is at index 4, so the break goes after it and the space stays on
    // the upper line. With limit 3 a second two-byte "é" would end at byte 4, so each gets its own
    // line.
    const struct {
        std::string text;
        std::size_t longest;
        std::string shown;
    } cases[] = {
        {"short\nlines  stay\n\n  as  they are\n", 6, "short\nlines \n stay\n\n  as  \nthey \nare\n"},
        {"abcd\nefgh", 4, "abcd\nefgh"},                     // exactly the limit: kept
        {"aaaa bbbb cccc", 6, "aaaa \nbbbb \ncccc"},          // after the last space in reach
        {"abcdefghij", 4, "abcd\nefgh\nij"},                  // no space: at the limit
        {"ab\ncdefgh", 3, "ab\ncde\nfgh"},                   // its own line breaks count
        {"\xC3\xA9\xC3\xA9\xC3\xA9", 3, "\xC3\xA9\n\xC3\xA9\n\xC3\xA9"},  // "é" never cut in half
        {" abcdefg", 4, " abc\ndefg"},                        // a space at the very start is no break point
    };
    for (const auto& c : cases) EXPECT_EQ(breakLongLines(c.text, c.longest), c.shown) << c.text;

    // The reader's text: cut to the limit on a character boundary, then broken into lines.
    EXPECT_EQ(shownBodyText(message("abcdef", std::nullopt), 4).text, "abcd");
    // The flag tells a cut body from one that just fits: six bytes against a limit of 4 is
    // truncated, four bytes is not.
    EXPECT_TRUE(shownBodyText(message("abcdef", std::nullopt), 4).truncated);
    EXPECT_FALSE(shownBodyText(message("abcd", std::nullopt), 4).truncated);
    // The limit applies to the reduced text, not the markup: this body reduces to " a&b  cdef ",
    // whose first five bytes are " a&b ". The entity counts as one byte.
    EXPECT_EQ(shownBodyText(message(std::nullopt, "<p>a&amp;b</p><p>cdef</p>"), 5).text, " a&b ");
    // Byte 3 falls inside the two-byte "é", so the whole character is dropped.
    EXPECT_EQ(shownBodyText(message("ab\xC3\xA9", std::nullopt), 3).text, "ab");
    // Of a long HTML body only the start is reduced (eight times the limit), and it says so.
    const ShownBody markup = shownBodyText(message(std::nullopt, std::string(40, ' ') + "<p>xy</p>"), 4);
    // With a limit of 4 only the first 32 bytes of markup are reduced. They are all spaces, so the
    // paragraph after the 40 spaces is not reached and must be reported as cut.
    EXPECT_EQ(markup.text, "    ");
    EXPECT_TRUE(markup.truncated);

    const std::string oneLine(1024 * 1024, 'x');
    const std::string shown = breakLongLines(oneLine);
    // The -1 holds only while kLongestShownLine divides 1,048,576 evenly: the last line is then
    // full and has no break after it. With any other limit a shorter last line remains and the -1
    // has to go.
    EXPECT_EQ(shown.size(), oneLine.size() + oneLine.size() / kLongestShownLine - 1);
    EXPECT_EQ(shown.find('\n'), kLongestShownLine);
}

TEST(MailText, ShortTimeLabels) {
    const auto morning = local(2026, 3, 10, 10, 0);
    const auto afterMidnight = local(2026, 3, 10, 0, 0, 30);
    // The cases around midnight fix the order of the rules. From 00:00:30, 59 seconds back is
    // already the day before, yet reads "Just now"; 23:58 is only 150 seconds back but reads
    // "Yesterday", not "2 minutes ago". So less than a minute is tested first, then the calendar
    // day, then minutes and hours.
    const struct {
        const char* what;
        std::chrono::system_clock::time_point then, now;
        std::string expected;
    } cases[] = {
        {"30 seconds ago", morning - std::chrono::seconds(30), morning, "Just now"},
        {"59 seconds ago, across midnight", afterMidnight - std::chrono::seconds(59), afterMidnight, "Just now"},
        {"in the future", morning + std::chrono::minutes(5), morning, "Just now"},
        {"one minute ago", morning - std::chrono::seconds(60), morning, "1 minute ago"},
        {"five minutes ago", local(2026, 3, 10, 9, 55), morning, "5 minutes ago"},
        {"three hours ago, no 'about'", local(2026, 3, 10, 7, 0), morning, "3 hours ago"},
        {"one hour ago, no 'about'", local(2026, 3, 10, 9, 0), morning, "1 hour ago"},
        {"two minutes before midnight", local(2026, 3, 9, 23, 58), afterMidnight, "Yesterday"},
        {"start of yesterday", local(2026, 3, 9, 0, 0), morning, "Yesterday"},
        {"the day before yesterday", local(2026, 3, 8, 23, 59), morning, "Mar 8"},
        {"last year, no year shown", local(2025, 12, 25, 12, 0), morning, "Dec 25"},
        {"single-digit day without zero", local(2026, 2, 5, 8, 0), morning, "Feb 5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(shortTimeLabel(c.then, c.now), c.expected);
    }
    // Time stamps as the service sends them.
    EXPECT_EQ(shortTimeLabel("2026-03-10T06:55:00Z", morning), "5 minutes ago");  // 09:55 local
    EXPECT_EQ(shortTimeLabel("2026-03-09T20:59:00+00:00", morning), "Yesterday");  // 23:59 local
    // Text that cannot be read as a time gives an empty label instead of an error or a made-up
    // time.
    EXPECT_EQ(shortTimeLabel("not a time", morning), "");
    EXPECT_EQ(shortTimeLabel("", morning), "");
}

TEST(MailText, InitialsSizesAndReplySubjects) {
    // Takes the first character of each word, not its first byte, and leaves its case alone. Words
    // are split at white space only, so the bracketed address counts as a third word and adds "<".
    const std::pair<std::string, std::string> initialsCases[] = {
        {"alice@example.com", "a"},
        {"Juma Ally <juma@kilima.co.tz>", "JA<"},
        {"  two   spaces  ", "ts"},
        {"Émile zola", "Éz"},
        {"", ""},
    };
    for (const auto& [from, expected] : initialsCases) EXPECT_EQ(initials(from), expected) << from;

    // A megabyte here is 1,048,576 bytes: 3,670,016 divided by that is 3.5. Small files round down
    // to 0.00.
    const std::pair<long long, std::string> sizeCases[] = {
        {0, "0.00 MB"}, {500, "0.00 MB"}, {1048576, "1.00 MB"}, {3670016, "3.50 MB"}, {20971520, "20.00 MB"}};
    for (const auto& [bytes, expected] : sizeCases) EXPECT_EQ(sizeInMegabytes(bytes), expected) << bytes;

    // Only "re:" with its colon counts as a reply mark, in any letter case and with or without a
    // space after it; "Rebate" merely starts with the same letters.
    const std::pair<std::string, std::string> subjectCases[] = {
        {"Order 1042", "Re: Order 1042"},
        {"RE: Order 1042", "RE: Order 1042"},
        {"re:lowercase", "re:lowercase"},
        {"(No subject)", "Re: (No subject)"},
        {"Rebate offer", "Re: Rebate offer"},
    };
    for (const auto& [subject, expected] : subjectCases) EXPECT_EQ(replySubject(subject), expected) << subject;

    EXPECT_EQ(foldForSearch("  No SUBJECT "), "no subject");
    // Lowering "É" needs Unicode case rules; a byte-by-byte tolower would miss it.
    EXPECT_EQ(foldForSearch("ÉCOLE"), "école");
}

TEST(MailText, FileNamesFromTheNetworkAreReducedToPlainNames) {
    const std::pair<std::string, std::string> cases[] = {
        {"invoice.pdf", "invoice.pdf"},
        {"../../.ssh/authorized_keys", "authorized_keys"},
        {"C:\\Users\\amina\\report.pdf", "report.pdf"},
        {"/etc/passwd", "passwd"},
        {".bashrc", "bashrc"},
        {"...", "attachment"},
        {"", "attachment"},
        {"folder/", "attachment"},
        {"invoice\u202Efdp.exe", "invoicefdp.exe"},  // right-to-left override
        {"a\u202Ab\u202Bc\u202Cd\u202De\u2066f\u2067g\u2068h\u2069i\u200Ej\u200Fk\u061Cl", "abcdefghijkl"},
        {"line\nbreak\t\x7f.txt", "linebreak.txt"},
        {"C1\xc2\x85" "control.txt", "C1control.txt"},  // U+0085
        {"Résumé – 2026.pdf", "Résumé – 2026.pdf"},
        {" \u202E.hidden", "hidden"},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(plainFileName(name), expected) << name;

    // 304 bytes go in. The shortening has to come out of the stem, because losing the extension
    // would change how the file is opened.
    const std::string longName = plainFileName(std::string(300, 'a') + ".pdf");
    EXPECT_LE(longName.size(), 255u);
    EXPECT_TRUE(longName.ends_with(".pdf"));
}

TEST(MailText, Base64IsDecodedStrictly) {
    const std::pair<std::string, std::string> valid[] = {
        {"", ""}, {"Zg==", "f"}, {"Zm8=", "fo"}, {"Zm9v", "foo"}, {"Zm9vYg==", "foob"},
        {"AP8A/w==", std::string("\x00\xff\x00\xff", 4)}, {"+/+/", "\xfb\xff\xbf"},
    };
    for (const auto& [encoded, decoded] : valid) EXPECT_EQ(decodeBase64Strict(encoded), decoded) << encoded;

    // The second value is a piece of the expected message, and shows which check speaks first.
    // "Zm9v\n" has five characters and fails on length, while "Zm9\nZm9v" has eight and gets as
    // far as the bad character. In "Zh==" the "h" stands for 100001: two bits finish the byte and
    // the other four, 0001, should be zero.
    const std::pair<std::string, std::string> invalid[] = {
        {"Zg=", "cut short"},
        {"Zm9vY", "cut short"},
        {"Zm9v\n", "cut short"},
        {"Zm9\nZm9v", "not Base64"},
        {"Zm 9", "not Base64"},
        {"Zm-_", "not Base64"},
        {"data:abc;base64,Zm9v", "not Base64"},
        {"Z===", "padding"},
        {"Zg==Zg==", "padding"},
        {"=Zm9", "padding"},
        {"Zh==", "padding"},  // leftover bits not zero
    };
    for (const auto& [encoded, fault] : invalid) {
        SCOPED_TRACE(encoded);
        try {
            decodeBase64Strict(encoded);
            ADD_FAILURE() << "accepted";
        } catch (const Base64Error& e) {
            EXPECT_NE(std::string(e.what()).find(fault), std::string::npos) << e.what();
        }
    }
}

}  // namespace
