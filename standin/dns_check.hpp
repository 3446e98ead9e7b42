#pragma once
// Looks up the DNS records the service asked a user to publish, the way the real service checks
// a domain: one query per record at the configured DNS server (or the system's resolver).

#include <string>
#include <vector>

namespace quillhaven::standin {

struct ExpectedRecord {
    std::string type;   // "TXT", "MX", "A", "CNAME"
    std::string name;   // the full name to query
    std::string value;  // for MX "<priority> <target>" or the target alone
};

struct RecordCheck {
    ExpectedRecord record;
    bool found = false;
    std::string problem;  // why not, in a few words ("not found", "different value", "lookup failed")
};

class DnsChecker {
public:
    // `server` is "address" or "address:port" (IPv4); empty means the system's resolver.
    explicit DnsChecker(std::string server) : server_(std::move(server)) {}

    std::vector<RecordCheck> check(const std::vector<ExpectedRecord>& records) const;
    RecordCheck checkOne(const ExpectedRecord& record) const;

private:
    std::string server_;
};

// The full query name of a record host given for `domain`: "@" or empty is the domain itself, a
// name that already ends in the domain stays, anything else gets the domain appended.
std::string queryName(const std::string& host, const std::string& domain);

}  // namespace quillhaven::standin
