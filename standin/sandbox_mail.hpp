#pragma once
// Mail as the sandbox shows it: a message parsed from its MIME text.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillhaven::standin {

struct ParsedMail {
    std::string subject;  // decoded, UTF-8
    std::string from;     // the From header, decoded
    std::string to;       // the To header, decoded
    std::string text;     // the first text/plain part, UTF-8, LF line ends
    std::optional<std::string> html;
    struct Attachment {
        std::string filename;
        std::string contentType;
        int64_t size = 0;  // decoded bytes
    };
    std::vector<Attachment> attachments;
};

// Never throws: text that is not a message yields empty fields; invalid UTF-8 is replaced.
ParsedMail parseMail(const std::string& data);

}  // namespace quillhaven::standin
