// Opening a message with 20 MB of attachments and saving them all: wall time, the longest the
// main loop was kept from running, and the client's peak memory. No display needed. Prints the
// figures.

#include <malloc.h>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <string>

#include "inbox_common.hpp"
#include "standin_process.hpp"
#include "ui/mail/inbox_model.hpp"
#include "run_loop.hpp"

namespace {

std::string base64Of(std::size_t bytes) {
    // Any valid Base64 will do: "AAAA" is three zero bytes.
    return std::string(bytes / 3 * 4, 'A');
}

// VmRSS or VmHWM of this process, in MB.
long statusMb(const char* field) {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    long kb = -1;
    const std::size_t n = std::strlen(field);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, field, n) == 0 && line[n] == ':') kb = std::atol(line + n + 1);
    std::fclose(f);
    return kb / 1024;
}

// Resets VmHWM to the current RSS, so that the peak seen afterwards is the client's alone.
void resetPeak() {
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

}  // namespace

// The service is the real stand-in in its own process, so its memory and its work on the answer
// are not counted as the client's.
int main() {
    setenv("LC_ALL", "C.UTF-8", 1);
    quillhaven::testing::StandinProcess standin;
    const auto session = standin.signInDemo();
    const auto addresses = standin.get("/api/inbound/addresses", session.token).json["data"];
    const std::int64_t addressId = addresses.at(0)["id"];
    const std::size_t part = 5 * 1024 * 1024;  // four parts of 5 MB
    std::int64_t messageId = 0;
    {
        bench::json message = {{"address_id", addressId}, {"from_addr", "scans@kilima.co.tz"},
                               {"subject", "Scans"}, {"text_body", "Four scans attached."}};
        message["attachments"] = bench::json::array();
        for (int i = 0; i < 4; ++i)
            message["attachments"].push_back({{"filename", "scan-" + std::to_string(i) + ".pdf"},
                                              {"content_type", "application/pdf"},
                                              {"data_base64", base64Of(part)}});
        messageId = standin.deliver(message);
    }
    bench::Client client(standin.baseUrl());
    client.signIn(session.token, session.refreshToken);
    quillhaven::InboxModel model(client.context);
    model.start();
    quillhaven::test::runUntil([&] { return !model.loading(); }, 20000);
    bench::showInList(model, addressId, messageId);

    malloc_trim(0);
    const long baseline = statusMb("VmRSS");
    resetPeak();
    bench::StallMeter meter;
    const auto start = bench::Clock::now();
    model.chooseMessage(messageId);
    quillhaven::test::runUntil([&] { return model.selectedRow() && !model.selectedRow()->message.attachments.empty(); }, 60000);
    const double opened = bench::msSince(start);
    if (!model.selectedRow() || model.selectedRow()->message.attachments.size() != 4) {
        std::printf("inbox save: the message did not open with its attachments: %s\n", model.errorText().c_str());
        return 1;
    }
    const double openStall = meter.worst;
    const long openPeak = statusMb("VmHWM");
    malloc_trim(0);
    resetPeak();
    for (std::size_t i = 0; i < 4; ++i) {
        model.saveAttachment(i, client.folder + "/saved-" + std::to_string(i) + ".pdf");
        quillhaven::test::runUntil([&] { return !model.savingAttachment(); }, 60000);
        if (!model.attachmentError().empty()) std::printf("error: %s\n", model.attachmentError().c_str());
    }
    const double total = bench::msSince(start);
    std::uintmax_t written = 0;
    for (const auto& entry : std::filesystem::directory_iterator(client.folder))
        if (entry.path().filename().string().starts_with("saved-")) written += entry.file_size();
    const long peak = statusMb("VmHWM");
    std::printf("inbox save: open (fetch + parse the answer with 4 x 5 MB attached) %.0f ms; open + save all, %.1f MB written: %.0f ms\n",
                opened, double(written) / 1048576.0, total);
    std::printf("inbox save: longest main-loop stall %.0f ms while opening, %.0f ms in all\n", openStall, meter.worst);
    std::printf("inbox save: peak RSS while opening %ld MB above the %ld MB before (%.1f x the attachments)\n",
                openPeak - baseline, baseline, double(openPeak - baseline) / 20.0);
    std::printf("inbox save: peak RSS while saving %ld MB above the %ld MB before opening (%.1f x the attachments)\n",
                peak - baseline, baseline, double(peak - baseline) / 20.0);
    return 0;
}
