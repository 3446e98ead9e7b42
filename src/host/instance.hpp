#pragma once
// One running instance per desktop session. The application registers its id on the session bus;
// a later start finds it there and hands itself over (the running window comes forward) instead
// of opening a second window.

#include <glibmm/refptr.h>

#include <chrono>
#include <string>

namespace Gtk {
class Application;
}

namespace quillhaven::host {

struct InstanceOptions {
    InstanceOptions() {}
    // A start for the tray only (login autostart): when an instance already runs, it is left as it is.
    bool hidden = false;
    // How long a running instance may take to answer a hand-over, and how many starts are tried
    // before giving up on the single-instance check.
    std::chrono::milliseconds answerTimeout{10000};
    int attempts = 3;
};

// The application of this process, registered on the session bus, or null when another
// instance runs and has taken this start over (this process then has nothing more to do).
//
// A start can meet an instance that is ending: its bus name is still registered, but it never
// answers (killed a moment ago, say), or the bus is slow to register the name. Each such failure
// is said on standard error and the start tried again once the old name is gone; when no attempt
// succeeds, this instance runs on its own, without the bus name, rather than not at all.
Glib::RefPtr<Gtk::Application> startInstance(const std::string& appId, const InstanceOptions& options);

// The object path GApplication exports for `appId` ("/" and the id with "." as "/" and "-" as "_").
std::string applicationObjectPath(const std::string& appId);

}  // namespace quillhaven::host
