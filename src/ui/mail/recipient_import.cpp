/*
 * Turns a recipient file into a list of trimmed text entries or an error message.
 * recipientsFromFile() does a bounded read and passes the bytes to recipientsFromText(), which
 * checks size and encoding, splits them with csvRows() and picks one column. Values are not
 * checked as addresses here, and duplicates stay in.
 */
#include "ui/mail/recipient_import.hpp"

#include <glib.h>

#include <algorithm>
#include <fstream>

#include "ui/mail/mail_text.hpp"
#include "ui/mail/recipient_list.hpp"

namespace quillhaven::mail {

namespace {

// Changes only A to Z, so the bytes of multi-byte UTF-8 characters stay as they are, whatever the
// locale.
std::string lowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool namesEmail(const std::string& field) {
    const std::string name = lowerAscii(trimmed(field));
    return name == "email" || name == "e-mail" || name == "email address" || name == "e-mail address";
}

}  // namespace

std::vector<std::vector<std::string>> csvRows(std::string_view text) {
    const std::size_t firstLineEnd = std::min(text.find('\n'), text.size());
    const std::string_view firstLine = text.substr(0, firstLineEnd);
    // The first line decides for the whole text: two semicolons and one comma give ';', while a
    // tie, or neither, gives ','.
    const char separator =
        std::count(firstLine.begin(), firstLine.end(), ';') > std::count(firstLine.begin(), firstLine.end(), ',') ? ';'
                                                                                                                  : ',';
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string field;
    bool quoted = false;
    bool any = false;  // the row has begun
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // Inside quotes, separators and line breaks are plain content and a doubled quote
            // stands for one: "a""b" yields a"b. A quote that is never closed takes in the rest of
            // the text.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
            any = true;
        } else if (c == separator) {
            row.push_back(std::move(field));
            field.clear();
            any = true;
        } else if (c == '\n' || c == '\r') {
            // CR LF counts as one line end, and a lone CR ends a line too. Blank lines add no row,
            // but a line holding just "" adds a row with one empty field, because the quote set
            // any.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            if (any || !field.empty()) {
                row.push_back(std::move(field));
                rows.push_back(std::move(row));
            }
            row.clear();
            field.clear();
            any = false;
        } else {
            field += c;
            any = true;
        }
    }
    // The last line may lack a line break, so its pending field and row are stored here.
    if (any || !field.empty()) {
        row.push_back(std::move(field));
        rows.push_back(std::move(row));
    }
    return rows;
}

ImportedRecipients recipientsFromText(std::string_view contents) {
    ImportedRecipients out;
    if (contents.size() > kRecipientFileLimit) {
        out.error = _(kRecipientFileTooLarge);
        return out;
    }
    // A byte order mark is valid UTF-8 and would otherwise stick to the first cell, so that a
    // heading "email" would not be recognised.
    if (contents.substr(0, 3) == "\xEF\xBB\xBF") contents.remove_prefix(3);
    if (contents.find('\0') != std::string_view::npos ||
        !g_utf8_validate(contents.data(), static_cast<gssize>(contents.size()), nullptr)) {
        out.error = _(kRecipientFileNotText);
        return out;
    }
    const auto rows = csvRows(contents);
    std::size_t column = 0;
    std::size_t first = 0;
    if (!rows.empty()) {
        const auto& head = rows.front();
        // The heading "Name,E-mail" selects column 1 and starts at row 1. With no known heading,
        // column 0 is read, and the first row counts as data if its first cell contains '@'.
        const auto named = std::find_if(head.begin(), head.end(), namesEmail);
        if (named != head.end()) {
            column = static_cast<std::size_t>(named - head.begin());
            first = 1;
        } else if (!head.empty() && trimmed(head.front()).find('@') == std::string::npos) {
            first = 1;  // a header naming the column otherwise
        }
    }
    for (std::size_t r = first; r < rows.size(); ++r) {
        // Rows too short to have the column are skipped, as are blank values below.
        if (column >= rows[r].size()) continue;
        std::string value = trimmed(rows[r][column]);
        if (!value.empty()) out.entries.push_back(std::move(value));
    }
    if (out.entries.empty()) out.error = _(kRecipientFileEmpty);
    return out;
}

ImportedRecipients recipientsFromFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return ImportedRecipients{{}, _(kRecipientFileUnreadable)};
    // One byte past the limit is enough to know the file is too large.
    std::string contents(kRecipientFileLimit + 1, '\0');
    file.read(contents.data(), static_cast<std::streamsize>(contents.size()));
    // A file shorter than the buffer sets the end and fail flags, which is normal here; only bad()
    // means a read error.
    if (file.bad()) return ImportedRecipients{{}, _(kRecipientFileUnreadable)};
    // Cuts off the unused zero bytes, which the NUL check in recipientsFromText() would otherwise
    // reject as not text.
    contents.resize(static_cast<std::size_t>(file.gcount()));
    return recipientsFromText(contents);
}

}  // namespace quillhaven::mail
