/*
 * Checks the data side of composing mail: finding placeholders in templates, splitting a recipient
 * line, building the JSON of a send request and labelling attachments. Most tests walk a table of
 * inputs, with SCOPED_TRACE naming the failing row. Order matters nearly everywhere, since names,
 * recipients and JSON keys are compared as sequences. The request tests also separate a field that
 * is unset, which leaves its key out, from one that is set but empty, which keeps it.
 */
#include "ui/mail/template_vars.hpp"

#include <gtest/gtest.h>

#include "ui/mail/compose_model.hpp"

using namespace quillhaven;
using nlohmann::json;
using Names = std::vector<std::string>;

namespace {

// A name may hold ASCII letters, digits, dots, underscores and hyphens, with whitespace allowed
// only around it. An opening pair that leads nowhere does not hide a later one: "{{ {{late}}"
// still yields late.
TEST(TemplateVariables, FoundByThePlaceholderRule) {
    const struct {
        const char* text;
        Names names;
    } cases[] = {
        {"", {}},
        {"Hello {{name}}", {"name"}},
        {"{{ name }} and {{name}} and {{\tname\n}}", {"name"}},  // spaces inside the braces do not matter
        {"{{b}} {{a}} {{b}}", {"b", "a"}},                       // order of first appearance
        {"{{Name}} {{name}}", {"Name", "name"}},                 // case-sensitive
        {"{{order.id}} {{first_name}} {{x-1}} {{A9}}", {"order.id", "first_name", "x-1", "A9"}},
        {"{{two words}} {{}} {{ }} {name} {{name} {{na!me}}", {}},  // not placeholders
        {"{{{inner}}}", {"inner"}},
        {"{{ {{late}}", {"late"}},
        {"{{café}}", {}},  // ASCII names only
        {"{{a}}{{b}}", {"a", "b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(templateVariables(std::string_view(c.text)), c.names);
    }
}

TEST(TemplateVariables, OfATemplateTakeSubjectTextThenHtml) {
    Template t;
    t.subject = "Order {{order.id}} for {{ first_name }}";
    t.text_body = "Hi {{first_name}}, your {{item}} ships today.";
    t.html_body = "<p>{{greeting}} {{item}} {{order.id}}</p>";
    // The subject gives order.id and first_name, the text body adds item, and the html body adds
    // greeting. Repeats across the parts are dropped, so a name keeps the place where it was first
    // met.
    EXPECT_EQ(templateVariables(t), (Names{"order.id", "first_name", "item", "greeting"}));

    // Missing bodies count as empty; the html body is still read.
    t.text_body.reset();
    t.html_body = "{{z}}";
    EXPECT_EQ(templateVariables(t), (Names{"order.id", "first_name", "z"}));

    // A null text_body and an absent html_body both read as unset, not as empty strings.
    const Template read = Template::fromJson(json::parse(R"({"id":4,"name":"N","subject":"S","text_body":null})"));
    EXPECT_EQ(read.id, 4);
    EXPECT_FALSE(read.text_body);
    EXPECT_FALSE(read.html_body);
}

// Blank pieces between commas vanish, but duplicates stay, so the list can name one address twice.
// Because a semicolon does not split, two addresses joined by one come back as a single entry.
TEST(Recipients, SplitAtCommasTrimmedInOrderWithDuplicates) {
    const struct {
        const char* text;
        Names list;
    } cases[] = {
        {"", {}},
        {" , ,\t, ", {}},
        {"a@example.com,  b@example.com ", {"a@example.com", "b@example.com"}},
        {"a@example.com; b@example.com", {"a@example.com; b@example.com"}},  // a semicolon is no separator
        {"b@x.tz,a@x.tz,b@x.tz", {"b@x.tz", "a@x.tz", "b@x.tz"}},
        {",,a@x.tz,,", {"a@x.tz"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(splitRecipients(c.text), c.list);
    }
}

TEST(SendEmailRequest, KeysPresentAsTheSendKindRequires) {
    Sender sender;
    sender.local_part = "hello";
    sender.domain = "kilima.co.tz";
    sender.domain_id = 7;

    SendEmailRequest scratch;
    scratch.to = {"a@x.tz"};
    // Empty but set, so the request still writes cc as an empty list. The reply below leaves cc
    // unset and has no such key.
    scratch.cc = Names{};
    scratch.bcc = Names{};
    scratch.subject = " Hi ";
    scratch.text_body = "Body";
    scratch.html_body = "";
    scratch.attachments = std::vector<MessageAttachment>{};

    // Copied before the three content fields are cleared, so cc, bcc and attachments stay set and
    // their keys appear in the template case as well.
    SendEmailRequest fromTemplate = scratch;
    fromTemplate.subject.reset();
    fromTemplate.text_body.reset();
    fromTemplate.html_body.reset();
    fromTemplate.template_id = 3;
    // Deliberately not alphabetical: the dump checked at the end must keep z before a, which a
    // key-sorting JSON object would swap.
    fromTemplate.variables = {{"z", "last"}, {"a", "first"}};
    fromTemplate.category = "bulk";
    fromTemplate.setFrom(sender);

    SendEmailRequest reply;
    reply.to = {"a@x.tz"};
    reply.subject = "Re: Hi";
    reply.text_body = "Thanks";
    reply.setFrom(sender);

    const struct {
        const char* kind;
        const SendEmailRequest& request;
        Names keys;
    } cases[] = {
        {"compose", scratch, {"to", "cc", "bcc", "subject", "text_body", "html_body", "attachments", "category"}},
        {"template",
         fromTemplate,
         {"to", "cc", "bcc", "template_id", "variables", "attachments", "category", "from_domain_id", "from_address"}},
        {"reply", reply, {"to", "subject", "text_body", "category", "from_domain_id", "from_address"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const auto body = c.request.toJson();
        Names keys;
        for (const auto& item : body.items()) keys.push_back(item.key());
        // Compares key order as well as presence, so moving a field within toJson fails here even
        // if the content is the same.
        EXPECT_EQ(keys, c.keys);
    }

    EXPECT_EQ(scratch.toJson()["subject"], " Hi ");  // as typed, not trimmed
    EXPECT_EQ(scratch.toJson()["html_body"], "");
    // Category was not set on this request, so the default is written; the template request
    // replaces it with bulk.
    EXPECT_EQ(scratch.toJson()["category"], "transactional");
    const auto templated = fromTemplate.toJson();
    EXPECT_EQ(templated["from_address"], "hello@kilima.co.tz");
    EXPECT_EQ(templated["from_domain_id"], 7);
    EXPECT_EQ(templated["variables"].dump(), R"({"z":"last","a":"first"})");
}

TEST(SendEmailRequest, AttachmentsCarryTheirFourFields) {
    SendEmailRequest request;
    request.to = {"a@x.tz"};
    // The content type is left alone, and the expected JSON shows the generic binary type filling
    // in for it.
    MessageAttachment a;
    a.filename = "notes.txt";
    a.size = 3;
    // Four base64 characters hold three bytes, in step with the size set above.
    a.data_base64 = "YWJj";
    request.attachments = std::vector<MessageAttachment>{a};
    EXPECT_EQ(request.toJson()["attachments"].dump(),
              R"([{"filename":"notes.txt","content_type":"application/octet-stream","size":3,"data_base64":"YWJj"}])");
}

// A megabyte is 1048576 bytes here, and the value is rounded to two decimals: 1576864 bytes are
// about 1.504 and show as 1.50. Zero still prints both decimals.
TEST(Attachments, LabelShowsMegabytesWithTwoDecimals) {
    EXPECT_EQ(attachmentLabel("a.pdf", 0), "a.pdf · 0.00 MB");
    EXPECT_EQ(attachmentLabel("a.pdf", 1048576), "a.pdf · 1.00 MB");
    EXPECT_EQ(attachmentLabel("big.zip", 20971520), "big.zip · 20.00 MB");
    EXPECT_EQ(attachmentLabel("b.png", 1572864 + 4000), "b.png · 1.50 MB");
}

}  // namespace
