#pragma once
// What public DNS holds now for each record a domain asks for, looked up by the client itself so
// that a person sees why a check would fail before asking the service. At most six lookups run at
// a time; nothing runs at rest.

#include <sigc++/signal.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui/core/dns_lookup.hpp"
#include "ui/core/records.hpp"
#include "ui/core/task.hpp"

namespace quillhaven::domains {

enum class Published { Checking, Found, Different, NotFound, Failed };

// "Found", "Different value", "Not found", "Lookup failed", "Checking DNS…" (translated).
const char* publishedText(Published state);

// Whether the answer holds the record's value (TXT strings joined; MX by priority and target, or
// by target alone when the value has no priority; names without case and closing dot).
Published compareAnswer(const DnsRecord& record, const DnsAnswer& answer);

class RecordLookups {
public:
    static constexpr std::size_t kInFlight = 6;

    // `server` as DnsLookup takes it.
    explicit RecordLookups(std::string server);
    RecordLookups(const RecordLookups&) = delete;
    RecordLookups& operator=(const RecordLookups&) = delete;

    // Looks up every record not yet known (or all of them when `again`), under `domain`.
    void lookUp(const std::string& domain, const std::vector<DnsRecord>& records, bool again = false);
    // The state of one record, nullopt when it was never asked for.
    std::optional<Published> state(const std::string& domain, const DnsRecord& record) const;
    // Lookups waiting or under way.
    bool busy() const { return pending_ > 0; }
    std::size_t watchedSources() const { return dns_.watchedSources(); }

    sigc::signal<void()>& signalChanged() { return changed_; }

private:
    struct Item {
        std::string key;
        std::string type;
        std::string name;
        DnsRecord record;
    };
    Task<void> run(std::vector<Item> items);
    Task<void> one(Item item);
    static std::string keyOf(const std::string& domain, const DnsRecord& record);

    DnsLookup dns_;
    std::map<std::string, Published> states_;
    int pending_ = 0;
    sigc::signal<void()> changed_;
    TaskScope scope_;
};

}  // namespace quillhaven::domains
