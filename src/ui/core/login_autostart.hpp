#pragma once
// The login autostart entry: a desktop entry in the user's autostart folder that starts the
// client in the tray (with --hidden) when the user logs in. Its presence is the setting.

#include <string>

namespace quillhaven {

class LoginAutostart {
public:
    // `folder`: the autostart folder; `appId` names the entry (<app id>.desktop) and its icon;
    // `program`: the absolute path of the client that the entry starts.
    LoginAutostart(std::string folder, std::string appId, std::string program);

    // $XDG_CONFIG_HOME/autostart.
    static std::string defaultFolder();

    const std::string& path() const { return path_; }
    bool enabled() const;
    // Writes or removes the entry. Throws ShownError with a message for people when that fails.
    void setEnabled(bool on);

    // The entry's text.
    std::string entryText() const;

private:
    std::string path_;
    std::string appId_;
    std::string program_;
};

// `argument` as one argument of a desktop entry's Exec value: quoted where it must be, with the
// escapes the desktop entry format asks for.
std::string desktopExecArgument(const std::string& argument);

}  // namespace quillhaven
