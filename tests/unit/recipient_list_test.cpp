/*
 * Covers the path from pasted text or a chosen file to a list of mail recipients. parseRecipients
 * splits free text into accepted addresses and rejected pieces, looksLikeAddress is tested on its
 * own for the shape of a single address, and invalidRecipientsText words the complaint about the
 * rejects. The import half takes the right column out of CSV or plain text and returns either
 * entries or an error sentence.
 */
#include "ui/mail/recipient_list.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ui/mail/recipient_import.hpp"

using quillhaven::mail::invalidRecipientsText;
using quillhaven::mail::looksLikeAddress;
using quillhaven::mail::parseRecipients;
using List = std::vector<std::string>;

namespace {

TEST(RecipientList, SplitsTrimsDeduplicatesAndReportsWhatIsNoAddress) {
    const struct {
        const char* name;
        std::string text;
        List addresses;
        List invalid;
    } cases[] = {
        {"empty", "", {}, {}},
        {"only separators", " \n\n ,;; \t\r\n", {}, {}},
        {"every separator in any mix",
         "a@x.tz\nb@x.tz,c@x.tz;d@x.tz e@x.tz\t\tf@x.tz ,; \r\ng@x.tz",
         {"a@x.tz", "b@x.tz", "c@x.tz", "d@x.tz", "e@x.tz", "f@x.tz", "g@x.tz"},
         {}},
        {"blank lines and padding", "\n\n   amina@x.tz   \n\n\n  juma@y.tz\n\n", {"amina@x.tz", "juma@y.tz"}, {}},
        {"exact duplicates keep the first", "b@x.tz a@x.tz b@x.tz a@x.tz c@x.tz", {"b@x.tz", "a@x.tz", "c@x.tz"}, {}},
        {"duplicates differing in letter case keep the first spelling",
         "Amina@X.tz\namina@x.tz\nAMINA@x.TZ",
         {"Amina@X.tz"},
         {}},
        {"display name with angle brackets", "\"Amina\" <amina@x.tz>", {"amina@x.tz"}, {}},
        {"quoted name with separators inside",
         "\"Mwakyusa, Amina; CEO\" <amina@x.tz>, juma@y.tz",
         {"amina@x.tz", "juma@y.tz"},
         {}},
        {"bare display name", "Amina Mwakyusa <amina@x.tz>; Juma <juma@y.tz>", {"amina@x.tz", "juma@y.tz"}, {}},
        {"address before a named one on the same line",
         "juma@y.tz Amina <amina@x.tz>",
         {"juma@y.tz", "amina@x.tz"},
         {}},
        {"named and plain duplicates", "amina@x.tz\n\"Amina\" <Amina@x.tz>", {"amina@x.tz"}, {}},
        {"angle address glued to a name", "Amina<amina@x.tz>", {"amina@x.tz"}, {}},
        {"name without an address", "\"Amina\" juma@y.tz", {"juma@y.tz"}, {"\"Amina\""}},
        {"words that are not addresses",
         "amina@x.tz hello bob@ @x.tz a@b a@@x.tz",
         {"amina@x.tz"},
         {"hello", "bob@", "@x.tz", "a@b", "a@@x.tz"}},
        {"unclosed angle bracket", "<amina@x.tz", {}, {"<amina@x.tz"}},
        {"empty angle brackets", "Amina < >", {}, {"< >"}},
        {"invalid pieces reported once", "oops oops oops", {}, {"oops"}},
        {"non-ASCII local parts pass as they are",
         "amína@x.tz\nшкола@пример.рф\nAMÍNA@x.tz",
         {"amína@x.tz", "школа@пример.рф", "AMÍNA@x.tz"},
         {}},
        {"dots in the wrong places",
         ".a@x.tz a.@x.tz a..b@x.tz a@x..tz a@.x.tz a@x.tz.",
         {},
         {".a@x.tz", "a.@x.tz", "a..b@x.tz", "a@x..tz", "a@.x.tz", "a@x.tz."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = parseRecipients(c.text);
        EXPECT_EQ(got.addresses, c.addresses);
        EXPECT_EQ(got.invalid, c.invalid);
    }
}

TEST(RecipientList, TenThousandLinesWithDuplicatesKeepOrderOfFirstAppearance) {
    std::string text;
    List expected;
    for (int i = 0; i < 10000; ++i) {
        const std::string address = "mteja" + std::to_string(i % 7000) + "@Arusha.co.tz";
        if (i < 7000) expected.push_back(address);
        // Every third line shouts; the later copies are the same mailbox.
        text += (i % 3 == 0 && i >= 7000) ? "MTEJA" + std::to_string(i % 7000) + "@ARUSHA.CO.TZ" : address;
        // Mixes the separators by line number: multiples of 5 end in a semicolon and a blank line,
        // other odd lines in a comma, the rest in a newline.
        text += i % 5 == 0 ? ";\n\n" : (i % 2 ? ", " : "\n");
    }
    const auto got = parseRecipients(text);
    EXPECT_EQ(got.addresses, expected);
    EXPECT_TRUE(got.invalid.empty());
}

TEST(RecipientList, AddressShape) {
    // Limits are tested in pairs on either side: 64 bytes before the @ pass and 65 fail, a domain
    // label of 63 passes and one of 64 fails. The domain needs a dot. A letter such as "í" is
    // accepted, but a byte that is not valid UTF-8 is not.
    const struct {
        std::string address;
        bool valid;
    } cases[] = {
        {"amina@kilimacoffee.co.tz", true},
        {"first.last+tag@sub.example.tz", true},
        {"amína@x.tz", true},
        {std::string(64, 'a') + "@x.tz", true},
        {std::string(65, 'a') + "@x.tz", false},
        {"a@" + std::string(63, 'b') + ".tz", true},
        {"a@" + std::string(64, 'b') + ".tz", false},
        {"a@" + std::string(250, 'b') + ".tz", false},
        {"a@localhost", false},
        {"a@-x.tz", false},
        {"a b@x.tz", false},
        {"a\"b@x.tz", false},
        {"a@x.tz\x01", false},
        {"\xff@x.tz", false},
        {"a@x_y.tz", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(looksLikeAddress(c.address), c.valid);
    }
}

TEST(RecipientList, InvalidLineNamesTheFirstFew) {
    EXPECT_EQ(invalidRecipientsText({}), "");
    EXPECT_EQ(invalidRecipientsText({"hello"}), "This is not an email address: “hello”.");
    // The second argument is how many pieces are quoted; the rest are only counted, so three
    // pieces with a limit of 2 leave "1 more".
    EXPECT_EQ(invalidRecipientsText({"a", "b", "c"}, 2), "These are not email addresses: “a”, “b” and 1 more.");
    const std::string longPiece(100, 'x');
    // A long piece is cut to 60 characters and marked with an ellipsis, so one bad paste cannot
    // fill the message.
    EXPECT_EQ(invalidRecipientsText({longPiece}), "This is not an email address: “" + std::string(60, 'x') + "…”.");
}

}  // namespace

namespace {

using quillhaven::mail::recipientsFromFile;
using quillhaven::mail::recipientsFromText;

TEST(RecipientImport, EmailColumnElseFirstColumnWithOrWithoutHeader) {
    // A column headed "email" or "e-mail", in any case, is used wherever it stands; otherwise the
    // first column is. A first row without an address in it, such as "address,name", is taken as a
    // header and skipped. Entries are the field text, trimmed and unquoted but not yet parsed, so
    // a display name stays. The byte order mark is a separate literal because the "e" of "email"
    // would otherwise be read as part of the hex escape.
    const struct {
        const char* name;
        std::string contents;
        List entries;
        std::string error;
    } cases[] = {
        {"plain list", "amina@x.tz\njuma@y.tz\n", {"amina@x.tz", "juma@y.tz"}, ""},
        {"CRLF and blank lines", "\r\namina@x.tz\r\n\r\n juma@y.tz \r\n", {"amina@x.tz", "juma@y.tz"}, ""},
        {"email column by name",
         "Name,Email,City\nAmina,amina@x.tz,Arusha\n\"Mushi, Juma\",juma@y.tz,Moshi\n",
         {"amina@x.tz", "juma@y.tz"},
         ""},
        {"header names e-mail in capitals", "NAME;E-MAIL\nAmina;amina@x.tz\n", {"amina@x.tz"}, ""},
        {"other header: first column", "address,name\namina@x.tz,Amina\n", {"amina@x.tz"}, ""},
        {"no header: first column", "amina@x.tz,Amina\njuma@y.tz,Juma\n", {"amina@x.tz", "juma@y.tz"}, ""},
        {"quoted field with doubled quotes", "email\n\"\"\"Amina\"\" <amina@x.tz>\"\n", {"\"Amina\" <amina@x.tz>"}, ""},
        {"short rows are skipped", "name,email\nAmina\nJuma,juma@y.tz\n", {"juma@y.tz"}, ""},
        {"byte order mark",
         "\xEF\xBB\xBF"
         "email\namina@x.tz\n",
         {"amina@x.tz"},
         ""},
        {"header only", "email\n", {}, "This file holds no recipients."},
        {"empty", "", {}, "This file holds no recipients."},
        {"binary",
         std::string("PK\x03\x04\0\0", 6),
         {},
         "This file is not a text file. Choose a CSV or text file of addresses."},
        {"not UTF-8",
         "amina@x.tz\n\xff\xfe\n",
         {},
         "This file is not a text file. Choose a CSV or text file of addresses."},
        {"oversized",
         std::string(5 * 1024 * 1024 + 1, 'a'),
         {},
         "This file is larger than 5 MB. Choose a smaller list of recipients."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = recipientsFromText(c.contents);
        EXPECT_EQ(got.entries, c.entries);
        EXPECT_EQ(got.error, c.error);
    }
}

TEST(RecipientImport, FilesAreReadOnlyUpToTheLimit) {
    const std::string folder = ::testing::TempDir();
    // Opened in binary mode so that the bytes on disk, line ends and size included, are exactly
    // those of the string.
    const auto write = [&](const std::string& name, const std::string& contents) {
        const std::string path = folder + "/" + name;
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(contents.data(), 1, contents.size(), f);
        std::fclose(f);
        return path;
    };
    EXPECT_EQ(recipientsFromFile(write("list.csv", "email\namina@x.tz\n")).entries, List{"amina@x.tz"});
    // The big file is well formed throughout, so its size is the only reason to refuse it. The
    // loop stops just past 6 MB, clearly over the 5 MB limit, and no entries from the part that
    // would fit may come back.
    std::string big = "email\n";
    while (big.size() <= 6 * 1024 * 1024) big += "mteja@arusha.co.tz\n";
    const auto tooLarge = recipientsFromFile(write("big.csv", big));
    EXPECT_TRUE(tooLarge.entries.empty());
    EXPECT_EQ(tooLarge.error, "This file is larger than 5 MB. Choose a smaller list of recipients.");
    EXPECT_EQ(recipientsFromFile(folder + "/missing.csv").error, "Could not read this file.");
}

}  // namespace
