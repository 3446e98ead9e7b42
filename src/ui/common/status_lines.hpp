#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/spinner.h>

#include <string>

namespace quillhaven::ui {

// The lines a screen reports its actions on: a busy spinner, the one error line (alert role,
// destructive colour) and the one success line (status role, success colour). Empty lines are
// hidden; the spinner shows while busy and turns only while it is on screen.
class StatusLines : public Gtk::Box {
public:
    StatusLines();

    void setBusy(bool busy);
    void setError(const std::string& text);
    void setSuccess(const std::string& text);
    // All three from the model at once.
    void set(bool busy, const std::string& error, const std::string& success);

    bool busy() const { return busy_; }
    bool spinning() const { return spinner_.property_active().get_value(); }
    Gtk::Label& errorLine() { return *error_; }
    Gtk::Label& successLine() { return *success_; }

private:
    void updateSpinner();

    Gtk::Spinner spinner_;
    Gtk::Label* error_;
    Gtk::Label* success_;
    bool busy_ = false;
};

}  // namespace quillhaven::ui
