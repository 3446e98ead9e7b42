/*
 * Checks the colour palettes by calculation and the style sheet by loading it into GTK. The
 * palette tests turn hex colours into luminance and contrast figures and need no display. The
 * sheet tests skip without one: they combine the rules from the compiled-in resource with each
 * palette's colour definitions, then watch a live label change colour as the preferences change.
 * Every preset is tested in both its light and its dark form.
 */
#include "ui/common/theme_css.hpp"

#include <gtest/gtest.h>
#include <gtkmm/label.h>
#include <gtkmm/settings.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/window.h>

#include <cmath>
#include <giomm/resource.h>
#include <regex>
#include <set>
#include <string>

#include "display_ready.hpp"
#include "ui/core/kv_store.hpp"
#include "ui/core/preferences.hpp"
#include "run_loop.hpp"

using namespace quillhaven;
using namespace quillhaven::ui;

namespace {

// Channels run from 0 to 1, the same scale as Gdk::RGBA, so the two can be compared directly.
struct Rgb {
    double r, g, b;
};

Rgb parseHex(const std::string& hex) {
    EXPECT_TRUE(std::regex_match(hex, std::regex("#[0-9a-f]{6}"))) << hex;
    const auto channel = [&](int i) { return std::stoi(hex.substr(1 + 2 * i, 2), nullptr, 16) / 255.0; };
    return {channel(0), channel(1), channel(2)};
}

// Relative luminance: each channel is first made linear, then weighted. The weights add up to 1,
// so white gives 1 and black 0.
double luminance(const Rgb& c) {
    const auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

// WCAG 2 contrast ratio.
double contrast(const char* a, const char* b) {
    // The lighter colour goes on top whatever the argument order, so the ratio is never below 1.
    // Black and white give 1.05 / 0.05 = 21, equal colours give 1.
    const double la = luminance(parseHex(a)), lb = luminance(parseHex(b));
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The resource must be registered before this runs. The bytes are copied with their explicit size,
// as resource data need not end in a null character.
std::string themeRules() {
    const auto bytes = Gio::Resource::lookup_data_global("/quillhaven/css/theme.css");
    gsize size = 0;
    const auto* data = static_cast<const char*>(bytes->get_data(size));
    return std::string(data, size);
}

TEST(ThemePalettes, EveryPresetHasItsOwnLightAndDarkPalette) {
    const auto& presets = colourPresets();
    // Fatal on a mismatch, because the loop below indexes both lists with the same counter; it
    // also requires them to be in the same order.
    ASSERT_EQ(presetPalettes().size(), presets.size());
    for (std::size_t i = 0; i < presets.size(); ++i) EXPECT_STREQ(presetPalettes()[i].preset, presets[i].value);

    for (bool dark : {false, true}) {
        // Four colours joined into one key. Two presets may share some of them, but a set smaller
        // than the palette list means that two agree on all four.
        std::set<std::string> looks;
        for (const auto& p : presetPalettes()) {
            const Palette& palette = dark ? p.dark : p.light;
            looks.insert(std::string(palette.background) + palette.primary + palette.sidebarAccent + palette.accent);
            // Dark really is dark and light really is light.
            EXPECT_EQ(luminance(parseHex(palette.background)) < 0.2, dark) << p.preset;
        }
        EXPECT_EQ(looks.size(), presetPalettes().size()) << "two presets look the same";
    }
    // Compares addresses, not contents: an unknown preset must yield the very same palette object
    // as "supabase".
    EXPECT_EQ(&themePalette("no-such-preset", true), &themePalette("supabase", true));
}

TEST(ThemePalettes, TextIsLegibleOnEveryFillItIsDrawnOn) {
    // Pointers to members let one table of text and fill pairs be applied to each palette. A new
    // combination drawn by the sheet needs a row here to be covered.
    struct Pair {
        const char* what;
        const char* Palette::*text;
        const char* Palette::*fill;
        double minimum;  // 4.5 for text; 3 for the focus ring; borders only need to show
    };
    const Pair pairs[] = {
        {"text on background", &Palette::foreground, &Palette::background, 4.5},
        {"text on surface", &Palette::foreground, &Palette::surface, 4.5},
        {"text on hover fill", &Palette::foreground, &Palette::muted, 4.5},
        {"muted text on background", &Palette::mutedForeground, &Palette::background, 4.5},
        {"muted text on surface", &Palette::mutedForeground, &Palette::surface, 4.5},
        {"muted text on sidebar", &Palette::mutedForeground, &Palette::sidebar, 4.5},
        {"primary button text", &Palette::primaryForeground, &Palette::primary, 4.5},
        {"link on background", &Palette::accent, &Palette::background, 4.5},
        {"link on surface", &Palette::accent, &Palette::surface, 4.5},
        {"sidebar text", &Palette::sidebarForeground, &Palette::sidebar, 4.5},
        {"active navigation item", &Palette::sidebarAccentForeground, &Palette::sidebarAccent, 4.5},
        {"error on background", &Palette::destructive, &Palette::background, 4.5},
        {"error on surface", &Palette::destructive, &Palette::surface, 4.5},
        {"destructive button text", &Palette::destructiveForeground, &Palette::destructive, 4.5},
        {"success on background", &Palette::success, &Palette::background, 4.5},
        {"success on surface", &Palette::success, &Palette::surface, 4.5},
        {"focus ring on background", &Palette::ring, &Palette::background, 3},
        {"focus ring on surface", &Palette::ring, &Palette::surface, 3},
        {"border on background", &Palette::border, &Palette::background, 1.2},
        {"border on surface", &Palette::border, &Palette::surface, 1.2},
    };
    for (const auto& p : presetPalettes())
        for (bool dark : {false, true}) {
            const Palette& palette = dark ? p.dark : p.light;
            for (const Pair& pair : pairs)
                EXPECT_GE(contrast(palette.*pair.text, palette.*pair.fill), pair.minimum)
                    << p.preset << (dark ? " dark: " : " light: ") << pair.what << " (" << palette.*pair.text << " on "
                    << palette.*pair.fill << ")";
        }
}

class ThemeCssTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::displayReady()) GTEST_SKIP() << "no display";
    }
};

// Every @word in the rules is taken for a colour name, so an at-rule such as @keyframes would fail
// here too. The space after the name in the search stops a name from matching a longer one that
// begins with it. One palette is enough for the names; the loop below parses the sheet for all of
// them.
TEST_F(ThemeCssTest, TheSheetParsesAndNamesOnlyDefinedColours) {
    const std::string rules = themeRules();
    const std::string defined = colourDefinitions(themePalette("supabase", false));
    const std::regex use("@([a-z_]+)");
    for (auto it = std::sregex_iterator(rules.begin(), rules.end(), use); it != std::sregex_iterator(); ++it)
        EXPECT_NE(defined.find("@define-color " + (*it)[1].str() + " "), std::string::npos) << (*it)[0];

    for (const auto& p : presetPalettes())
        for (bool dark : {false, true}) {
            // A new provider for each combination keeps the errors of one sheet out of the next.
            auto provider = Gtk::CssProvider::create();
            std::string errors;
            provider->signal_parsing_error().connect(
                [&](const Glib::RefPtr<const Gtk::CssSection>& section, const Glib::Error& e) {
                    // GTK counts section lines from zero. The number refers to the combined sheet
                    // passed to the provider, not to the rules alone.
                    errors += "line " + std::to_string(section->get_start_line() + 1) + ": " + e.what() + "\n";
                });
            provider->load_from_data(themeStyleSheet(p.preset, dark, rules));
            EXPECT_EQ(errors, "") << p.preset << (dark ? " dark" : " light");
        }
}

Gdk::RGBA colourOf(Gtk::Widget& widget) { return widget.get_style_context()->get_color(widget.get_state_flags()); }

// The tolerance of 0.01 lets a channel be off by two steps of 255 (about 0.008) but not by three
// (about 0.012).
bool sameColour(const Gdk::RGBA& shown, const char* hex) {
    const Rgb c = parseHex(hex);
    return std::abs(shown.get_red() - c.r) < 0.01 && std::abs(shown.get_green() - c.g) < 0.01 &&
           std::abs(shown.get_blue() - c.b) < 0.01;
}

TEST_F(ThemeCssTest, FollowsThePreferencesAndNotTheDesktop) {
    KeyValueStore store(quillhaven::test::temporaryFolder("qh-theme") + "/state.json");
    // Stored before Preferences is constructed, so that dark is the starting theme and not a later
    // change.
    store.set("theme", "dark");
    Preferences preferences(store);
    auto settings = Gtk::Settings::get_default();
    // Starting from false means the true expected below can only come from ThemeCss.
    settings->property_gtk_application_prefer_dark_theme() = false;

    Gtk::Window window;
    Gtk::Label error("Could not send reply.");
    error.get_style_context()->add_class("qh-error");
    window.add(error);
    {
        // Lives in its own block so that its destructor runs while the label and the preferences
        // still exist. The changes made inside the block need no further call to reach the label.
        ThemeCss theme(preferences);
        EXPECT_TRUE(settings->property_gtk_application_prefer_dark_theme().get_value());
        EXPECT_TRUE(sameColour(colourOf(error), themePalette("supabase", true).destructive));

        preferences.setPreset("mono");
        EXPECT_TRUE(sameColour(colourOf(error), themePalette("mono", true).destructive));
        // Only the theme changes here, so the preset must stay "mono" while its light palette
        // takes over.
        preferences.setTheme("light");
        EXPECT_FALSE(settings->property_gtk_application_prefer_dark_theme().get_value());
        EXPECT_TRUE(sameColour(colourOf(error), themePalette("mono", false).destructive));
    }
    // Gone with its owner; changes no longer reach a sheet that is not installed.
    preferences.setPreset("discord");
    // The theme is still light, so this is the colour the label would have if the sheet were still
    // following the preferences.
    EXPECT_FALSE(sameColour(colourOf(error), themePalette("discord", false).destructive));
}

}  // namespace
