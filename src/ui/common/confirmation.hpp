#pragma once

#include <gtkmm/messagedialog.h>

#include <functional>
#include <memory>
#include <string>

namespace quillhaven::ui {

// Asks before a destructive action: a modal question with "OK" and "Cancel" over the window that
// holds `from`. Cancel is the default, and Escape or closing the dialog mean Cancel. The answer
// arrives later through `answered`; nothing waits in a nested main loop. The screen owns it: a
// question still open when it is destroyed, or when a new one is asked, goes unanswered.
class Confirmation {
public:
    Confirmation() = default;
    ~Confirmation();
    Confirmation(const Confirmation&) = delete;
    Confirmation& operator=(const Confirmation&) = delete;

    void ask(Gtk::Widget& from, const std::string& question, std::function<void(bool confirmed)> answered,
             const std::string& title = {});
    bool asking() const { return dialog_ != nullptr; }

private:
    void onResponse(int response);

    std::unique_ptr<Gtk::MessageDialog> dialog_;
    std::function<void(bool)> answered_;
    sigc::connection response_;
};

}  // namespace quillhaven::ui
