/*
 * Runs dnsmasq as a child process and keeps its records in memory as the source of its
 * configuration. The constructor finds a loopback port, then start() writes the file, spawns the
 * child and waits until the port is held. A change of records goes through stop() and start(),
 * since the configuration is written only there. The port stays the same after construction, so an
 * address from server() remains valid across restarts.
 */
#include "dnsmasq_process.hpp"

#include <arpa/inet.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <set>
#include <stdexcept>
#include <thread>

namespace quillhaven::testing {

namespace {

// Runs in the child between fork and exec. The setting survives the exec, so dnsmasq gets SIGTERM
// even when the test crashes and no destructor runs.
void dieWithParent(gpointer) { prctl(PR_SET_PDEATHSIG, SIGTERM); }

// Port 0 lets the kernel pick a free one, which portOf() then reads back. Gives -1 when the port
// is taken; otherwise the caller owns the descriptor.
int bound(int type, unsigned port) {
    const int fd = socket(AF_INET, type, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

int boundUdp(unsigned port) { return bound(SOCK_DGRAM, port); }

unsigned portOf(int fd) {
    sockaddr_in address{};
    socklen_t size = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    return ntohs(address.sin_port);
}

// A TXT value as dnsmasq's quoted strings, in parts of at most 255 bytes.
std::string txtParts(const std::string& value) {
    std::string out;
    // The test for at == 0 lets an empty value through once, giving one empty quoted string. A
    // value of 600 bytes becomes parts of 255, 255 and 90; escaping comes after the cut, so added
    // backslashes don't count towards the 255.
    for (size_t at = 0; at < value.size() || at == 0; at += 255) {
        std::string part = value.substr(at, 255);
        std::string quoted;
        for (char c : part) {
            if (c == '"' || c == '\\') quoted += '\\';
            quoted += c;
        }
        out += ",\"" + quoted + "\"";
        if (value.empty()) break;
    }
    return out;
}

}  // namespace

DnsmasqProcess::DnsmasqProcess(std::vector<std::string> zones) : zones_(std::move(zones)) {
    gchar* folder = g_dir_make_tmp("qh-dnsmasq-XXXXXX", nullptr);
    if (!folder) throw std::runtime_error("cannot make a folder for dnsmasq");
    folder_ = folder;
    g_free(folder);
    configPath_ = folder_ + "/dnsmasq.conf";
    // dnsmasq listens on UDP and TCP: a port free for both, and another one when something else
    // (a stand-in of a test running beside this one) takes it before dnsmasq does.
    for (int attempt = 0;; ++attempt) {
        const int probe = boundUdp(0);
        port_ = portOf(probe);
        // The UDP probe stays open while TCP is tried on the same number, so no other process can
        // take the UDP side in between. Both are closed before start(), because dnsmasq has to
        // bind them itself.
        const int tcp = bound(SOCK_STREAM, port_);
        close(probe);
        if (tcp < 0) continue;
        close(tcp);
        try {
            start();
            return;
        } catch (const std::runtime_error&) {
            // A constructor that throws gets no destructor call, so a child that was spawned but
            // never became ready has to be ended here, before the next try or the rethrow.
            stop();
            if (attempt == 4) throw;
        }
    }
}

DnsmasqProcess::~DnsmasqProcess() {
    stop();
    if (silent_ >= 0) close(silent_);
    g_remove(configPath_.c_str());
    g_remove((folder_ + "/dnsmasq.pid").c_str());
    // Removes only an empty folder, hence the two files go first.
    g_rmdir(folder_.c_str());
}

void DnsmasqProcess::writeConfig() const {
    std::ofstream out(configPath_);
    out << "port=" << port_ << "\nlisten-address=127.0.0.1\nbind-interfaces\nno-resolv\nno-hosts\n"
        << "no-negcache\nlocal-ttl=0\nuser=root\npid-file=" << folder_ << "/dnsmasq.pid\n";
    for (const auto& zone : zones_) out << "local=/" << zone << "/\n";
    // Gathered before any line is written, because a CNAME may come earlier in records_ than the A
    // record of its target.
    std::set<std::string> hosts;
    for (const auto& r : records_)
        if (r.type == "A") hosts.insert(r.name);
    for (const auto& r : records_) {
        if (r.type == "TXT") {
            out << "txt-record=" << r.name << txtParts(r.value) << "\n";
        } else if (r.type == "MX") {
            // "20 mx.example.test" splits into priority 20 and its target, which dnsmasq wants in
            // the opposite order. A value without a space is all target and gets priority 10.
            const auto space = r.value.find(' ');
            const std::string priority = space == std::string::npos ? "10" : r.value.substr(0, space);
            const std::string target = space == std::string::npos ? r.value : r.value.substr(space + 1);
            out << "mx-host=" << r.name << "," << target << "," << priority << "\n";
        } else if (r.type == "A") {
            out << "host-record=" << r.name << "," << r.value << "\n";
        } else if (r.type == "CNAME") {
            // dnsmasq answers a CNAME only for a target it knows.
            if (!hosts.count(r.value)) out << "host-record=" << r.value << ",192.0.2.1\n";
            out << "cname=" << r.name << "," << r.value << "\n";
        }
    }
}

void DnsmasqProcess::start() {
    writeConfig();
    const std::string conf = "--conf-file=" + configPath_;
    const char* argv[] = {"/usr/sbin/dnsmasq", "--keep-in-foreground", conf.c_str(), nullptr};
    GPid pid = 0;
    GError* error = nullptr;
    // Without DO_NOT_REAP_CHILD, GLib would collect the exit status itself and the waitpid() calls
    // here and in stop() would have no child to wait for.
    if (!g_spawn_async(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, dieWithParent, nullptr,
                       &pid, &error)) {
        const std::string message = error->message;
        g_error_free(error);
        throw std::runtime_error("cannot start dnsmasq: " + message);
    }
    pid_ = pid;
    // Ready once its port is taken.
    for (int i = 0; i < 200; ++i) {
        // While this bind still succeeds, dnsmasq isn't listening yet; the socket is closed at
        // once to leave the port to it. With 10 ms between rounds, 200 rounds allow about two
        // seconds.
        const int fd = boundUdp(port_);
        if (fd < 0) return;
        close(fd);
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            // The child is already reaped, so its number may be reused; zero keeps stop() from
            // signalling it.
            pid_ = 0;
            throw std::runtime_error("dnsmasq stopped at start");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    throw std::runtime_error("dnsmasq did not start listening");
}

void DnsmasqProcess::stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    // Waiting for the exit frees the port before start() binds it again.
    waitpid(pid_, &status, 0);
    pid_ = 0;
}

void DnsmasqProcess::publish(const std::vector<PublishedRecord>& records) {
    records_.insert(records_.end(), records.begin(), records.end());
    stop();
    start();
}

void DnsmasqProcess::replace(const std::vector<PublishedRecord>& records) {
    records_ = records;
    stop();
    start();
}

std::string DnsmasqProcess::silentServer() {
    // Opened on the first call and kept, so later calls return the same address.
    if (silent_ < 0) silent_ = boundUdp(0);
    return "127.0.0.1:" + std::to_string(portOf(silent_));
}

}  // namespace quillhaven::testing
