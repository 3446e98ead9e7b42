/*
 * Stacks a spinner and two text lines and shows each only while it has something to tell. The
 * lines follow their text and the spinner follows the busy flag, but its animation also depends on
 * being mapped, so setBusy and the map signals all end in updateSpinner.
 */
#include "ui/common/status_lines.hpp"

#include "ui/common/widgets.hpp"

namespace quillhaven::ui {

StatusLines::StatusLines()
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4), error_(makeAlertLine()), success_(makeStatusLine()) {
    spinner_.set_halign(Gtk::ALIGN_START);
    // Keeps a show_all() on a parent from revealing the idle spinner.
    spinner_.set_no_show_all(true);
    pack_start(spinner_, Gtk::PACK_SHRINK);
    pack_start(*error_, Gtk::PACK_SHRINK);
    pack_start(*success_, Gtk::PACK_SHRINK);
    // Nothing animates at rest: the spinner turns only while busy and mapped.
    spinner_.signal_map().connect(sigc::mem_fun(*this, &StatusLines::updateSpinner));
    spinner_.signal_unmap().connect(sigc::mem_fun(*this, &StatusLines::updateSpinner));
}

void StatusLines::setBusy(bool busy) {
    busy_ = busy;
    spinner_.set_visible(busy);
    updateSpinner();
}

void StatusLines::setError(const std::string& text) { showLine(*error_, text); }

void StatusLines::setSuccess(const std::string& text) { showLine(*success_, text); }

void StatusLines::set(bool busy, const std::string& error, const std::string& success) {
    setBusy(busy);
    setError(error);
    setSuccess(success);
}

void StatusLines::updateSpinner() {
    // Set busy on a hidden page, this is false and nothing turns; the map signal brings the call
    // that starts it.
    const bool turn = busy_ && spinner_.get_mapped();
    if (turn == spinning()) return;
    if (turn)
        spinner_.start();
    else
        spinner_.stop();
}

}  // namespace quillhaven::ui
