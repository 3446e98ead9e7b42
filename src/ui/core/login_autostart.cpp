#include "ui/core/login_autostart.hpp"

#include <glib.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <cstring>

#include "ui/core/failure.hpp"
#include "ui/core/i18n.hpp"

namespace quillhaven {

namespace {

// `why` is the system's own reason, already a sentence fragment in the user's language.
std::string writeFailed(const std::string& why) {
    // TRANSLATORS: %1 is the system's reason (for example "Permission denied").
    return fill(_("Could not change the login start: %1."), {why});
}

std::string joined(const std::string& folder, const std::string& name) {
    gchar* p = g_build_filename(folder.c_str(), name.c_str(), nullptr);
    std::string out(p);
    g_free(p);
    return out;
}

}  // namespace

std::string desktopExecArgument(const std::string& argument) {
    // Characters that make the format want the argument quoted; within quotes four more need a
    // backslash. A "%" is a field code unless doubled.
    constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
    std::string quoted;
    bool needsQuotes = argument.empty();
    for (char c : argument) {
        if (kReserved.find(c) != std::string_view::npos) needsQuotes = true;
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    std::string out = needsQuotes ? "\"" + quoted + "\"" : quoted;
    // The value as a whole is a string, whose own escaping comes first: "\\" for a backslash.
    std::string escaped;
    for (char c : out) {
        if (c == '\\') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

LoginAutostart::LoginAutostart(std::string folder, std::string appId, std::string program)
    : path_(joined(folder, appId + ".desktop")), appId_(std::move(appId)), program_(std::move(program)) {}

std::string LoginAutostart::defaultFolder() { return joined(g_get_user_config_dir(), "autostart"); }

bool LoginAutostart::enabled() const { return g_file_test(path_.c_str(), G_FILE_TEST_IS_REGULAR); }

std::string LoginAutostart::entryText() const {
    // A program path that cannot be written on one line is left to the search path.
    const bool plainPath = !program_.empty() && program_.find_first_of("\n\r") == std::string::npos &&
                           g_utf8_validate(program_.data(), static_cast<gssize>(program_.size()), nullptr);
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Quillhaven\n"
           "Comment=Quillhaven Email Workspace in the tray\n"
           "Exec=" +
           desktopExecArgument(plainPath ? program_ : "quillhaven") +
           " --hidden\n"
           "Icon=" +
           appId_ +
           "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

void LoginAutostart::setEnabled(bool on) {
    if (!on) {
        if (g_remove(path_.c_str()) != 0 && errno != ENOENT)
            throw ShownError(writeFailed(std::strerror(errno)));
        return;
    }
    gchar* folder = g_path_get_dirname(path_.c_str());
    const int made = g_mkdir_with_parents(folder, 0700);
    const int madeErrno = errno;
    g_free(folder);
    if (made != 0) throw ShownError(writeFailed(std::strerror(madeErrno)));
    const std::string text = entryText();
    GError* error = nullptr;
    const gboolean ok = g_file_set_contents_full(
        path_.c_str(), text.data(), static_cast<gssize>(text.size()),
        static_cast<GFileSetContentsFlags>(G_FILE_SET_CONTENTS_CONSISTENT | G_FILE_SET_CONTENTS_DURABLE), 0644, &error);
    if (!ok) {
        std::string why = error ? error->message : _("unknown error");
        g_clear_error(&error);
        throw ShownError(writeFailed(why));
    }
}

}  // namespace quillhaven
