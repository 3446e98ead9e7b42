/*
 * Works out DNS record lists and domain names with plain functions that keep no state. Record
 * lists are built by joining several sources in a fixed order, which can repeat a record, so
 * withoutDuplicates() is meant to run on the joined list. A typed name goes first through
 * normaliseTypedDomain() and then through isValidDomain(), which accepts only the lower case ASCII
 * form that the first one aims for. queryName() turns a record's host into a full name.
 */
#include "ui/domains/domain_rules.hpp"

#include <glib.h>

#include <algorithm>
#include <cctype>

namespace quillhaven::domains {

namespace {

// A fixed set of characters, so the answer does not depend on the locale and a negative char needs
// no cast.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string trimmed(std::string_view text) {
    // The kept text is the half-open range from start to end. For blank input both meet at the
    // end, which gives an empty string.
    size_t start = 0, end = text.size();
    while (start < end && isSpace(text[start])) ++start;
    while (end > start && isSpace(text[end - 1])) --end;
    return std::string(text.substr(start, end - start));
}

DnsRecord record(std::string type, std::string host, std::string value) {
    DnsRecord r;
    r.type = std::move(type);
    r.host = std::move(host);
    r.value = std::move(value);
    return r;
}

std::string lowerAscii(std::string text) {
    // The cast matters: passing a negative char to std::tolower is undefined behaviour.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

std::vector<DnsRecord> pairRecords(const SendingDomain& d) {
    std::vector<DnsRecord> out;
    const std::pair<const std::string*, const std::string*> txt[] = {
        {&d.dkim_host, &d.dkim_value}, {&d.spf_host, &d.spf_value}, {&d.dmarc_host, &d.dmarc_value}};
    for (const auto& [host, value] : txt)
        if (!host->empty() && !value->empty()) out.push_back(record("TXT", *host, *value));
    if (!d.cname_host.empty() && !d.cname_value.empty()) out.push_back(record("CNAME", d.cname_host, d.cname_value));
    return out;
}

std::vector<DnsRecord> firstList(const InboundDomain& domain) { return domain.recordsToPublish(); }

// Needs a token: with an empty one the value would be just "mail-verify=". Callers check for that
// first.
DnsRecord ownershipRecord(const InboundDomain& domain) {
    return record("TXT", "@", "mail-verify=" + domain.verification_token);
}

// A priority of 0 counts as not given. Priority 10 with "mail.example.com" gives "10
// mail.example.com", while 0 gives the target alone.
std::vector<DnsRecord> mxAndARecords(const InboundDomain& d) {
    std::vector<DnsRecord> out;
    if (!d.mx_host.empty() && !d.mx_value.empty())
        out.push_back(record("MX", d.mx_host,
                             d.mx_priority != 0 ? std::to_string(d.mx_priority) + " " + d.mx_value : d.mx_value));
    if (!d.a_host.empty() && !d.a_value.empty()) out.push_back(record("A", d.a_host, d.a_value));
    return out;
}

void appendReceivingExtras(std::vector<DnsRecord>& records, const InboundDomain& domain) {
    if (!domain.verification_token.empty()) {
        // Looks for the token anywhere in a value, so a record with another prefix or host also
        // counts as holding it. The MX and A records below are appended without such a check.
        const bool held = std::any_of(records.begin(), records.end(), [&](const DnsRecord& r) {
            return r.value.find(domain.verification_token) != std::string::npos;
        });
        if (!held) records.push_back(ownershipRecord(domain));
    }
    for (auto& r : mxAndARecords(domain)) records.push_back(std::move(r));
}

std::vector<DnsRecord> receivingRecords(const InboundDomain& domain) {
    std::vector<DnsRecord> out = firstList(domain);
    appendReceivingExtras(out, domain);
    return out;
}

std::vector<DnsRecord> withoutDuplicates(std::vector<DnsRecord> records) {
    std::vector<DnsRecord> out;
    // Each record is compared with those already kept, so first occurrences keep their order. The
    // match is exact: "10 mail.example.com" and "mail.example.com" both stay.
    for (auto& r : records) {
        const bool seen = std::any_of(out.begin(), out.end(), [&](const DnsRecord& o) {
            return o.type == r.type && o.host == r.host && o.value == r.value;
        });
        if (!seen) out.push_back(std::move(r));
    }
    return out;
}

std::string normaliseTypedDomain(std::string_view typed) {
    std::string name = trimmed(typed);
    if (name.empty()) return {};
    // g_utf8_strdown needs valid UTF-8. Other bytes go back merely trimmed, and isValidDomain()
    // then refuses them.
    if (!g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr)) return name;
    gchar* lower = g_utf8_strdown(name.c_str(), -1);
    name = lower;
    g_free(lower);
    // Only one dot goes: "Example.COM." becomes "example.com", but "example.com.." keeps a dot and
    // fails validation. A lone "." leaves nothing, hence the second empty check.
    if (!name.empty() && name.back() == '.') name.pop_back();
    if (name.empty()) return {};
    const bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    // An international name goes out in the service's xn-- form; a name with spaces or other
    // characters no host name has stays as typed, for the validation to refuse.
    if (!ascii && name.find_first_of(" \t") == std::string::npos) {
        // The conversion gives null for a name it cannot encode. The name then keeps its non-ASCII
        // letters and fails validation.
        if (gchar* converted = g_hostname_to_ascii(name.c_str())) {
            name = lowerAscii(converted);
            g_free(converted);
            if (!name.empty() && name.back() == '.') name.pop_back();
        }
    }
    return name;
}

bool isValidDomain(std::string_view name) {
    if (name.empty() || name.size() > 253) return false;
    size_t start = 0;
    // The bound includes the end so that a closing dot is caught: after "com." the start equals
    // the size, the label is empty and the name is refused. Without that dot, the start passes the
    // size and the loop ends.
    while (start <= name.size()) {
        const size_t dot = std::min(name.find('.', start), name.size());
        const std::string_view label = name.substr(start, dot - start);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
        for (char c : label)
            if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
        start = dot + 1;
    }
    return true;
}

std::string shownDomain(const std::string& name) {
    // Searches the whole name, because a label after the first may be the encoded one.
    if (name.find("xn--") == std::string::npos) return name;
    gchar* unicode = g_hostname_to_unicode(name.c_str());
    if (!unicode) return name;
    std::string out(unicode);
    g_free(unicode);
    return out;
}

bool isMx(const std::string& type) { return upperType(type) == "MX"; }

std::string upperType(const std::string& type) {
    std::string out = type;
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

MxValue splitMx(const std::string& value) {
    MxValue out;
    size_t digits = 0;
    while (digits < value.size() && std::isdigit(static_cast<unsigned char>(value[digits]))) ++digits;
    size_t rest = digits;
    while (rest < value.size() && isSpace(value[rest])) ++rest;
    // All three parts are required. "10 mail.example.com" splits into "10" and "mail.example.com";
    // "10mail.example.com" and "10" have no separated target, so they stay whole without a
    // priority.
    if (digits > 0 && rest > digits && rest < value.size()) {
        out.priority = value.substr(0, digits);
        out.target = value.substr(rest);
    } else {
        out.target = value;
    }
    return out;
}

std::string queryName(const std::string& host, const std::string& domain) {
    std::string h = lowerAscii(trimmed(host));
    std::string d = lowerAscii(trimmed(domain));
    while (!h.empty() && h.back() == '.') h.pop_back();
    while (!d.empty() && d.back() == '.') d.pop_back();
    if (h.empty() || h == "@") return d;
    if (h == d) return h;
    // The dot check keeps label boundaries: under example.com, "mail.example.com" is already
    // complete, but "notexample.com" only ends with the same letters and becomes
    // "notexample.com.example.com". The size test comes first to keep the index in range.
    if (h.size() > d.size() && h.compare(h.size() - d.size(), d.size(), d) == 0 && h[h.size() - d.size() - 1] == '.')
        return h;
    return h + "." + d;
}

}  // namespace quillhaven::domains
