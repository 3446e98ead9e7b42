#pragma once
// The records most screens share: the signed-in account, receiving domains and addresses,
// sending domains with their DNS records, and sender identities.
//
// Every record reads tolerantly: absent, null, extra or mistyped fields never throw; they leave
// the field at its default, and a missing list is empty. Each struct has a user-provided
// constructor so that a temporary of it can be handed to a coroutine safely (GCC 12).

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>


namespace quillhaven {

// The `data` of GET /api/auth/me.
struct CurrentUser {
    CurrentUser() {}
    std::int64_t id = 0;
    std::optional<std::string> name;
    std::optional<std::string> email;
    std::optional<std::string> phone_number;
    std::optional<std::string> email_verified_at;
    std::optional<std::string> phone_verified_at;
    std::optional<std::string> company_name;

    // A contact counts as verified when its ..._verified_at is present and non-empty.
    bool emailVerified() const { return email_verified_at && !email_verified_at->empty(); }
    bool phoneVerified() const { return phone_verified_at && !phone_verified_at->empty(); }

    static CurrentUser fromJson(const nlohmann::json& j);
};

struct DnsRecord {
    DnsRecord() {}
    std::string type;
    std::string host;
    std::string value;

    static DnsRecord fromJson(const nlohmann::json& j);
};

// A domain connected for receiving mail (GET /api/inbound/domains).
struct InboundDomain {
    InboundDomain() {}
    std::int64_t id = 0;
    std::string domain;
    std::string verified_at;  // empty while pending
    std::string verification_token;
    std::optional<std::vector<DnsRecord>> verification_records;  // nullopt when absent
    std::optional<std::vector<DnsRecord>> dns_records;           // nullopt when absent
    std::optional<DnsRecord> verification_record;
    std::string mx_host;
    std::string mx_value;
    long long mx_priority = 0;
    std::string a_host;
    std::string a_value;

    bool isVerified() const { return !verified_at.empty(); }
    // The records to publish: verification_records, else dns_records, else verification_record
    // as a one-element list, else nothing.
    std::vector<DnsRecord> recordsToPublish() const;

    static InboundDomain fromJson(const nlohmann::json& j);
};

// A receiving address (GET /api/inbound/addresses).
struct InboundAddress {
    InboundAddress() {}
    std::int64_t id = 0;
    std::string local_part;
    std::optional<std::int64_t> domain_id;  // nullopt when empty
    std::string label;

    static InboundAddress fromJson(const nlohmann::json& j);
};

// A domain connected for authenticated sending (GET /api/domains/).
struct SendingDomain {
    SendingDomain() {}
    std::int64_t id = 0;
    std::string domain;
    std::string status;
    std::vector<DnsRecord> dns_records;
    std::string dkim_host, dkim_value;
    std::string spf_host, spf_value;
    std::string dmarc_host, dmarc_value;
    std::string cname_host, cname_value;

    bool isVerified() const { return status == "verified"; }

    static SendingDomain fromJson(const nlohmann::json& j);
};

// A verified From identity (GET /api/domains/senders).
struct Sender {
    Sender() {}
    std::string id;  // opaque; compared as text
    std::string local_part;
    std::string domain;
    std::int64_t domain_id = 0;
    std::string created_at;

    static Sender fromJson(const nlohmann::json& j);
};

// The records of a list answer's `data`; anything but a list is an empty list, and elements
// that are not objects are skipped.
template <class T>
std::vector<T> listOf(const nlohmann::json& data) {
    std::vector<T> out;
    if (!data.is_array()) return out;
    out.reserve(data.size());
    for (const auto& item : data)
        if (item.is_object()) out.push_back(T::fromJson(item));
    return out;
}

// Domain names compare trimmed and without regard to case.
std::string normaliseDomain(std::string_view domain);
bool sameDomain(std::string_view a, std::string_view b);

// The receiving domain with this id, or null.
const InboundDomain* findDomain(const std::vector<InboundDomain>& domains, std::int64_t id);

// local_part@domain, on the default mail domain when the address has no domain or names one that
// is not listed.
std::string fullAddress(const InboundAddress& address, const std::vector<InboundDomain>& domains);
// local_part@domain of a sender identity.
std::string fullAddress(const Sender& sender);

// How pickers name an address: its label, else its local part.
std::string pickerLabel(const InboundAddress& address);

// The senders offered as From identities: those whose domain is a verified sending domain, in
// the given order.
std::vector<Sender> offeredSenders(const std::vector<Sender>& senders, const std::vector<SendingDomain>& domains);

}  // namespace quillhaven
