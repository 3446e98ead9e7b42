#pragma once
// What screens may ask of the desktop's notification service. The host implements it over the
// session bus; tests pass a recording fake.

#include <sigc++/signal.h>

#include <functional>
#include <string>

namespace quillhaven {

class DesktopNotifier {
public:
    virtual ~DesktopNotifier() = default;
    virtual bool isPermissionGranted() const = 0;
    virtual void requestPermission(std::function<void(bool granted)> done) = 0;
    // Shows title and body with the default sound. A non-empty key makes the notification
    // clickable; a click raises signalActivated() with that key.
    virtual void show(const std::string& title, const std::string& body, const std::string& defaultActionKey) = 0;
    virtual sigc::signal<void(std::string)>& signalActivated() = 0;
};

}  // namespace quillhaven
