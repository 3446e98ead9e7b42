#pragma once
// Small building blocks shared by the tabs of the developer tools screen.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <memory>
#include <string>

#include "ui/common/copy_marks.hpp"
#include "ui/common/widgets.hpp"
#include "ui/core/i18n.hpp"

namespace quillhaven::ui::devui {

// Wrapping text, set as plain text (never markup).
Gtk::Label* text(const std::string& content, const char* styleClass = nullptr);
// Monospace text that wraps anywhere and can be selected.
Gtk::Label* code(const std::string& content, const char* styleClass = "qh-dev-code");
// A card with its title (announced as a heading, an icon in front) and its description.
Gtk::Box* card(const char* icon, const std::string& title, const std::string& description,
               Gtk::Widget* headerAction = nullptr);
// A button with an icon and a text.
Gtk::Button* button(const std::string& label, const char* icon = nullptr);
// A caption tied to its field, which takes the caption as its accessible name.
Gtk::Box* field(const std::string& caption, Gtk::Widget& control);
// A box holding a secret shown once, with its copy button.
Gtk::Box* secretBox(const std::string& heading, const std::string& secret, const std::string& copyName,
                    std::shared_ptr<CopyMarks> marks, const std::string& copyLabel = _("Copy"));
// Removes every child of `box`.
void clear(Gtk::Box& box);
// A dropped secret leaves the clipboard too, if it is still what the clipboard holds.
void forgetOnClipboard(const std::string& secret);

void installDeveloperStyles();

}  // namespace quillhaven::ui::devui
