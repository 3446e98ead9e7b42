#pragma once

namespace quillhaven::host {

// Starts the desktop host and runs it until the user quits or the window is closed.
// Returns the process exit status.
int runApplication();

}  // namespace quillhaven::host
