/*
 * Holds the screen's state and offers it to a view through getters, setters and one change signal.
 * The view reads everything again when the signal fires, since it does not say what changed. Loads
 * and actions run as coroutines behind open, selectAddress, save and generate, and their results
 * arrive as changed state, not as return values.
 */
#pragma once
// The Automations screen (/apps/automations): the reply agent's mode, sender and instructions for
// each receiving address, and a one-off trial draft.

#include <sigc++/signal.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/core/agent_records.hpp"
#include "ui/core/app_context.hpp"
#include "ui/core/i18n.hpp"
#include "ui/core/records.hpp"
#include "ui/core/superseding.hpp"
#include "ui/core/task.hpp"

namespace quillhaven {

// Not copyable: its coroutines work on the members of this one object across their suspensions.
class AutomationsModel {
public:
    // N_ marks the texts for translation without translating them; the model passes them through
    // _() when it uses them.
    static constexpr const char* kLoadFailedText = N_("Could not load automation settings.");
    static constexpr const char* kConfigFailedText = N_("Could not load this address automation.");
    static constexpr const char* kActionFailedText = N_("The request failed.");
    static constexpr const char* kSavedText = N_("Automation settings saved.");
    static constexpr const char* kDraftedText = N_("Reply draft generated.");

    // The modes in the order they are offered: value and label (untranslated: shown through _()).
    static const std::vector<std::pair<std::string, std::string>>& modes();

    explicit AutomationsModel(AppContext& context);
    AutomationsModel(const AutomationsModel&) = delete;
    AutomationsModel& operator=(const AutomationsModel&) = delete;

    void open();
    bool loaded() const noexcept { return loaded_; }

    const std::vector<InboundAddress>& addresses() const noexcept { return addresses_; }
    // Only the verified sending domains.
    const std::vector<SendingDomain>& domains() const noexcept { return domains_; }
    // The id as decimal text, the form used for the picker's row ids; empty until an address is
    // selected.
    const std::string& selectedAddress() const noexcept { return selected_; }
    void selectAddress(const std::string& id);

    // Empty until a first settings load has succeeded, so readers must test it.
    const std::optional<AgentConfig>& config() const noexcept { return config_; }
    void setMode(const std::string& mode);
    // nullopt: "Use default sender".
    void setDomain(std::optional<std::int64_t> domainId);
    void setReplyAddress(std::string text);
    void setPersona(std::string text);

    const std::string& trialSubject() const noexcept { return subject_; }
    const std::string& trialText() const noexcept { return text_; }
    void setTrialSubject(std::string text);
    void setTrialText(std::string text);
    const std::string& draft() const noexcept { return draft_; }

    // While an address's settings load or an action runs.
    bool busy() const noexcept { return loadingConfig_ || acting_; }
    // The settings must be loaded as well: save dereferences config_ on the strength of this
    // check.
    bool canSave() const { return !busy() && !selected_.empty() && config_.has_value(); }
    bool canGenerate() const;
    // "Select an address to configure its reply behavior." is shown.
    bool showsSelectHint() const { return !config_ && !busy() && error_.empty(); }
    void save();
    void generate();

    const std::string& errorText() const noexcept { return error_; }
    const std::string& successText() const noexcept { return success_; }

    sigc::signal<void()>& signalChanged() { return changed_; }

private:
    Task<void> runOpen();
    Task<void> runConfig(std::int64_t addressId);
    Task<void> runSave(std::int64_t addressId, AgentConfig config);
    Task<void> runDraft(std::int64_t addressId, std::string subject, std::string text);
    bool signedIn() const;
    std::optional<std::int64_t> selectedId() const;
    void changed() { changed_.emit(); }

    // Held by reference, so the context must outlive the model.
    AppContext& context_;
    std::vector<InboundAddress> addresses_;
    std::vector<SendingDomain> domains_;
    std::string selected_;
    std::optional<AgentConfig> config_;
    std::string subject_;
    std::string text_;
    std::string draft_;
    // Set when the lists have arrived; a failed load leaves it false.
    bool loaded_ = false;
    // Two flags, since a settings load and an action end independently; busy() is true while
    // either is set.
    bool loadingConfig_ = false;
    bool acting_ = false;
    // Shared by loads and actions, so a later failure replaces the earlier text.
    std::string error_;
    std::string success_;
    sigc::signal<void()> changed_;
    Superseding configLoad_;
    // Declared last and so destroyed first, while the members its tasks use still exist.
    TaskScope scope_;
};

}  // namespace quillhaven
