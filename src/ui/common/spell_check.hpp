#pragma once
// Spell-checking of a message body while it is written: misspelt words are underlined, the
// context menu offers suggestions and a "Languages" submenu, and the language starts as the one
// of the user's locale (English or Swahili where those dictionaries are installed).

#include <gtkmm/textview.h>

#include <string>

namespace quillhaven::ui {

// Turns inline checking on for `view`. Without any dictionary the view stays as it was.
void enableSpellChecking(Gtk::TextView& view);

// The code ("en_US", "sw_TZ" …) of the language `view` is checked in; empty when it is not checked.
std::string spellLanguage(Gtk::TextView& view);
// Switches `view` to the language with this code, as its context menu does; false when no such
// dictionary is installed.
bool setSpellLanguage(Gtk::TextView& view, const std::string& code);
// Whether `word` is spelt right in the language `view` is checked in.
bool spelledRight(Gtk::TextView& view, const std::string& word);

}  // namespace quillhaven::ui
