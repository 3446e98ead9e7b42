#pragma once
// The look of the whole window: light or dark, in one of the colour presets. The colours come
// from the palette table below; assets/css/theme.css says which colour goes where. The sheet is
// installed for the screen at application priority and follows every change of the preferences.

#include <gtkmm/cssprovider.h>
#include <sigc++/connection.h>

#include <string>
#include <string_view>
#include <vector>

namespace quillhaven {
class Preferences;
}

namespace quillhaven::ui {

// One colour scheme, as "#rrggbb" texts.
struct Palette {
    const char* background;               // window
    const char* foreground;               // text on background and surface
    const char* surface;                  // cards, popovers, entries, lists, buttons
    const char* muted;                    // hover and subdued fills; foreground stays legible on it
    const char* mutedForeground;          // secondary text on background, surface and sidebar
    const char* border;
    const char* primary;                  // fill of primary buttons, badges of the product colour
    const char* primaryForeground;        // text on primary
    const char* accent;                   // product-coloured text (links) on background and surface
    const char* sidebar;
    const char* sidebarForeground;
    const char* sidebarAccent;            // active and hovered navigation item
    const char* sidebarAccentForeground;
    const char* ring;                     // keyboard focus outline
    const char* destructive;              // error text, and the fill of destructive buttons
    const char* destructiveForeground;    // text on destructive
    const char* success;                  // success text
};

struct PresetPalettes {
    const char* preset;  // stored value of the colour preset
    Palette light;
    Palette dark;
};

// One entry per colour preset, in the order the account screen offers them.
const std::vector<PresetPalettes>& presetPalettes();

// The palette of a preset ("supabase" for an unknown one) in light or dark.
const Palette& themePalette(std::string_view preset, bool dark);

// The @define-color block for a palette: the product's own names (qh_background, ...) and the
// standard theme colour names other sheets use (theme_bg_color, ...).
std::string colourDefinitions(const Palette& palette);

// The whole sheet: the colour definitions followed by `rules` (the text of assets/css/theme.css).
std::string themeStyleSheet(std::string_view preset, bool dark, std::string_view rules);

class ThemeCss {
public:
    // Installs the sheet for the default screen at once; create it before the window is shown.
    explicit ThemeCss(Preferences& preferences);
    ~ThemeCss();
    ThemeCss(const ThemeCss&) = delete;
    ThemeCss& operator=(const ThemeCss&) = delete;

    // Applies the current preferences (also called on every change of them).
    void apply();

private:
    Preferences& preferences_;
    std::string rules_;
    Glib::RefPtr<Gtk::CssProvider> provider_;
    sigc::connection changed_;
};

}  // namespace quillhaven::ui
