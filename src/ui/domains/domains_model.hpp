#pragma once
// The Domains screen (/apps/domains): every domain name with a sending side, a receiving side or
// both, once, as a card with its DNS records; adding a domain (sending side, receiving side and
// workspace together), checking its DNS and deleting it.

#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ui/core/app_context.hpp"
#include "ui/core/i18n.hpp"
#include "ui/core/records.hpp"
#include "ui/core/task.hpp"
#include "ui/core/workspaces.hpp"
#include "ui/domains/record_lookups.hpp"

namespace quillhaven {

struct DomainCard {
    DomainCard() {}
    std::string key;    // the name trimmed and lower-cased
    std::string name;   // as the service gives it
    std::string shown;  // as a person reads it (an international name in Unicode)
    std::optional<SendingDomain> sending;
    std::optional<InboundDomain> receiving;
    std::vector<DnsRecord> sendingRecords;
    std::vector<DnsRecord> receivingRecords;

    bool sendingReady() const { return sending && sending->isVerified(); }
    bool receivingReady() const { return receiving && receiving->isVerified(); }
    // "Sending and receiving", "Sending only" or "Receiving only".
    std::string sidesText() const;
};

class DomainsModel {
public:
    // Untranslated; shown through _().
    static constexpr const char* kLoadFailedText = N_("Could not load domains.");
    static constexpr const char* kAddFailedText = N_("Could not add domain.");
    static constexpr const char* kVerifyFailedText = N_("Domain verification failed.");
    static constexpr const char* kDeleteFailedText = N_("Could not delete domain.");
    static constexpr const char* kDeleteReceivingFailedText = N_("Could not delete receiving domain.");
    static constexpr const char* kCopyRefusedText = N_("Could not copy to clipboard. Select and copy the value instead.");

    // `dnsServer` is where the screen's own record lookups go (the build's setting by default).
    explicit DomainsModel(AppContext& context, std::optional<std::string> dnsServer = std::nullopt);
    DomainsModel(const DomainsModel&) = delete;
    DomainsModel& operator=(const DomainsModel&) = delete;

    // Loads the four lists; without a token the screen goes to the sign-in screen.
    void load();
    bool loaded() const noexcept { return loaded_; }
    bool loading() const noexcept { return loading_ > 0; }

    const std::vector<SendingDomain>& sendingDomains() const { return sending_; }
    const std::vector<InboundDomain>& receivingDomains() const { return receiving_; }
    const std::vector<Workspace>& workspaces() const { return workspaces_; }
    const std::vector<InboundAddress>& addresses() const { return addresses_; }

    // --- The list ---
    const std::string& search() const { return search_; }
    void setSearch(std::string text);
    bool attentionOnly() const { return attention_; }
    void toggleAttention();
    // TRANSLATORS: a toggle button that shows only the domains still waiting for DNS; its label while on, and while off.
    std::string attentionLabel() const { return attention_ ? _("Showing attention needed") : _("Needs attention"); }
    // The cards shown, filtered and in locale order.
    std::vector<DomainCard> cards() const;
    // "(3)", or "(1 of 3)" while a search or the attention filter is on.
    std::string countText() const;
    // The line shown when no card is: "No domains match these filters." or "No domains yet. …".
    std::string emptyText() const;
    bool isOpen(const std::string& key) const { return open_.count(key) > 0; }
    void setOpen(const std::string& key, bool open);

    // --- Record lookups of the client itself ---
    std::optional<domains::Published> published(const DomainCard& card, const DnsRecord& record) const;
    domains::RecordLookups& lookups() { return *lookups_; }

    // --- Adding ---
    bool dialogOpen() const { return dialogOpen_; }
    void openAddDialog();
    void closeAddDialog();
    const std::string& field() const { return field_; }
    void setField(std::string text);
    bool canAdd() const;
    std::string addLabel() const { return busy_ ? _("Adding domain…") : _("Add domain"); }
    void add();

    // --- Checking and deleting ---
    void checkSending(std::int64_t id);
    void checkReceiving(std::int64_t id);
    // What "Delete domain" of a card leads to: a guard message (nothing is asked or sent), or the
    // question to ask.
    struct DeleteStep {
        DeleteStep() {}
        std::string guard;
        std::string question;
    };
    std::optional<DeleteStep> deleteStep(const std::string& key);
    void deleteDomain(const std::string& key);

    void copyRefused();

    bool busy() const noexcept { return busy_; }
    const std::string& errorText() const noexcept { return error_; }

    sigc::signal<void()>& signalChanged() { return changed_; }

    struct CacheEntry {
        std::vector<DnsRecord> sending;
        std::vector<DnsRecord> receiving;
    };
    const std::map<std::string, CacheEntry>& recordCache() const { return cache_; }

private:
    Task<void> runLoad(bool quietFailure);
    Task<void> runAdd(std::string name);
    Task<void> runCheck(bool sending, std::int64_t id);
    Task<void> runDelete(std::optional<std::int64_t> sendingId, std::optional<std::int64_t> receivingId,
                         bool receivingOnly);
    void refillCache();
    std::optional<DomainCard> card(const std::string& key) const;
    DomainCard card(const std::string& key, const SendingDomain* sending, const InboundDomain* receiving) const;
    void lookUpOpenCards(bool again);
    bool signedIn() const;
    void changed() { changed_.emit(); }

    AppContext& context_;
    std::vector<SendingDomain> sending_;
    std::vector<InboundDomain> receiving_;
    std::vector<Workspace> workspaces_;
    std::vector<InboundAddress> addresses_;
    std::map<std::string, CacheEntry> cache_;
    std::set<std::string> open_;
    std::string search_;
    bool attention_ = false;
    bool dialogOpen_ = false;
    std::string field_;
    bool busy_ = false;
    bool loaded_ = false;
    int loading_ = 0;
    std::string error_;
    std::unique_ptr<domains::RecordLookups> lookups_;
    sigc::signal<void()> changed_;
    sigc::connection lookupsChanged_;
    TaskScope scope_;
};

}  // namespace quillhaven
