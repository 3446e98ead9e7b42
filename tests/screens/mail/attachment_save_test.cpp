/*
 * Tests how base64 attachments are decoded and written to disk, first through the direct call and
 * then through the coroutine that does the work on a worker thread. Each test writes into its own
 * temporary folder, whose entry count reveals leftover files. The coroutine test also covers the
 * owner's lifetime: its task scope decides whether the waiting code is resumed.
 */
#include "ui/mail/attachment_save.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "fake_server.hpp"
#include "run_loop.hpp"

using namespace quillhaven;
using namespace quillhaven::mail;

namespace {

struct Folder {
    Folder() {
        path = quillhaven::test::temporaryFolder("qh-save");
    }
    ~Folder() { std::filesystem::remove_all(path); }
    // Counts direct entries only, temporary files included, so zero means that nothing at all was
    // left behind.
    std::size_t entries() const {
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(path), {}));
    }
    std::string path;
};

MessageAttachment attachment(std::string name, std::string data) {
    MessageAttachment a;
    a.filename = std::move(name);
    a.data_base64 = std::move(data);
    return a;
}

// Yields an empty string when the file cannot be opened, so a missing file also fails a comparison
// with real content.
std::string contentOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Damaged content never reaches the disk: no file, no leftover temporary, and a file already at
// the target keeps its content.
TEST(AttachmentSave, DamagedContentNamesTheAttachmentAndLeavesNoFile) {
    Folder folder;
    const std::string target = folder.path + "/report.pdf";
    // In order: a length that is not a multiple of four, a space inside, padding before the end,
    // and a sound beginning followed by characters outside the alphabet.
    for (const char* damaged : {"JVBERi0", "JVBE Ri0x", "JVBERi0x=A==", "JVBERi0xLjQK!!!!"}) {
        SCOPED_TRACE(damaged);
        try {
            writeAttachment(attachment("../quarterly report.pdf", damaged), target);
            ADD_FAILURE() << "accepted";
        } catch (const AttachmentSaveError& e) {
            // The message must give only the last part of the attachment's name, without the "../"
            // in front.
            EXPECT_NE(std::string(e.what()).find("“quarterly report.pdf”"), std::string::npos) << e.what();
        }
        EXPECT_EQ(folder.entries(), 0u);
    }

    writeAttachment(attachment("report.pdf", "JVBERi0xLjQK"), target);
    EXPECT_EQ(contentOf(target), "%PDF-1.4\n");
    // One surplus padding character is enough to be refused, and the good file written just before
    // must survive.
    EXPECT_THROW(writeAttachment(attachment("report.pdf", "JVBERi0xLjQK="), target), AttachmentSaveError);
    EXPECT_EQ(contentOf(target), "%PDF-1.4\n");
    EXPECT_EQ(folder.entries(), 1u);

    // An unwritable place is reported the same way.
    EXPECT_THROW(writeAttachment(attachment("x.txt", "eA=="), folder.path + "/missing/x.txt"), AttachmentSaveError);
}

// The attachment and target are taken by value so that they live in the coroutine's frame across
// the wait. The outcome has three states: unset means not resumed, empty means saved, and other
// text is the error. Its target must outlive the task.
Task<void> saveInto(MessageAttachment a, std::string target, std::optional<std::string>* outcome) {
    try {
        co_await saveAttachment(std::move(a), std::move(target));
        *outcome = "";
    } catch (const AttachmentSaveError& e) {
        *outcome = e.what();
    }
}

TEST(AttachmentSave, SavesOnAWorkerAndResumesOnTheMainLoopOrNotAtAllOnceTheOwnerIsGone) {
    Folder folder;
    const std::string big(6 * 1024 * 1024, 'A');  // 4.5 MB of zero bytes once decoded
    std::optional<std::string> outcome;
    {
        TaskScope scope;
        MessageAttachment zeros = attachment("zeros.bin", big);
        scope.spawn(saveInto(std::move(zeros), folder.path + "/zeros.bin", &outcome));
        EXPECT_FALSE(outcome);  // nothing is decoded on the caller's turn of the loop
        ASSERT_TRUE(test::runUntil([&] { return outcome.has_value(); }, 20000));
    }
    EXPECT_EQ(*outcome, "");
    // Four characters decode to three bytes: 6291456 / 4 * 3 = 4718592.
    EXPECT_EQ(std::filesystem::file_size(folder.path + "/zeros.bin"), big.size() / 4 * 3);

    // The owner leaves while the worker runs: the worker finishes, nobody is resumed.
    std::optional<std::string> abandoned;
    {
        // The scope ends straight after the spawn, without a turn of the loop, while `abandoned`
        // is declared outside it and stays valid to be checked.
        TaskScope scope;
        MessageAttachment late = attachment("late.bin", big);
        scope.spawn(saveInto(std::move(late), folder.path + "/late.bin", &abandoned));
    }
    // Keeps the loop turning so that a resumption, if one were wrongly queued, would have time to
    // show.
    test::runFor(1500);
    EXPECT_FALSE(abandoned);
}

}  // namespace
