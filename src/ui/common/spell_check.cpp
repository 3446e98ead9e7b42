/*
 * Ties a text view's buffer to gspell and reads or changes the language it is checked in. No state
 * is kept here: the checker hangs on the buffer, and checkerOf finds it again from the view at
 * each call. So enableSpellChecking has to succeed first; until then there is no language to
 * report or switch, and every word passes.
 */
#include "ui/common/spell_check.hpp"

#include <gspell/gspell.h>

namespace quillhaven::ui {

namespace {

GspellChecker* checkerOf(Gtk::TextView& view) {
    GspellTextBuffer* buffer = gspell_text_buffer_get_from_gtk_text_buffer(view.get_buffer()->gobj());
    return gspell_text_buffer_get_spell_checker(buffer);
}

}  // namespace

void enableSpellChecking(Gtk::TextView& view) {
    // The locale's language when a dictionary for it is installed, else the closest one there is.
    const GspellLanguage* language = gspell_language_get_default();
    if (!language) return;
    GspellChecker* checker = gspell_checker_new(language);
    GspellTextBuffer* buffer = gspell_text_buffer_get_from_gtk_text_buffer(view.get_buffer()->gobj());
    gspell_text_buffer_set_spell_checker(buffer, checker);
    // The buffer took its own reference in the call before, so the one from gspell_checker_new is
    // dropped here. Without this the checker would never be freed.
    g_object_unref(checker);
    GspellTextView* checked = gspell_text_view_get_from_gtk_text_view(view.gobj());
    gspell_text_view_set_inline_spell_checking(checked, TRUE);
    gspell_text_view_set_enable_language_menu(checked, TRUE);
}

std::string spellLanguage(Gtk::TextView& view) {
    GspellChecker* checker = checkerOf(view);
    const GspellLanguage* language = checker ? gspell_checker_get_language(checker) : nullptr;
    return language ? gspell_language_get_code(language) : "";
}

bool setSpellLanguage(Gtk::TextView& view, const std::string& code) {
    GspellChecker* checker = checkerOf(view);
    const GspellLanguage* language = gspell_language_lookup(code.c_str());
    if (!checker || !language) return false;
    gspell_checker_set_language(checker, language);
    return true;
}

bool spelledRight(Gtk::TextView& view, const std::string& word) {
    GspellChecker* checker = checkerOf(view);
    // With no checker there is nothing to judge by, so no word is reported as misspelt.
    if (!checker) return true;
    return gspell_checker_check_word(checker, word.c_str(), static_cast<gssize>(word.size()), nullptr);
}

}  // namespace quillhaven::ui
