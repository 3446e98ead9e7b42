// Opening a message with 20 MB of attachments and saving them all: wall time, the longest the
// main loop was kept from running, and peak memory. No display needed. Prints the figures.

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "inbox_common.hpp"
#include "ui/mail/inbox_model.hpp"

namespace {

std::string base64Of(std::size_t bytes) {
    // Any valid Base64 will do: "AAAA" is three zero bytes.
    return std::string(bytes / 3 * 4, 'A');
}

long peakRssMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// Longest gap between ticks of a 5 ms main-loop timer: how long the window would have frozen.
struct StallMeter {
    StallMeter() { source = g_timeout_add(5, &StallMeter::tick, this); }
    ~StallMeter() { g_source_remove(source); }
    static gboolean tick(gpointer self) {
        auto* m = static_cast<StallMeter*>(self);
        const auto now = bench::Clock::now();
        m->worst = std::max(m->worst, std::chrono::duration<double, std::milli>(now - m->last).count());
        m->last = now;
        return G_SOURCE_CONTINUE;
    }
    guint source = 0;
    bench::Clock::time_point last = bench::Clock::now();
    double worst = 0;
};

}  // namespace

int main() {
    setenv("LC_ALL", "C.UTF-8", 1);
    const long before = peakRssMb();
    bench::json message = bench::pageOfMessages(1)[0];
    message["attachments"] = bench::json::array();
    const std::size_t part = 5 * 1024 * 1024;  // four parts of 5 MB
    for (int i = 0; i < 4; ++i)
        message["attachments"].push_back({{"filename", "scan-" + std::to_string(i) + ".pdf"},
                                          {"content_type", "application/pdf"},
                                          {"size", part},
                                          {"data_base64", base64Of(part)}});
    bench::json listed = message;
    listed.erase("attachments");  // list answers leave attachments out
    quillhaven::test::FakeServer server(bench::inboxService(bench::json::array({listed}), message));
    bench::Client client(server.baseUrl());
    quillhaven::InboxModel model(client.context);
    model.start();
    quillhaven::test::runUntil([&] { return !model.loading(); }, 20000);

    StallMeter meter;
    const auto start = bench::Clock::now();
    model.chooseMessage(message["id"]);
    quillhaven::test::runUntil([&] { return model.selectedRow() && !model.selectedRow()->message.attachments.empty(); }, 60000);
    const double opened = bench::msSince(start);
    for (std::size_t i = 0; i < 4; ++i) {
        model.saveAttachment(i, client.folder + "/saved-" + std::to_string(i) + ".pdf");
        quillhaven::test::runUntil([&] { return !model.savingAttachment(); }, 60000);
        if (!model.attachmentError().empty()) std::printf("error: %s\n", model.attachmentError().c_str());
    }
    const double total = bench::msSince(start);
    std::uintmax_t written = 0;
    for (const auto& entry : std::filesystem::directory_iterator(client.folder))
        if (entry.path().filename().string().starts_with("saved-")) written += entry.file_size();
    std::printf("inbox save: open (fetch + parse %.1f MB of JSON) %.0f ms; open + save 4 x 5 MB = %.1f MB written: %.0f ms\n",
                double(message.dump().size()) / 1048576.0, opened, double(written) / 1048576.0, total);
    std::printf("inbox save: longest main-loop stall %.0f ms; peak RSS %ld MB (%ld MB before the run)\n", meter.worst,
                peakRssMb(), before);
    return 0;
}
