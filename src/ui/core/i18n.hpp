#pragma once
// Translated texts. Every text the product shows goes through one of these at the point of use:
//   _("Inbox")                         a text
//   ngettext_("%1 message", "%1 messages", n)   a text with a number (plural rules of the language)
//   C_("context", "Open")              a text whose translation depends on where it is shown
//   N_("Inbox")                        marks a text in a table; translate it with _() where shown
// The English source is exactly the product's text; the Swahili catalogue is po/sw.po.

#ifndef GETTEXT_PACKAGE
#define GETTEXT_PACKAGE "quillhaven"
#endif
#include <glib/gi18n-lib.h>

#include <initializer_list>
#include <string>
#include <string_view>

#define ngettext_(singular, plural, n) g_dngettext(GETTEXT_PACKAGE, singular, plural, n)
// Marks a singular/plural pair kept for later; pluralText() translates it for a number.
#define NP_(singular, plural) (::quillhaven::PluralText{singular, plural})

namespace quillhaven {

class KeyValueStore;

struct PluralText {
    const char* singular;
    const char* plural;
};
inline const char* pluralText(PluralText text, long long n) {
    return ngettext_(text.singular, text.plural, static_cast<unsigned long>(n < 0 ? -n : n));
}

// A translated text with its values put in: each %1 … %9 becomes the value at that position, so a
// translation may reorder them. fill(_("Page %1 of %2"), {page, pages})
std::string fill(std::string_view text, std::initializer_list<std::string_view> values);

// The interface languages the account menu offers, kept under this preference key.
inline constexpr const char* kLanguagePreference = "language";

// Before any text is translated (and before GTK reads the locale): applies the stored language
// ("en" or "sw"; anything else follows the locale) and binds the catalogue.
void setUpTranslations(const KeyValueStore& store);
// Binds the catalogue only (tests and tools), following the environment's locale.
void bindCatalogue();

// "sw" when texts are shown in Swahili, otherwise "en". Dates, relative times and amounts follow it.
std::string activeLanguage();

// The stored choice: "en", "sw", or "" when the locale decides.
std::string storedLanguage(const KeyValueStore& store);

}  // namespace quillhaven
