#pragma once

#include <functional>
#include <memory>
#include <string>

namespace Gtk {
class Application;
class Menu;
}  // namespace Gtk

namespace quillhaven::host {

// The status-notifier entry with its two-item menu. It lives as long as the application.
class Tray {
public:
    using MenuHandler = std::function<void(const std::string& itemId)>;

    // Throws std::runtime_error with a readable text when the indicator library can't be loaded
    // or the menu or the entry can't be created. Needs GTK to be initialised.
    static std::unique_ptr<Tray> create(const std::string& appId, MenuHandler handler);

    ~Tray();
    Tray(const Tray&) = delete;
    Tray& operator=(const Tray&) = delete;

private:
    Tray();

    std::unique_ptr<Gtk::Menu> menu_;
    void* indicator_ = nullptr;  // AppIndicator*, one reference owned
};

// Tray menu event handler: "open" and "quit" run the application's commands of those names (see
// commands.hpp), anything else is ignored.
void handleTrayMenuEvent(Gtk::Application& app, const std::string& itemId);

}  // namespace quillhaven::host
