#pragma once
// The Sender addresses screen (/apps/senders): From identities on verified sending domains.

#include <sigc++/signal.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/core/app_context.hpp"
#include "ui/core/i18n.hpp"
#include "ui/core/records.hpp"
#include "ui/core/task.hpp"

namespace quillhaven {

class SendersModel {
public:
    // Untranslated; shown through _().
    static constexpr const char* kLoadFailedText = N_("Could not load sender addresses.");
    static constexpr const char* kCreateFailedText = N_("Could not create sender address.");
    static constexpr const char* kDeleteFailedText = N_("Could not delete sender address.");

    explicit SendersModel(AppContext& context);
    SendersModel(const SendersModel&) = delete;
    SendersModel& operator=(const SendersModel&) = delete;

    void load();
    bool loaded() const noexcept { return loaded_; }
    // The verified sending domains (the selector) and every identity (the list).
    const std::vector<SendingDomain>& verifiedDomains() const { return domains_; }
    const std::vector<Sender>& senders() const { return senders_; }

    std::optional<std::int64_t> selectedDomain() const { return selected_; }
    void selectDomain(std::int64_t id);
    const std::string& addressName() const { return name_; }
    void setAddressName(std::string text);
    // Letters, digits, ".", "_", "+" and "-" only, at least one.
    bool addressNameValid() const;
    bool canAdd() const;
    // Sends when the form is complete and the name valid; false when the form refused it.
    bool add();

    // TRANSLATORS: %1 is a sender's e-mail address.
    std::string deleteQuestion(const Sender& sender) const { return fill(_("Delete %1?"), {fullAddress(sender)}); }
    void remove(std::string id);

    bool busy() const noexcept { return busy_; }
    const std::string& errorText() const noexcept { return error_; }
    const std::string& successText() const noexcept { return success_; }

    sigc::signal<void()>& signalChanged() { return changed_; }

private:
    Task<void> runLoad();
    Task<void> runAdd(std::int64_t domainId, std::string localPart);
    Task<void> runRemove(std::string id);
    bool signedIn() const;
    void changed() { changed_.emit(); }

    AppContext& context_;
    std::vector<SendingDomain> domains_;
    std::vector<Sender> senders_;
    std::optional<std::int64_t> selected_;
    std::string name_;
    bool loaded_ = false;
    bool busy_ = false;
    std::string error_;
    std::string success_;
    sigc::signal<void()> changed_;
    TaskScope scope_;
};

}  // namespace quillhaven
