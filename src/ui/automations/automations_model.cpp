/*
 * Loads the receiving addresses and verified domains, then the reply settings of the selected
 * address, and sends saves and trial drafts to the service. Setters change config_ or the trial
 * texts in memory; nothing is stored until save. Public methods check their preconditions, set a
 * busy flag and emit the change signal before a coroutine starts, and the coroutine clears the
 * flag and emits again when its answer is in.
 */
#include "ui/automations/automations_model.hpp"

#include "ui/core/failure.hpp"
#include "ui/core/i18n.hpp"
#include "ui/service/automations.hpp"
#include "ui/service/call.hpp"

namespace quillhaven {

namespace {

// An empty string counts as blank too, because the search then finds nothing.
bool blank(const std::string& text) { return text.find_first_not_of(" \t\r\n\f\v") == std::string::npos; }

}  // namespace

// The values are compared as text in setMode, so a new mode that should count as enabled must be
// added there as well.
const std::vector<std::pair<std::string, std::string>>& AutomationsModel::modes() {
    static const std::vector<std::pair<std::string, std::string>> list = {
        // TRANSLATORS: the reply agent's modes for a receiving address.
        {"off", N_("Off")},
        {"draft", N_("Draft for review")},
        {"auto", N_("Send automatically")}};
    return list;
}

AutomationsModel::AutomationsModel(AppContext& context) : context_(context) {}

bool AutomationsModel::signedIn() const { return service::storedToken(context_.api).has_value(); }

// Accepts the id only if the whole text is a number: "12" gives 12, while "12a" stops after two of
// three characters and gives nullopt. std::stoll throws on text without digits or out of range,
// which also ends as nullopt.
std::optional<std::int64_t> AutomationsModel::selectedId() const {
    if (selected_.empty()) return std::nullopt;
    try {
        std::size_t used = 0;
        const long long id = std::stoll(selected_, &used);
        if (used == selected_.size()) return id;
    } catch (...) {
    }
    return std::nullopt;
}

void AutomationsModel::open() {
    // Without a stored token nothing is asked and the screen stays empty.
    if (!signedIn()) return;
    scope_.spawn(runOpen());
}

Task<void> AutomationsModel::runOpen() {
    Outcome<service::AutomationLists> lists =
        co_await attempt(service::automationLists(context_.api), _(kLoadFailedText));
    if (lists) {
        // Selecting the first address starts the load of its settings, so the screen opens on an
        // address without a click.
        addresses_ = std::move(lists->addresses);
        domains_.clear();
        for (auto& d : lists->domains)
            if (d.status == "verified") domains_.push_back(std::move(d));
        loaded_ = true;
        if (!addresses_.empty()) selectAddress(std::to_string(addresses_.front().id));
    } else {
        error_ = lists.error;
    }
    changed();
}

// Repeating the current id does nothing, which keeps a redraw from starting another load. The old
// draft is dropped because it was written for the previous address.
void AutomationsModel::selectAddress(const std::string& id) {
    if (id.empty() || id == selected_) return;
    selected_ = id;
    const auto addressId = selectedId();
    if (!addressId) return;
    // Makes busy() true, so save and generate refuse until runConfig has finished.
    loadingConfig_ = true;
    error_.clear();
    draft_.clear();
    changed();
    configLoad_.start(runConfig(*addressId));
}

Task<void> AutomationsModel::runConfig(std::int64_t addressId) {
    Outcome<AgentConfig> got = co_await attempt(service::agentConfig(context_.api, addressId), _(kConfigFailedText));
    if (got)
        config_ = std::move(*got);
    else
        error_ = got.error;
    loadingConfig_ = false;
    changed();
}

void AutomationsModel::setMode(const std::string& mode) {
    if (!config_ || config_->mode == mode) return;
    config_->mode = mode;
    // Kept in step with mode: "off" gives false, "draft" and "auto" give true.
    config_->enabled = mode == "draft" || mode == "auto";
    changed();
}

void AutomationsModel::setDomain(std::optional<std::int64_t> domainId) {
    if (!config_) return;
    if (domainId) {
        config_->reply_from_domain_id.present = true;
        config_->reply_from_domain_id.id = domainId;
    } else {
        // "Use default sender": the key is left out of the next save.
        config_->reply_from_domain_id.present = false;
        config_->reply_from_domain_id.id.reset();
    }
    changed();
}

void AutomationsModel::setReplyAddress(std::string text) {
    // Equal text returns before the signal, so writing the model's own value back into a field
    // causes no further redraw.
    if (!config_ || config_->reply_from_address == text) return;
    config_->reply_from_address = std::move(text);
    changed();
}

void AutomationsModel::setPersona(std::string text) {
    if (!config_ || config_->persona == text) return;
    config_->persona = std::move(text);
    changed();
}

void AutomationsModel::setTrialSubject(std::string text) {
    if (subject_ == text) return;
    subject_ = std::move(text);
    changed();
}

void AutomationsModel::setTrialText(std::string text) {
    if (text_ == text) return;
    text_ = std::move(text);
    changed();
}

// Whitespace alone is not enough for either text. Loaded settings are not required, since the
// draft request takes just the address, subject and message.
bool AutomationsModel::canGenerate() const {
    return !busy() && !selected_.empty() && !blank(subject_) && !blank(text_);
}

void AutomationsModel::save() {
    const auto addressId = selectedId();
    if (!canSave() || !addressId || !signedIn()) return;
    acting_ = true;
    error_.clear();
    success_.clear();
    changed();
    // The coroutine gets a copy of the settings, so edits made while the request runs do not alter
    // what is sent.
    scope_.spawn(runSave(*addressId, *config_));
}

Task<void> AutomationsModel::runSave(std::int64_t addressId, AgentConfig config) {
    Outcome<AgentConfig> saved =
        co_await attempt(service::saveAgentConfig(context_.api, addressId, std::move(config)), _(kActionFailedText));
    if (saved) {
        // The answer belongs on screen only while its address is still the selected one.
        if (selectedId() == addressId) config_ = std::move(*saved);
        success_ = _(kSavedText);
    } else {
        error_ = saved.error;
    }
    // Cleared after success and failure alike; otherwise both actions would stay disabled.
    acting_ = false;
    changed();
}

void AutomationsModel::generate() {
    const auto addressId = selectedId();
    if (!canGenerate() || !addressId || !signedIn()) return;
    acting_ = true;
    error_.clear();
    success_.clear();
    changed();
    scope_.spawn(runDraft(*addressId, subject_, text_));
}

Task<void> AutomationsModel::runDraft(std::int64_t addressId, std::string subject, std::string text) {
    Outcome<std::string> drafted = co_await attempt(
        service::agentDraft(context_.api, addressId, std::move(subject), std::move(text)), _(kActionFailedText));
    if (drafted) {
        // selectAddress is not blocked by a running action. If a draft was asked for address 3 and
        // address 5 is selected by now, the text is discarded.
        if (selectedId() == addressId) draft_ = std::move(*drafted);
        success_ = _(kDraftedText);
    } else {
        error_ = drafted.error;
    }
    acting_ = false;
    changed();
}

}  // namespace quillhaven
