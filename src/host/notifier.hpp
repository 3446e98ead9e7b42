#pragma once

#include <sigc++/sigc++.h>

#include <functional>
#include <memory>
#include <string>

#include "ui/core/desktop_notifier.hpp"

namespace quillhaven::host {

// Desktop notifications through the freedesktop notification service on the session bus.
// Every bus operation is asynchronous; without a bus or a notification server nothing is shown
// and nothing fails loudly. Uses giomm only, so it can live below the widget layer.
class Notifier final : public DesktopNotifier {
public:
    Notifier();
    ~Notifier() override;
    Notifier(const Notifier&) = delete;
    Notifier& operator=(const Notifier&) = delete;

    // Whether a notification server is on the bus right now.
    bool isPermissionGranted() const override;

    // Asks the server to identify itself (which starts an activatable one); `done` runs later on
    // the main loop with whether a server answered.
    void requestPermission(std::function<void(bool granted)> done) override;

    // Shows `title` and `body` with the default sound. A non-empty `defaultActionKey` makes the
    // notification clickable, and gives it an "Open" button where the server shows buttons; a
    // click on either raises signalActivated() with that key.
    void show(const std::string& title, const std::string& body, const std::string& defaultActionKey = {}) override;

    sigc::signal<void(std::string)>& signalActivated() override;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace quillhaven::host
