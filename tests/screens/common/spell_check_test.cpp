// Spell-checking of message bodies with the installed English and Swahili dictionaries: the
// language follows the locale, can be switched, and the context menu offers the switch.

#include "ui/common/spell_check.hpp"

#include <gtest/gtest.h>
#include <gtkmm/menu.h>
#include <gtkmm/menuitem.h>
#include <gtkmm/textview.h>

#include <cstdlib>
#include <string>

#include "display_ready.hpp"

namespace quillhaven::test {
namespace {

// Sets LANGUAGE (the first thing the locale's language is read from) for one scope.
struct LanguageOfLocale {
    // The last argument makes this replace a LANGUAGE already set outside the test.
    explicit LanguageOfLocale(const char* language) { setenv("LANGUAGE", language, 1); }
    ~LanguageOfLocale() { unsetenv("LANGUAGE"); }
};

TEST(SpellCheck, StartsInTheLocalesLanguage) {
    if (!displayReady()) GTEST_SKIP() << "no display";
    struct Case {
        const char* language;
        const char* expected;
    };
    for (const Case c : {Case{"sw_TZ", "sw_TZ"}, Case{"en_US", "en_US"}}) {
        SCOPED_TRACE(c.language);
        // Declared before the view, so the variable is set before spell checking picks its
        // language and is still set while the view is destroyed.
        const LanguageOfLocale locale(c.language);
        Gtk::TextView view;
        ui::enableSpellChecking(view);
        EXPECT_EQ(ui::spellLanguage(view), c.expected);
    }
}

// Uses words whose verdict depends on the dictionary. "habari" is wrong in English and right in
// Swahili, so the switch has to change the dictionary itself and not just the reported name.
TEST(SpellCheck, ChecksWordsInTheChosenLanguage) {
    if (!displayReady()) GTEST_SKIP() << "no display";
    const LanguageOfLocale locale("en_US");
    Gtk::TextView view;
    ui::enableSpellChecking(view);
    EXPECT_TRUE(ui::spelledRight(view, "receive"));
    EXPECT_FALSE(ui::spelledRight(view, "recieve"));
    EXPECT_FALSE(ui::spelledRight(view, "habari"));

    ASSERT_TRUE(ui::setSpellLanguage(view, "sw_TZ"));
    EXPECT_EQ(ui::spellLanguage(view), "sw_TZ");
    EXPECT_TRUE(ui::spelledRight(view, "habari"));
    EXPECT_FALSE(ui::spelledRight(view, "recieve"));
    // A language without a dictionary is refused, and the one in use stays.
    EXPECT_FALSE(ui::setSpellLanguage(view, "xx_XX"));
    EXPECT_EQ(ui::spellLanguage(view), "sw_TZ");
}

TEST(SpellCheck, ContextMenuOffersTheLanguageSwitch) {
    if (!displayReady()) GTEST_SKIP() << "no display";
    const LanguageOfLocale locale("en_US");
    Gtk::TextView view;
    ui::enableSpellChecking(view);
    view.get_buffer()->set_text("recieve");
    Gtk::Menu menu;
    // Emits by hand the signal GTK sends before it shows a context menu. Whatever is connected
    // adds its items to this empty menu, and nothing has to pop up.
    g_signal_emit_by_name(view.gobj(), "populate-popup", menu.gobj());
    bool languages = false;
    // Looks for part of the label, so a mnemonic underscore or trailing dots around the word do
    // not matter.
    for (Gtk::Widget* child : menu.get_children())
        if (auto* item = dynamic_cast<Gtk::MenuItem*>(child);
            item && item->get_label().find("Language") != std::string::npos)
            languages = true;
    EXPECT_TRUE(languages);
}

}  // namespace
}  // namespace quillhaven::test
