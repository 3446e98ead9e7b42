/*
 * Asks DNS for the records a domain needs and reduces each answer to one Published state. lookUp()
 * marks the records to ask for as Checking, counts them in pending_ and spawns run(), which hands
 * them to one() with a bounded number in flight. one() waits for the answer, lets compareAnswer()
 * judge it and stores the result under the record's key, where state() finds it. changed_ is
 * emitted once when a batch starts and again after each finished lookup.
 */
#include "ui/domains/record_lookups.hpp"

#include <algorithm>
#include <cctype>

#include "ui/core/i18n.hpp"
#include "ui/domains/domain_rules.hpp"

namespace quillhaven::domains {

namespace {

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Brings a name to the form used for comparison: " Mail.Example.COM. " becomes "mail.example.com".
// A name made only of dots becomes empty.
std::string hostKey(std::string name) {
    name = trimmed(name);
    while (!name.empty() && name.back() == '.') name.pop_back();
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::string word;
    // The added space ends the last word, which would otherwise never be stored. Runs of
    // whitespace give no empty words, since a word is pushed only when it holds something.
    for (char c : text + " ") {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!word.empty()) out.push_back(hostKey(word));
            word.clear();
        } else {
            word += c;
        }
    }
    return out;
}

// An SPF record the owner merged ours into counts when it includes everything ours includes
// (the DNS guide tells people to merge, never to publish a second SPF record).
bool spfHolds(const std::string& expected, const std::string& held) {
    // Only the include: terms are compared, in any order. An expected "v=spf1 include:a.example
    // ~all" is held by "v=spf1 include:b.example include:a.example -all", although the endings
    // differ.
    const std::vector<std::string> published = words(held);
    if (published.empty() || published[0] != "v=spf1") return false;
    for (const auto& word : words(expected))
        if (word.rfind("include:", 0) == 0 && std::find(published.begin(), published.end(), word) == published.end())
            return false;
    return true;
}

}  // namespace

const char* publishedText(Published state) {
    switch (state) {
        // TRANSLATORS: what a lookup of public DNS found for one record, shown after "Public DNS: ".
        case Published::Checking: return _("Checking DNS…");
        // TRANSLATORS: the record is published in public DNS (after "Public DNS: ").
        case Published::Found: return _("Found");
        // TRANSLATORS: public DNS holds the record with another value (after "Public DNS: ").
        case Published::Different: return _("Different value");
        // TRANSLATORS: public DNS has no such record (after "Public DNS: ").
        case Published::NotFound: return _("Not found");
        // TRANSLATORS: the DNS lookup itself did not work (after "Public DNS: ").
        case Published::Failed: return _("Lookup failed");
    }
    return "";
}

Published compareAnswer(const DnsRecord& record, const DnsAnswer& answer) {
    // Tested before the empty check, so a lookup that failed is not reported as a missing record.
    if (answer.status == DnsAnswer::Status::Failed) return Published::Failed;
    if (answer.status == DnsAnswer::Status::NotFound || answer.values.empty()) return Published::NotFound;
    const std::string type = upperType(record.type);
    std::string expected;
    bool targetOnly = false;
    if (type == "MX") {
        const MxValue mx = splitMx(trimmed(record.value));
        targetOnly = !mx.priority;
        // Passing the priority through a number drops leading zeros: "010" with "MX.Example.com."
        // becomes "10 mx.example.com". The answer's values are compared as they come, so they must
        // already have this form.
        expected = mx.priority ? std::to_string(std::stoul(*mx.priority)) + " " + hostKey(mx.target) : hostKey(mx.target);
    } else if (type == "CNAME") {
        expected = hostKey(record.value);
    } else {
        // Case is kept here, because the text of a TXT record can depend on it.
        expected = trimmed(record.value);
    }
    // The space after the version means at least one term must follow; a bare "v=spf1" is compared
    // as plain text.
    const bool spf = type == "TXT" && hostKey(expected).rfind("v=spf1 ", 0) == 0;
    for (const auto& value : answer.values) {
        if (spf && spfHolds(expected, value)) return Published::Found;
        std::string held = type == "TXT" ? trimmed(value) : value;
        // Cuts the priority off, so "10 mx.example.com" is compared as "mx.example.com". Without a
        // space, find() gives npos, and npos + 1 wraps to 0, which keeps the whole string.
        if (targetOnly) held = held.substr(held.find(' ') + 1);
        if (held == expected) return Published::Found;
    }
    return Published::Different;
}

RecordLookups::RecordLookups(std::string server) : dns_(std::move(server)) {}

// The value is part of the key, so a record whose value changes counts as unknown and is looked up
// anew.
std::string RecordLookups::keyOf(const std::string& domain, const DnsRecord& record) {
    return upperType(record.type) + "\n" + queryName(record.host, domain) + "\n" + record.value;
}

std::optional<Published> RecordLookups::state(const std::string& domain, const DnsRecord& record) const {
    if (auto it = states_.find(keyOf(domain, record)); it != states_.end()) return it->second;
    return std::nullopt;
}

void RecordLookups::lookUp(const std::string& domain, const std::vector<DnsRecord>& records, bool again) {
    std::vector<Item> items;
    for (const auto& record : records) {
        const std::string key = keyOf(domain, record);
        auto it = states_.find(key);
        // `again` repeats finished lookups but not those still Checking. Because the state is set
        // just below, a record listed twice in one call is also asked for only once.
        if (it != states_.end() && (!again || it->second == Published::Checking)) continue;
        states_[key] = Published::Checking;
        items.push_back(Item{key, upperType(record.type), queryName(record.host, domain), record});
    }
    if (items.empty()) return;
    // Counted before the signal, so busy() is already true when listeners run.
    pending_ += static_cast<int>(items.size());
    changed_.emit();
    scope_.spawn(run(std::move(items)));
}

Task<void> RecordLookups::run(std::vector<Item> items) {
    co_await forEachBounded(std::move(items), kInFlight, [this](Item item) { return one(std::move(item)); });
}

// The item is taken by value, so it lives in the coroutine across the wait, whatever becomes of
// the caller's records.
Task<void> RecordLookups::one(Item item) {
    const DnsAnswer answer = co_await dns_.lookup(item.type, item.name);
    states_[item.key] = compareAnswer(item.record, answer);
    // Lowered before the signal, so listeners told of the last result see busy() as false.
    --pending_;
    changed_.emit();
}

}  // namespace quillhaven::domains
