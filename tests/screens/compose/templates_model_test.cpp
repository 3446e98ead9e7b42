#include "ui/mail/templates_model.hpp"

#include <gtest/gtest.h>

#include "compose_fixture.hpp"
#include "run_loop.hpp"

using namespace quillhaven;
using namespace quillhaven::test;
using nlohmann::json;

namespace {

class TemplatesModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        standin().resetRequests();
        standin().resetFaults();
    }
    void TearDown() override { standin().resetFaults(); }

    // A fatal assertion in a helper leaves only the helper, so after a timeout the failure is
    // recorded and the calling test carries on.
    static void settle(const TemplatesModel& model) {
        ASSERT_TRUE(runUntil([&] { return !model.busy() && !model.loading(); }, 20000));
    }
    // Null when no template has the name. Tests copy the id out and look the name up again after a
    // save instead of keeping the pointer.
    static const Template* named(const TemplatesModel& model, const std::string& name) {
        for (const auto& t : model.templates())
            if (t.name == name) return &t;
        return nullptr;
    }
    // Asks the service directly, past the model, so a stale list in the model cannot hide a change
    // that was not stored. An unknown id gives JSON null, which the deletion check relies on.
    static json stored(std::int64_t id) {
        const json list = standin().get("/api/outbound/templates", demoToken()).json["data"];
        for (const auto& t : list)
            if (t["id"] == id) return t;
        return nullptr;
    }
};

TEST_F(TemplatesModelTest, CreateEditAndDelete) {
    Client client;
    TemplatesModel model(client.context);
    model.load();
    settle(model);
    ASSERT_TRUE(named(model, "Monthly price list"));
    const std::size_t before = model.templates().size();
    EXPECT_EQ(model.editorTitle(), "Create a template");
    EXPECT_EQ(model.submitLabel(), "Create template");

    // Create with only a name and a subject: the bodies go as empty strings.
    model.setName("Delivery notice ");
    model.setSubject("Your order {{order}} is on its way");
    model.save();
    // Checked before the main loop runs again: the model must be busy as soon as save returns.
    EXPECT_TRUE(model.busy());
    EXPECT_EQ(model.submitLabel(), "Saving…");
    EXPECT_FALSE(model.deleteConfirmation(model.templates().front().id));  // one change at a time
    settle(model);
    EXPECT_EQ(model.successText(), TemplatesModel::kCreatedText);
    EXPECT_EQ(model.errorText(), "");
    ASSERT_EQ(model.templates().size(), before + 1);
    ASSERT_TRUE(named(model, "Delivery notice"));  // the service trims the name
    const std::int64_t created = named(model, "Delivery notice")->id;
    EXPECT_EQ(stored(created)["text_body"], "");
    EXPECT_EQ(stored(created)["html_body"], "");
    // The joined text is empty only if both fields were cleared after the creation.
    EXPECT_EQ(model.name() + model.subject(), "");

    // Edit a template whose HTML body is null: the field is empty and saving sends "".
    const std::int64_t priceList = named(model, "Monthly price list")->id;
    // The case means nothing unless the stored body really is null, so this precondition stops the
    // test if it fails.
    ASSERT_TRUE(stored(priceList)["html_body"].is_null());
    model.edit(priceList);
    EXPECT_TRUE(model.editing());
    EXPECT_EQ(model.editorTitle(), "Edit template");
    EXPECT_EQ(model.submitLabel(), "Save changes");
    EXPECT_EQ(model.htmlBody(), "");
    model.setSubject("Price list for {{month}}");
    model.save();
    settle(model);
    EXPECT_EQ(model.successText(), TemplatesModel::kUpdatedText);
    EXPECT_FALSE(model.editing());
    EXPECT_EQ(stored(priceList)["subject"], "Price list for {{month}}");
    EXPECT_EQ(stored(priceList)["html_body"], "");
    EXPECT_EQ(named(model, "Monthly price list")->subject, "Price list for {{month}}");

    // Delete, while the template is open in the editor: the editor stays as it is.
    model.edit(created);
    // The open editor holds the same id that is being deleted, so the checks below show that a
    // deletion leaves editingId and the typed texts alone.
    const std::int64_t doomed = created;
    EXPECT_EQ(model.deleteConfirmation(doomed), "Delete “Delivery notice”?");
    model.remove(doomed);
    settle(model);
    EXPECT_EQ(model.successText(), TemplatesModel::kDeletedText);
    EXPECT_EQ(model.templates().size(), before);
    EXPECT_TRUE(stored(doomed).is_null());
    EXPECT_EQ(model.editingId(), doomed);
    EXPECT_EQ(model.name(), "Delivery notice");

    model.newTemplate();
    EXPECT_FALSE(model.editing());
    EXPECT_EQ(model.name(), "");
}

TEST_F(TemplatesModelTest, FailuresShowTheirMessageAndKeepTheEditor) {
    Client client;
    TemplatesModel model(client.context);
    model.load();
    settle(model);
    const auto shown = model.templates().size();
    ASSERT_GT(shown, 0u);

    const struct {
        const char* what;
        json fault;
        std::string error;
    } loads[] = {
        {"message", {{"status", 500}, {"message", "Templates are resting."}}, "Templates are resting."},
        {"no answer", {{"mode", "drop"}}, TemplatesModel::kLoadFailedText},
    };
    for (const auto& c : loads) {
        SCOPED_TRACE(c.what);
        json fault = c.fault;
        fault["path_prefix"] = "/api/outbound/templates";
        fault["method"] = "GET";
        // One use per fault: the load below spends it and the next case starts without it.
        fault["count"] = 1;
        standin().addFault(fault);
        model.load();
        settle(model);
        EXPECT_EQ(model.errorText(), c.error);
        EXPECT_EQ(model.templates().size(), shown);  // the list shown before stays
    }

    // A refused save keeps the editor's texts and its mode.
    model.edit(model.templates().front().id);
    model.setName("Renamed");
    // The prefix ends in a slash, so it matches a path with an id behind it. A dropped connection
    // carries no message, which is why the model's own failure text is expected.
    standin().addFault(
        {{"path_prefix", "/api/outbound/templates/"}, {"method", "PATCH"}, {"count", 1}, {"mode", "drop"}});
    model.save();
    settle(model);
    EXPECT_EQ(model.errorText(), TemplatesModel::kChangeFailedText);
    EXPECT_EQ(model.successText(), "");
    EXPECT_TRUE(model.editing());
    EXPECT_EQ(model.name(), "Renamed");

    // A change that went through but whose reload failed shows both lines.
    model.newTemplate();
    model.setName("Reminder");
    model.setSubject("Reminder");
    // The fault matches GET alone, so the creation goes through and the list request that follows
    // it fails.
    standin().addFault({{"path_prefix", "/api/outbound/templates"},
                        {"method", "GET"},
                        {"count", 1},
                        {"status", 500},
                        {"message", "List unavailable."}});
    model.save();
    settle(model);
    EXPECT_EQ(model.successText(), TemplatesModel::kCreatedText);
    EXPECT_EQ(model.errorText(), "List unavailable.");
}

TEST_F(TemplatesModelTest, WithoutASessionNothingHappens) {
    Client client(standin().baseUrl(), false);
    TemplatesModel model(client.context);
    model.load();
    model.setName("N");
    model.setSubject("S");
    model.save();
    EXPECT_FALSE(model.busy());
    EXPECT_FALSE(model.deleteConfirmation(1));
    model.remove(1);
    runFor(100);
    EXPECT_EQ(standin().requests("/api/outbound/templates")["count"], 0);
}

// An empty text counts as missing: "" with "<p>x</p>" falls through to the HTML, and two empty
// bodies give the same placeholder as two absent ones.
TEST(TemplatePreview, TextElseHtmlElseNoBody) {
    const auto preview = [](std::optional<std::string> text, std::optional<std::string> html) {
        Template t;
        t.text_body = std::move(text);
        t.html_body = std::move(html);
        return TemplatesModel::bodyPreview(t);
    };
    EXPECT_EQ(preview("Line 1\nLine 2", "<p>x</p>"), "Line 1\nLine 2");
    EXPECT_EQ(preview("", "<p>x</p>"), "<p>x</p>");
    EXPECT_EQ(preview(std::nullopt, "<p>x</p>"), "<p>x</p>");
    EXPECT_EQ(preview("", ""), "No body content");
    EXPECT_EQ(preview(std::nullopt, std::nullopt), "No body content");
}

}  // namespace
