#pragma once
// The reply agent's trial drafts: a small rule-based writer, so that the demo shows a believable
// reply without a language model. A greeting in the language of the message (Swahili or
// English), a line that sums up what the message says, the next step for the kind of request it
// is (an order, a price, a delivery, anything else), and the signature.

#include <string>

namespace quillhaven::standin {

struct ReplyRequest {
    std::string subject;
    std::string textBody;
    std::string signature;  // the lines that close the reply
};

std::string writeReplyDraft(const ReplyRequest& request);

}  // namespace quillhaven::standin
