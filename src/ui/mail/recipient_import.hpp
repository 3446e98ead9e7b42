#pragma once
// Recipients read from a CSV or plain-text file: the `email` column when the first row names one,
// else the first column; a first row that holds no address there is taken for a header. Pure
// functions and one bounded file read: no widgets.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "ui/core/i18n.hpp"

namespace quillhaven::mail {

inline constexpr std::size_t kRecipientFileLimit = 5 * 1024 * 1024;  // bytes
// English texts; the error is set through _().
inline constexpr const char* kRecipientFileTooLarge =
    N_("This file is larger than 5 MB. Choose a smaller list of recipients.");
inline constexpr const char* kRecipientFileNotText =
    N_("This file is not a text file. Choose a CSV or text file of addresses.");
inline constexpr const char* kRecipientFileUnreadable = N_("Could not read this file.");
inline constexpr const char* kRecipientFileEmpty = N_("This file holds no recipients.");

struct ImportedRecipients {
    std::vector<std::string> entries;  // the column's values, trimmed, empty ones dropped
    std::string error;                 // set instead when the file cannot be used
};

// The rows of a CSV text (RFC 4180 quoting; commas or semicolons between fields, whichever the
// first line uses; CRLF or LF line ends).
std::vector<std::vector<std::string>> csvRows(std::string_view text);

// The recipients column of a file's contents (a UTF-8 byte order mark is ignored).
ImportedRecipients recipientsFromText(std::string_view contents);

// Reads at most kRecipientFileLimit bytes of the file at `path` and takes its recipients.
ImportedRecipients recipientsFromFile(const std::string& path);

}  // namespace quillhaven::mail
