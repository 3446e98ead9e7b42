/*
 * Switches the login start on and off in temporary folders and reads the resulting desktop entry
 * back. The entry goes through GLib's key file reader and then its shell-style splitter, so the
 * tests compare the argument list a launcher would get instead of the raw Exec text. Where
 * desktop-file-validate is installed, it must also have nothing to say about the entry. Two
 * smaller tests cover percent signs and a folder that cannot be made.
 */
#include "ui/core/login_autostart.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "run_loop.hpp"
#include "ui/core/failure.hpp"

using namespace quillhaven;

namespace {

// The Exec line of the entry at `path` as a launcher reads it: the string value unescaped, then
// split into arguments the way the shell-like quoting of the format says.
std::vector<std::string> execArguments(const std::string& path) {
    GKeyFile* file = g_key_file_new();
    std::vector<std::string> out;
    if (g_key_file_load_from_file(file, path.c_str(), G_KEY_FILE_NONE, nullptr)) {
        gchar* exec = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr);
        gchar** argv = nullptr;
        if (exec && g_shell_parse_argv(exec, nullptr, &argv, nullptr))
            for (gchar** a = argv; *a; ++a) out.emplace_back(*a);
        // g_strfreev and g_free both accept null, so an entry without an Exec key, or with quoting
        // that cannot be parsed, passes through here and gives an empty list.
        g_strfreev(argv);
        g_free(exec);
    }
    g_key_file_free(file);
    return out;
}

// desktop-file-validate's verdict on the entry: empty when it has nothing to say.
std::string validatorComplaints(const std::string& path) {
    gchar* out = nullptr;
    gchar* err = nullptr;
    gint status = 0;
    const gchar* argv[] = {"desktop-file-validate", path.c_str(), nullptr};
    // On failure GLib has not filled out or err, so returning straight away leaves nothing to
    // free.
    if (!g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, &err,
                      &status, nullptr))
        return "desktop-file-validate could not be run";
    std::string said = std::string(out ? out : "") + (err ? err : "");
    g_free(out);
    g_free(err);
    return said;
}

bool validatorInstalled() {
    gchar* found = g_find_program_in_path("desktop-file-validate");
    g_free(found);
    return found != nullptr;
}

}  // namespace

TEST(LoginAutostart, EntryStartsThisProgramHiddenWhateverItsPath) {
    const std::string folder = test::temporaryFolder("qh-autostart") + "/autostart";
    // The third path holds the characters that are special inside double quotes (quote, dollar,
    // backquote, backslash); the fourth has an apostrophe, which would open a quoted string if
    // left bare.
    for (const std::string program : {"/usr/bin/quillhaven", "/home/amina/My Apps/quillhaven",
                                      R"(/opt/"q" $HOME `x` \bin/quillhaven)", "/opt/it's here/quillhaven"}) {
        SCOPED_TRACE(program);
        LoginAutostart autostart(folder, "tz.co.quillhaven.Workspace", program);
        EXPECT_FALSE(autostart.enabled());
        autostart.setEnabled(true);
        EXPECT_TRUE(autostart.enabled());
        EXPECT_EQ(autostart.path(), folder + "/tz.co.quillhaven.Workspace.desktop");
        EXPECT_EQ(execArguments(autostart.path()), (std::vector<std::string>{program, "--hidden"}));
        if (validatorInstalled()) {
            EXPECT_EQ(validatorComplaints(autostart.path()), "");
        }

        autostart.setEnabled(false);
        EXPECT_FALSE(autostart.enabled());
        EXPECT_FALSE(g_file_test(autostart.path().c_str(), G_FILE_TEST_EXISTS));
        autostart.setEnabled(false);  // already off: nothing to do, nothing to report
    }
}

TEST(LoginAutostart, PercentSignsAreNotFieldCodes) {
    // In an Exec line a percent sign starts a field code, so a literal one is written twice. A
    // path with nothing special in it comes back unquoted.
    EXPECT_EQ(desktopExecArgument("/opt/100%/quillhaven"), "/opt/100%%/quillhaven");
    EXPECT_EQ(desktopExecArgument("/usr/bin/quillhaven"), "/usr/bin/quillhaven");
}

TEST(LoginAutostart, AFolderThatCannotBeWrittenIsSaidPlainly) {
    const std::string blocked = test::temporaryFolder("qh-autostart") + "/autostart";
    // A plain file in the folder's place blocks the write even for root, whom permission bits
    // would not stop.
    std::ofstream(blocked) << "a file where the folder should be";
    LoginAutostart autostart(blocked, "tz.co.quillhaven.Workspace", "/usr/bin/quillhaven");
    try {
        autostart.setEnabled(true);
        ADD_FAILURE() << "no failure reported";
    } catch (const ShownError& e) {
        // rfind with position 0 can match only at the start, so this is a prefix test; the detail
        // after the colon is free to vary.
        EXPECT_EQ(std::string(e.what()).rfind("Could not change the login start: ", 0), 0u) << e.what();
    }
    EXPECT_FALSE(autostart.enabled());
}
