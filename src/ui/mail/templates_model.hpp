#pragma once
// The Email templates screen (/apps/templates): the saved templates and the editor that creates
// and edits them.

#include <sigc++/signal.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "ui/core/app_context.hpp"
#include "ui/core/i18n.hpp"
#include "ui/core/task.hpp"
#include "ui/mail/template_vars.hpp"

namespace quillhaven {

class TemplatesModel {
public:
    // English texts; shown through _().
    static constexpr const char* kLoadFailedText = N_("Could not load templates.");
    static constexpr const char* kChangeFailedText = N_("The request failed.");
    static constexpr const char* kCreatedText = N_("Template created.");
    static constexpr const char* kUpdatedText = N_("Template updated.");
    static constexpr const char* kDeletedText = N_("Template deleted.");
    static constexpr const char* kNoBodyText = N_("No body content");

    explicit TemplatesModel(AppContext& context);
    TemplatesModel(const TemplatesModel&) = delete;
    TemplatesModel& operator=(const TemplatesModel&) = delete;

    // Loads the list (the screen does this once it opens, and after every change). Without a
    // stored token nothing happens.
    void load();
    const std::vector<Template>& templates() const noexcept { return templates_; }
    // True once a list answer (even an empty one) has arrived.
    bool loaded() const noexcept { return loaded_; }
    // A list request is under way.
    bool loading() const noexcept { return loading_ > 0; }
    const Template* find(std::int64_t id) const;

    // --- Editor ---
    const std::string& name() const noexcept { return name_; }
    const std::string& subject() const noexcept { return subject_; }
    const std::string& textBody() const noexcept { return textBody_; }
    const std::string& htmlBody() const noexcept { return htmlBody_; }
    void setName(std::string text);
    void setSubject(std::string text);
    void setTextBody(std::string text);
    void setHtmlBody(std::string text);
    std::optional<std::int64_t> editingId() const noexcept { return editing_; }
    bool editing() const noexcept { return editing_.has_value(); }
    std::string editorTitle() const { return editing_ ? _("Edit template") : _("Create a template"); }
    std::string submitLabel() const;

    // "New template" and "Cancel": an empty editor, creating.
    void newTemplate();
    // Fills the editor with this template and edits it.
    void edit(std::int64_t id);

    // --- Changes ---
    bool busy() const noexcept { return busy_; }
    const std::string& errorText() const noexcept { return error_; }
    const std::string& successText() const noexcept { return success_; }
    // The name and subject are required; nothing runs while busy.
    bool canSave() const { return !busy_ && !name_.empty() && !subject_.empty(); }
    // Creates or updates from the editor. Without a token, or when canSave() is false, nothing happens.
    void save();
    // The question asked before deleting; nullopt when nothing would be deleted (no token, an
    // unknown id, a change under way).
    std::optional<std::string> deleteConfirmation(std::int64_t id) const;
    // Deletes after the user agreed.
    void remove(std::int64_t id);

    // The list row's body preview: text_body, else html_body, else "No body content".
    static std::string bodyPreview(const Template& t);

    sigc::signal<void()>& signalChanged() { return changed_; }
    // The editor should be brought into view ("New template", "Edit").
    sigc::signal<void()>& signalShowEditor() { return showEditor_; }

private:
    Task<void> runLoad();
    Task<void> runSave(std::optional<std::int64_t> id, TemplateDraft draft);
    Task<void> runDelete(std::int64_t id);
    bool signedIn() const;
    void beginChange();
    void emptyEditor();
    void changed() { changed_.emit(); }

    AppContext& context_;
    std::vector<Template> templates_;
    bool loaded_ = false;
    int loading_ = 0;
    std::string name_, subject_, textBody_, htmlBody_;
    std::optional<std::int64_t> editing_;
    bool busy_ = false;
    std::string error_;
    std::string success_;
    sigc::signal<void()> changed_;
    sigc::signal<void()> showEditor_;
    TaskScope scope_;
};

}  // namespace quillhaven
