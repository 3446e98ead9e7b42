/*
 * Compares published DNS records with the values a domain is expected to hold. checkOne runs one
 * resolver query, answers turns the raw reply into one string per record, expectedForm puts the
 * wanted value into that same form, and matches compares the two, so a change of format on one
 * side needs the same change on the other. check takes the records one after another, in input
 * order. queryName stands apart: it builds the full name beforehand, and checkOne sends that name
 * as given.
 */
#include "dns_check.hpp"

#include <arpa/inet.h>
#include <arpa/nameser.h>
#include <netdb.h>
#include <netinet/in.h>
#include <resolv.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace quillhaven::standin {

namespace {

std::string lower(std::string text) {
    // tolower accepts only unsigned char values and EOF, so a negative char must be converted
    // before the call.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Host names compare without case and without a closing dot.
std::string hostKey(std::string name) {
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
    while (!name.empty() && name.front() == ' ') name.erase(name.begin());
    return lower(name);
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The match is exact, so callers must pass the type in upper case; -1 makes checkOne stop before
// it opens a resolver.
int queryType(const std::string& type) {
    if (type == "TXT") return ns_t_txt;
    if (type == "MX") return ns_t_mx;
    if (type == "A") return ns_t_a;
    if (type == "CNAME") return ns_t_cname;
    return -1;
}

// What one answer section holds, as text per record: TXT strings joined (a long value is split
// into several strings of one record), MX "<pref> <target>", A dotted quad, CNAME target.
std::vector<std::string> answers(const unsigned char* message, int length, int type) {
    std::vector<std::string> out;
    ns_msg parsed;
    if (ns_initparse(message, length, &parsed) < 0) return out;
    const int count = ns_msg_count(parsed, ns_s_an);
    for (int i = 0; i < count; ++i) {
        ns_rr rr;
        if (ns_parserr(&parsed, ns_s_an, i, &rr) < 0) break;
        // A reply for an aliased name can carry CNAME records ahead of the wanted ones; those are
        // skipped, not treated as an error.
        if (ns_rr_type(rr) != type) continue;
        const unsigned char* data = ns_rr_rdata(rr);
        const int size = ns_rr_rdlen(rr);
        char name[NS_MAXDNAME];
        if (type == ns_t_txt) {
            std::string joined;
            // Each string is a length byte followed by that many bytes: 3 "abc" 2 "de" moves `at`
            // from 0 to 4 to 7 and gives "abcde". A length that runs past the record ends the loop
            // with what was joined so far.
            for (int at = 0; at < size;) {
                const int n = data[at];
                if (at + 1 + n > size) break;
                joined.append(reinterpret_cast<const char*>(data + at + 1), static_cast<size_t>(n));
                at += 1 + n;
            }
            out.push_back(joined);
        } else if (type == ns_t_mx && size > 2) {
            const unsigned preference = ns_get16(data);
            // Names in a reply may point back to earlier bytes, counted from the start of the
            // message, so the whole message is passed along with the position after the two
            // preference bytes.
            if (ns_name_uncompress(ns_msg_base(parsed), ns_msg_end(parsed), data + 2, name, sizeof name) < 0) continue;
            out.push_back(std::to_string(preference) + " " + hostKey(name));
        } else if (type == ns_t_cname) {
            if (ns_name_uncompress(ns_msg_base(parsed), ns_msg_end(parsed), data, name, sizeof name) < 0) continue;
            out.push_back(hostKey(name));
        } else if (type == ns_t_a && size == 4) {
            char text[INET_ADDRSTRLEN];
            inet_ntop(AF_INET, data, text, sizeof text);
            out.push_back(text);
        }
    }
    return out;
}

// The expected value in the form answers() gives.
std::string expectedForm(const ExpectedRecord& record) {
    if (record.type == "MX") {
        const std::string value = trimmed(record.value);
        size_t digits = 0;
        while (digits < value.size() && std::isdigit(static_cast<unsigned char>(value[digits]))) ++digits;
        // "10 Mail.Example.com." becomes "10 mail.example.com". Digits count as a preference only
        // when a space follows, so "1mail.example.com" is still read as a target alone.
        if (digits > 0 && digits < value.size() && std::isspace(static_cast<unsigned char>(value[digits])))
            return std::to_string(std::stoul(value.substr(0, digits))) + " " + hostKey(value.substr(digits));
        return hostKey(value);  // target alone: any preference will do
    }
    if (record.type == "CNAME") return hostKey(record.value);
    return trimmed(record.value);
}

std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::string word;
    // The added space ends the last word, which would otherwise never be pushed.
    for (char c : text + " ") {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!word.empty()) out.push_back(lower(word));
            word.clear();
        } else {
            word += c;
        }
    }
    return out;
}

// An SPF record the owner merged ours into counts when it includes everything ours includes.
bool spfHolds(const std::string& expected, const std::string& answer) {
    const std::vector<std::string> held = words(answer);
    if (held.empty() || held[0] != "v=spf1") return false;
    // Only the include terms are compared: "v=spf1 include:a.example ~all" is held by "v=spf1
    // include:b.example include:a.example -all", whatever the order or the ending.
    for (const auto& word : words(expected))
        if (word.rfind("include:", 0) == 0 && std::find(held.begin(), held.end(), word) == held.end()) return false;
    return true;
}

bool matches(const ExpectedRecord& record, const std::string& expected, const std::string& answer) {
    if (record.type == "TXT" && lower(expected).rfind("v=spf1 ", 0) == 0) return spfHolds(expected, answer);
    if (record.type == "MX" && expected.find(' ') == std::string::npos)
        return answer.substr(answer.find(' ') + 1) == expected;
    return trimmed(answer) == expected;
}

}  // namespace

std::string queryName(const std::string& host, const std::string& domain) {
    const std::string h = hostKey(host);
    const std::string d = hostKey(domain);
    if (h.empty() || h == "@") return d;
    // The character before the suffix must be a dot: for example.com, "mail.example.com" stays as
    // it is, while "myexample.com" becomes "myexample.com.example.com".
    if (h == d || (h.size() > d.size() && h.compare(h.size() - d.size(), d.size(), d) == 0 &&
                   h[h.size() - d.size() - 1] == '.'))
        return h;
    return h + "." + d;
}

RecordCheck DnsChecker::checkOne(const ExpectedRecord& record) const {
    RecordCheck result;
    result.record = record;
    const int type = queryType(record.type);
    if (type < 0) {
        result.problem = "unsupported record type";
        return result;
    }
    // A resolver state of its own keeps the timeout, retry and server settings below out of the
    // process-wide resolver.
    struct __res_state state;
    std::memset(&state, 0, sizeof state);
    if (res_ninit(&state) != 0) {
        result.problem = "lookup failed";
        return result;
    }
    state.retrans = 2;
    state.retry = 2;
    if (!server_.empty()) {
        std::string address = server_;
        unsigned port = 53;
        if (const auto colon = server_.rfind(':'); colon != std::string::npos) {
            address = server_.substr(0, colon);
            port = static_cast<unsigned>(std::stoul(server_.substr(colon + 1)));
        }
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_port = htons(static_cast<uint16_t>(port));
        if (inet_pton(AF_INET, address.c_str(), &server.sin_addr) == 1) {
            state.nsaddr_list[0] = server;
            state.nscount = 1;
        }
    }
    unsigned char answer[NS_MAXMSG];
    const int length = res_nquery(&state, record.name.c_str(), ns_c_in, type, answer, sizeof answer);
    // The error code lives in the state, so it is read before the state is closed.
    const int error = state.res_h_errno;
    res_nclose(&state);
    if (length < 0) {
        // A missing name and a name without this record type both read as "not found"; other
        // resolver errors, such as a timeout, read as "lookup failed".
        result.problem = (error == HOST_NOT_FOUND || error == NO_DATA) ? "not found" : "lookup failed";
        return result;
    }
    const std::vector<std::string> held = answers(answer, length, type);
    if (held.empty()) {
        result.problem = "not found";
        return result;
    }
    const std::string expected = expectedForm(record);
    // A name may hold several records of one type, such as unrelated TXT values, so one match
    // among them is enough.
    result.found = std::any_of(held.begin(), held.end(),
                               [&](const std::string& a) { return matches(record, expected, a); });
    if (!result.found) result.problem = "different value";
    return result;
}

std::vector<RecordCheck> DnsChecker::check(const std::vector<ExpectedRecord>& records) const {
    std::vector<RecordCheck> out;
    out.reserve(records.size());
    for (const auto& record : records) out.push_back(checkOne(record));
    return out;
}

}  // namespace quillhaven::standin
