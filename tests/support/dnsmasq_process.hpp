#pragma once

// DnsmasqProcess: a real DNS server (dnsmasq) for a test, on a free loopback UDP/TCP port, from a
// configuration file the test writes. Publishing records rewrites the file and restarts dnsmasq
// on the same port, so the next query sees them.
//
//   quillhaven::testing::DnsmasqProcess dns({"example.test"});   // answers for *.example.test
//   dns.publish({{"TXT", "example.test", "mail-verify=abc"}});
//   standin args: {"--dns-server", dns.server()}

#include <string>
#include <vector>

namespace quillhaven::testing {

struct PublishedRecord {
    std::string type;   // "TXT", "MX", "A", "CNAME"
    std::string name;   // the full name
    std::string value;  // MX: "<priority> <target>"; TXT longer than 255 bytes goes out in parts
};

class DnsmasqProcess {
public:
    // `zones`: the domains it answers for with authority (unknown names under them: NXDOMAIN).
    explicit DnsmasqProcess(std::vector<std::string> zones);
    ~DnsmasqProcess();
    DnsmasqProcess(const DnsmasqProcess&) = delete;
    DnsmasqProcess& operator=(const DnsmasqProcess&) = delete;

    unsigned port() const { return port_; }
    // "127.0.0.1:<port>", as the stand-in's --dns-server and the client's lookups take it.
    std::string server() const { return "127.0.0.1:" + std::to_string(port_); }

    // Adds records and restarts.
    void publish(const std::vector<PublishedRecord>& records);
    // Replaces every record and restarts.
    void replace(const std::vector<PublishedRecord>& records);

    // A loopback UDP port where nothing ever answers (a bound socket that never reads), for
    // time-out tests; it stays bound while this object lives.
    std::string silentServer();

private:
    void writeConfig() const;
    void start();
    void stop();

    std::vector<std::string> zones_;
    std::vector<PublishedRecord> records_;
    std::string folder_;
    std::string configPath_;
    unsigned port_ = 0;
    int pid_ = 0;
    int silent_ = -1;
};

}  // namespace quillhaven::testing
