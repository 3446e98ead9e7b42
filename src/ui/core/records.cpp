/*
 * Reads the shared account, domain, address and sender records from JSON and answers questions
 * that span several of them. The optText(), optId() and optRecords() helpers keep "not given"
 * apart from a default value, and later choices depend on that difference. Addresses and senders
 * refer to domains by id, so fullAddress() and offeredSenders() join the lists at the time of the
 * call and store no link between records.
 */
#include "ui/core/records.hpp"

#include <algorithm>
#include <cctype>
#include <limits>

#include "quillhaven/settings.hpp"
#include "ui/core/json_read.hpp"

namespace quillhaven {

namespace {

using Json = nlohmann::json;

// Text of a field that is a string or a number; nullopt when absent, null or anything else.
std::optional<std::string> optText(const Json& j, const char* key) {
    const Json* v = json::field(j, key);
    if (!v) return std::nullopt;
    if (v->is_string()) return v->get<std::string>();
    // A numeric time becomes its digits, so the verified checks, which test for non-empty text,
    // treat it like a written one. Fractional numbers and booleans fall through to nullopt.
    if (v->is_number_integer()) return std::to_string(v->get<long long>());
    return std::nullopt;
}

// An id that may be absent, null, empty text, a number or numeric text.
std::optional<std::int64_t> optId(const Json& j, const char* key) {
    const Json* v = json::field(j, key);
    if (!v || !(v->is_number() || v->is_string())) return std::nullopt;
    // The smallest long long is passed as the fallback and so marks text that holds no number.
    // Using 0 instead would make a real id of 0 look the same as a missing one.
    constexpr long long kNone = std::numeric_limits<long long>::min();
    const long long n = json::integer(j, key, kNone);
    if (n == kNone) return std::nullopt;
    return n;
}

std::optional<std::vector<DnsRecord>> optRecords(const Json& j, const char* key) {
    const Json* v = json::field(j, key);
    if (!v || !v->is_array()) return std::nullopt;
    // An empty array gives an engaged, empty list, not nullopt; recordsToPublish() treats the two
    // differently.
    return listOf<DnsRecord>(*v);
}

}  // namespace

CurrentUser CurrentUser::fromJson(const Json& j) {
    CurrentUser u;
    u.id = json::integer(j, "id");
    u.name = json::optShown(j, "name");
    u.email = json::optShown(j, "email");
    u.phone_number = json::optShown(j, "phone_number");
    u.email_verified_at = optText(j, "email_verified_at");
    u.phone_verified_at = optText(j, "phone_verified_at");
    u.company_name = json::optShown(j, "company_name");
    return u;
}

DnsRecord DnsRecord::fromJson(const Json& j) {
    DnsRecord r;
    r.type = json::shown(j, "type");
    r.host = json::shown(j, "host");
    r.value = json::shown(j, "value");
    return r;
}

InboundDomain InboundDomain::fromJson(const Json& j) {
    InboundDomain d;
    d.id = json::integer(j, "id");
    d.domain = json::shown(j, "domain");
    d.verified_at = json::str(j, "verified_at");
    d.verification_token = json::shown(j, "verification_token");
    d.verification_records = optRecords(j, "verification_records");
    d.dns_records = optRecords(j, "dns_records");
    if (const Json* r = json::field(j, "verification_record"); r && r->is_object())
        d.verification_record = DnsRecord::fromJson(*r);
    d.mx_host = json::shown(j, "mx_host");
    d.mx_value = json::shown(j, "mx_value");
    d.mx_priority = json::integer(j, "mx_priority");
    d.a_host = json::shown(j, "a_host");
    d.a_value = json::shown(j, "a_value");
    return d;
}

std::vector<DnsRecord> InboundDomain::recordsToPublish() const {
    // Presence decides, not length: if verification_records arrived as [], the result is empty
    // even when dns_records has entries. Only a field that was absent or not an array passes the
    // choice on to the next source.
    if (verification_records) return *verification_records;
    if (dns_records) return *dns_records;
    if (verification_record) return {*verification_record};
    return {};
}

InboundAddress InboundAddress::fromJson(const Json& j) {
    InboundAddress a;
    a.id = json::integer(j, "id");
    a.local_part = json::shown(j, "local_part");
    // Kept optional so that fullAddress() can tell an address without a domain from one that names
    // a domain.
    a.domain_id = optId(j, "domain_id");
    a.label = json::shown(j, "label");
    return a;
}

SendingDomain SendingDomain::fromJson(const Json& j) {
    SendingDomain d;
    d.id = json::integer(j, "id");
    d.domain = json::shown(j, "domain");
    d.status = json::str(j, "status");
    // A plain list here, unlike in InboundDomain: absent and empty both end up as an empty vector.
    d.dns_records = listOf<DnsRecord>(json::list(j, "dns_records"));
    d.dkim_host = json::shown(j, "dkim_host");
    d.dkim_value = json::shown(j, "dkim_value");
    d.spf_host = json::shown(j, "spf_host");
    d.spf_value = json::shown(j, "spf_value");
    d.dmarc_host = json::shown(j, "dmarc_host");
    d.dmarc_value = json::shown(j, "dmarc_value");
    d.cname_host = json::shown(j, "cname_host");
    d.cname_value = json::shown(j, "cname_value");
    return d;
}

Sender Sender::fromJson(const Json& j) {
    Sender s;
    s.id = json::str(j, "id");
    s.local_part = json::shown(j, "local_part");
    s.domain = json::shown(j, "domain");
    s.domain_id = json::integer(j, "domain_id");
    s.created_at = json::str(j, "created_at");
    return s;
}

std::string normaliseDomain(std::string_view domain) {
    // Takes unsigned char because std::isspace is undefined for negative values, which a plain
    // char may hold for non-ASCII bytes.
    const auto space = [](unsigned char c) { return std::isspace(c) != 0; };
    auto begin = std::find_if_not(domain.begin(), domain.end(), space);
    // The backward search stops at begin, so text made only of spaces gives begin == end and an
    // empty result. " Example.COM " becomes "example.com".
    auto end = std::find_if_not(domain.rbegin(), std::string_view::reverse_iterator(begin), space).base();
    std::string out(begin, end);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

bool sameDomain(std::string_view a, std::string_view b) { return normaliseDomain(a) == normaliseDomain(b); }

const InboundDomain* findDomain(const std::vector<InboundDomain>& domains, std::int64_t id) {
    // The result points into the caller's vector and is valid only while that vector is neither
    // changed nor destroyed. If ids repeat, the first entry wins.
    auto it = std::find_if(domains.begin(), domains.end(), [id](const InboundDomain& d) { return d.id == id; });
    return it == domains.end() ? nullptr : &*it;
}

std::string fullAddress(const InboundAddress& address, const std::vector<InboundDomain>& domains) {
    // A missing domain_id and an id not in the list both give null here, and so both take the
    // default mail domain.
    const InboundDomain* domain = address.domain_id ? findDomain(domains, *address.domain_id) : nullptr;
    return address.local_part + "@" + (domain ? domain->domain : std::string(settings::kDefaultMailDomain));
}

std::string fullAddress(const Sender& sender) { return sender.local_part + "@" + sender.domain; }

std::string pickerLabel(const InboundAddress& address) {
    return address.label.empty() ? address.local_part : address.label;
}

std::vector<Sender> offeredSenders(const std::vector<Sender>& senders, const std::vector<SendingDomain>& domains) {
    std::vector<Sender> out;
    for (const Sender& s : senders) {
        // Matched by domain id; the sender's own domain text is not compared. Without any sending
        // domains, no sender is offered.
        const bool verified = std::any_of(domains.begin(), domains.end(), [&](const SendingDomain& d) {
            return d.id == s.domain_id && d.isVerified();
        });
        if (verified) out.push_back(s);
    }
    return out;
}

}  // namespace quillhaven
