#pragma once

namespace quillhaven::host {

struct StartOptions {
    StartOptions() {}
    bool hidden = false;  // the tray entry only; the window appears when asked for
};

// Starts the desktop host and runs it until the user quits or the window is closed; or hands the
// start to the instance already running. Returns the process exit status.
int runApplication(const StartOptions& options = {});

}  // namespace quillhaven::host
