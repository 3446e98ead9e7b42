#pragma once
// The rules of the Domains screen that need no service: which records a domain asks for, how
// duplicates go, how a typed domain name becomes the name sent, and how an MX value splits.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/core/records.hpp"

namespace quillhaven::domains {

// The example name of the add dialog's field and of its validation message.
inline constexpr const char* kExampleDomain = "example.co.tz";

// The DKIM, SPF and DMARC pairs (TXT) and the CNAME pair of a sending domain, each only when both
// host and value are set, in that order.
std::vector<DnsRecord> pairRecords(const SendingDomain& domain);

// The first list of a receiving domain: verification_records, else dns_records, else
// verification_record, else nothing.
std::vector<DnsRecord> firstList(const InboundDomain& domain);
// Appends to `records`: the ownership TXT record unless a value already holds the token, the MX
// record and the A record, each when the domain has what it needs.
void appendReceivingExtras(std::vector<DnsRecord>& records, const InboundDomain& domain);
// The ownership TXT record at "@" alone ("mail-verify=" and the token).
DnsRecord ownershipRecord(const InboundDomain& domain);
// The MX and A records built from the pair fields (each may be absent).
std::vector<DnsRecord> mxAndARecords(const InboundDomain& domain);
// The whole receiving list of a stored domain: firstList, then appendReceivingExtras.
std::vector<DnsRecord> receivingRecords(const InboundDomain& domain);

// Keeps the first of records with the same type, host and value (compared exactly).
std::vector<DnsRecord> withoutDuplicates(std::vector<DnsRecord> records);

// A typed domain name made ready to send: trimmed, lower case, one closing dot dropped; an
// international name is turned into the xn-- form the service keeps. Empty when nothing is left.
std::string normaliseTypedDomain(std::string_view typed);
// Whether a normalised name passes: at most 253 characters, labels of 1 to 63 of a-z, 0-9 and
// "-", not starting or ending with "-".
bool isValidDomain(std::string_view name);
// How a domain is shown: an xn-- name in its Unicode form, anything else as it stands.
std::string shownDomain(const std::string& name);

// An MX value of digits, white space and a target splits into the priority and the target.
struct MxValue {
    std::optional<std::string> priority;  // nullopt: "as provided"
    std::string target;                    // what is shown and copied
};
MxValue splitMx(const std::string& value);
bool isMx(const std::string& type);
std::string upperType(const std::string& type);

// The name a record's host stands for under `domain` ("@" is the domain itself).
std::string queryName(const std::string& host, const std::string& domain);

}  // namespace quillhaven::domains
