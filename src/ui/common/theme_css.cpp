/*
 * Turns the theme and preset preferences into one GTK style sheet for the whole screen. The preset
 * and mode pick a palette from a constant table, colourDefinitions writes it out as named colours,
 * and the packaged rules are appended unchanged. ThemeCss reads those rules once, owns the
 * provider that carries the sheet, and refills it through apply(), first in its constructor and
 * then on each change signal of the preferences. The preferences must outlive it, since only a
 * reference is held.
 */
#include "ui/common/theme_css.hpp"

#include <gdkmm/screen.h>
#include <giomm/resource.h>
#include <gtkmm/settings.h>
#include <gtkmm/stylecontext.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "ui/core/preferences.hpp"

namespace quillhaven::ui {

namespace {

// A path inside the GResource data, not on disk. The resource has to be registered with the
// process before a ThemeCss is constructed, or the lookup fails.
constexpr const char* kRulesResource = "/quillhaven/css/theme.css";
// Has to stay the name of an entry in the table: themePalette uses the result of its second search
// without testing it.
constexpr std::string_view kFallbackPreset = "supabase";

}  // namespace

// Every text colour is legible on the fills it is drawn on (WCAG contrast of 4.5:1 or more);
// tests/screens/frame/theme_css_test.cpp checks each pair in both modes.
const std::vector<PresetPalettes>& presetPalettes() {
    // Built on the first call and kept until the program ends, so the references themePalette
    // hands out stay valid. In each entry the light palette comes first and the dark one second;
    // swapping them compiles without complaint. The designated initialisers must follow the order
    // of the fields in Palette. A field left out would compile too, but as a null pointer, which
    // colourDefinitions cannot append to its text.
    static const std::vector<PresetPalettes> table = {
        {"discord",
         Palette{
             .background = "#ffffff", .foreground = "#2e3338", .surface = "#f2f3f5", .muted = "#e3e5e8",
             .mutedForeground = "#5c5f66", .border = "#d4d7dc", .primary = "#5865f2",
             .primaryForeground = "#ffffff", .accent = "#4450d6", .sidebar = "#f2f3f5",
             .sidebarForeground = "#2e3338", .sidebarAccent = "#dfe2fc", .sidebarAccentForeground = "#23272e",
             .ring = "#5865f2", .destructive = "#c8232e", .destructiveForeground = "#ffffff",
             .success = "#1d7a3e"},
         Palette{
             .background = "#313338", .foreground = "#f2f3f5", .surface = "#2b2d31", .muted = "#404249",
             .mutedForeground = "#b5bac1", .border = "#4e5058", .primary = "#5865f2",
             .primaryForeground = "#ffffff", .accent = "#a3aaf9", .sidebar = "#2b2d31",
             .sidebarForeground = "#dbdee1", .sidebarAccent = "#404249", .sidebarAccentForeground = "#ffffff",
             .ring = "#949cf7", .destructive = "#fa777c", .destructiveForeground = "#1e1f22",
             .success = "#57d98a"}},
        {"supabase",
         Palette{
             .background = "#fcfcfc", .foreground = "#171717", .surface = "#ffffff", .muted = "#f0f0f0",
             .mutedForeground = "#5c5c5c", .border = "#dedede", .primary = "#3ecf8e",
             .primaryForeground = "#0b2e1f", .accent = "#157a4e", .sidebar = "#f7f7f7",
             .sidebarForeground = "#171717", .sidebarAccent = "#e3f5eb", .sidebarAccentForeground = "#0e4a30",
             .ring = "#157a4e", .destructive = "#c52f2f", .destructiveForeground = "#ffffff",
             .success = "#157a4e"},
         Palette{
             .background = "#121212", .foreground = "#ededed", .surface = "#1c1c1c", .muted = "#2a2a2a",
             .mutedForeground = "#a3a3a3", .border = "#323232", .primary = "#3ecf8e",
             .primaryForeground = "#0b2e1f", .accent = "#4fd69a", .sidebar = "#171717",
             .sidebarForeground = "#ededed", .sidebarAccent = "#263a30", .sidebarAccentForeground = "#e6fff2",
             .ring = "#3ecf8e", .destructive = "#f87171", .destructiveForeground = "#1f0a0a",
             .success = "#4fd69a"}},
        {"vercel",
         Palette{
             .background = "#ffffff", .foreground = "#0a0a0a", .surface = "#fafafa", .muted = "#eeeeee",
             .mutedForeground = "#5e5e5e", .border = "#dcdcdc", .primary = "#000000",
             .primaryForeground = "#ffffff", .accent = "#0062d1", .sidebar = "#fafafa",
             .sidebarForeground = "#0a0a0a", .sidebarAccent = "#ebebeb", .sidebarAccentForeground = "#000000",
             .ring = "#0070f3", .destructive = "#d50000", .destructiveForeground = "#ffffff",
             .success = "#0b7a35"},
         Palette{
             .background = "#000000", .foreground = "#ededed", .surface = "#0a0a0a", .muted = "#1f1f1f",
             .mutedForeground = "#a1a1a1", .border = "#333333", .primary = "#ededed",
             .primaryForeground = "#0a0a0a", .accent = "#52a8ff", .sidebar = "#0a0a0a",
             .sidebarForeground = "#ededed", .sidebarAccent = "#232323", .sidebarAccentForeground = "#ffffff",
             .ring = "#52a8ff", .destructive = "#ff6369", .destructiveForeground = "#000000",
             .success = "#4fd67f"}},
        {"mono",
         Palette{
             .background = "#ffffff", .foreground = "#111111", .surface = "#f7f7f7", .muted = "#ebebeb",
             .mutedForeground = "#575757", .border = "#d4d4d4", .primary = "#262626",
             .primaryForeground = "#fafafa", .accent = "#262626", .sidebar = "#f5f5f5",
             .sidebarForeground = "#111111", .sidebarAccent = "#e3e3e3", .sidebarAccentForeground = "#111111",
             .ring = "#404040", .destructive = "#b42318", .destructiveForeground = "#ffffff",
             .success = "#166534"},
         Palette{
             .background = "#0f0f0f", .foreground = "#f0f0f0", .surface = "#1a1a1a", .muted = "#2a2a2a",
             .mutedForeground = "#a6a6a6", .border = "#363636", .primary = "#e5e5e5",
             .primaryForeground = "#111111", .accent = "#e5e5e5", .sidebar = "#141414",
             .sidebarForeground = "#f0f0f0", .sidebarAccent = "#2c2c2c", .sidebarAccentForeground = "#ffffff",
             .ring = "#d4d4d4", .destructive = "#f87171", .destructiveForeground = "#1a0505",
             .success = "#5fd68a"}},
        {"notebook",
         Palette{
             .background = "#fbf8f1", .foreground = "#2b2620", .surface = "#fffdf8", .muted = "#f0eadc",
             .mutedForeground = "#6a5f52", .border = "#ded5c1", .primary = "#8a5a2b",
             .primaryForeground = "#fffdf8", .accent = "#86552a", .sidebar = "#f5f0e4",
             .sidebarForeground = "#2b2620", .sidebarAccent = "#e9dfca", .sidebarAccentForeground = "#2b2620",
             .ring = "#8a5a2b", .destructive = "#b02a20", .destructiveForeground = "#ffffff",
             .success = "#2c6a2c"},
         Palette{
             .background = "#1f1b16", .foreground = "#f1e9dc", .surface = "#28231d", .muted = "#363027",
             .mutedForeground = "#b9ac99", .border = "#453c31", .primary = "#d9a066",
             .primaryForeground = "#1f1b16", .accent = "#e3b17f", .sidebar = "#1a1712",
             .sidebarForeground = "#f1e9dc", .sidebarAccent = "#3a3229", .sidebarAccentForeground = "#fff6e8",
             .ring = "#d9a066", .destructive = "#f3877e", .destructiveForeground = "#1f0d0b",
             .success = "#93d193"}},
        {"astro-vista",
         Palette{
             .background = "#f7f7fc", .foreground = "#1b1b3a", .surface = "#ffffff", .muted = "#e9e8f6",
             .mutedForeground = "#55557a", .border = "#d6d5ea", .primary = "#6d28d9",
             .primaryForeground = "#ffffff", .accent = "#6424cc", .sidebar = "#efeefa",
             .sidebarForeground = "#1b1b3a", .sidebarAccent = "#e1dcfa", .sidebarAccentForeground = "#2a1466",
             .ring = "#7c3aed", .destructive = "#c41d48", .destructiveForeground = "#ffffff",
             .success = "#15703f"},
         Palette{
             .background = "#0d0b1f", .foreground = "#e8e6ff", .surface = "#16132e", .muted = "#25214a",
             .mutedForeground = "#aaa5d8", .border = "#302b58", .primary = "#a78bfa",
             .primaryForeground = "#140f2e", .accent = "#b9a4ff", .sidebar = "#0a0819",
             .sidebarForeground = "#e8e6ff", .sidebarAccent = "#2a2452", .sidebarAccentForeground = "#ffffff",
             .ring = "#a78bfa", .destructive = "#ff7a90", .destructiveForeground = "#22060d",
             .success = "#5ee6a0"}},
    };
    return table;
}

const Palette& themePalette(std::string_view preset, bool dark) {
    const auto& table = presetPalettes();
    // A string_view compared with a C string compares the characters, not the pointers. The match
    // is exact, so "Vercel" does not find "vercel".
    auto it = std::find_if(table.begin(), table.end(), [&](const PresetPalettes& p) { return preset == p.preset; });
    // Reached for a preset that is not in the table, for example an empty or outdated stored
    // value. The caller then gets the fallback's palette in the mode it asked for, not an error.
    if (it == table.end())
        it = std::find_if(table.begin(), table.end(), [](const PresetPalettes& p) { return kFallbackPreset == p.preset; });
    return dark ? it->dark : it->light;
}

std::string colourDefinitions(const Palette& p) {
    // Sheets refer to these names as @name, so renaming one here means changing each sheet that
    // uses it. One palette field may feed several names: primary is also theme_selected_bg_color,
    // and surface is also theme_base_color. The unfocused names repeat the focused values, so that
    // rules using them keep the same colours when the window loses focus. A new Palette field has
    // no effect on the sheet until it gets a row here.
    const std::pair<const char*, const char*> colours[] = {
        {"qh_background", p.background},
        {"qh_foreground", p.foreground},
        {"qh_surface", p.surface},
        {"qh_muted", p.muted},
        {"qh_muted_fg", p.mutedForeground},
        {"qh_border", p.border},
        {"qh_primary", p.primary},
        {"qh_primary_fg", p.primaryForeground},
        {"qh_accent", p.accent},
        {"qh_sidebar", p.sidebar},
        {"qh_sidebar_fg", p.sidebarForeground},
        {"qh_sidebar_accent", p.sidebarAccent},
        {"qh_sidebar_accent_fg", p.sidebarAccentForeground},
        {"qh_ring", p.ring},
        {"qh_destructive", p.destructive},
        {"qh_destructive_fg", p.destructiveForeground},
        {"qh_success", p.success},
        // The standard names, for sheets written against any GTK theme.
        {"theme_bg_color", p.background},
        {"theme_fg_color", p.foreground},
        {"theme_base_color", p.surface},
        {"theme_text_color", p.foreground},
        {"theme_selected_bg_color", p.primary},
        {"theme_selected_fg_color", p.primaryForeground},
        {"theme_unfocused_bg_color", p.background},
        {"theme_unfocused_fg_color", p.foreground},
        {"theme_unfocused_base_color", p.surface},
        {"theme_unfocused_text_color", p.foreground},
        {"theme_unfocused_selected_bg_color", p.primary},
        {"theme_unfocused_selected_fg_color", p.primaryForeground},
        {"insensitive_bg_color", p.muted},
        {"insensitive_fg_color", p.mutedForeground},
        {"insensitive_base_color", p.muted},
        {"borders", p.border},
        {"unfocused_borders", p.border},
        {"error_color", p.destructive},
        {"success_color", p.success},
    };
    std::string out;
    // For the dark "supabase" palette the first line is "@define-color qh_background #121212;".
    // The value goes in as it stands, so a palette text must already be a valid CSS colour.
    for (const auto& [name, value] : colours) out += std::string("@define-color ") + name + " " + value + ";\n";
    return out;
}

std::string themeStyleSheet(std::string_view preset, bool dark, std::string_view rules) {
    std::string sheet = colourDefinitions(themePalette(preset, dark));
    // The rules name colours and hold no palette of their own from here, so switching preset or
    // mode changes only the block in front of them. A colour name that the rules define again
    // would replace the palette's value.
    sheet += rules;
    return sheet;
}

// The order matters: the rules are read, then the provider is filled, and only then is it
// installed, so the screen never gets an empty sheet from it. A missing resource throws before
// anything is registered, which matters because the destructor does not run for an object whose
// constructor threw.
ThemeCss::ThemeCss(Preferences& preferences) : preferences_(preferences), provider_(Gtk::CssProvider::create()) {
    try {
        const auto bytes = Gio::Resource::lookup_data_global(kRulesResource);
        gsize size = 0;
        const auto* data = static_cast<const char*>(bytes->get_data(size));
        // Copied with its explicit size, not as a C string. The copy is needed because bytes is
        // released at the end of this block, while apply() uses the rules again for every later
        // change.
        rules_.assign(data, size);
    } catch (const Glib::Error&) {
        throw std::runtime_error("the theme style sheet is missing from the package");
    }
    // Outside the try block, so that a failure while loading the sheet is not reported as a
    // missing file.
    apply();
    // Done once only. Later calls of apply() refill this same provider, and GTK restyles the
    // widgets from it. Application priority puts the sheet above the GTK theme and one step above
    // the default of installScreenStyles, so its colours win over those sheets.
    Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), provider_,
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    changed_ = preferences_.signalChanged().connect(sigc::mem_fun(*this, &ThemeCss::apply));
}

ThemeCss::~ThemeCss() {
    // ThemeCss is not a sigc::trackable, so the slot made with mem_fun does not disconnect itself.
    // Left connected, the next preference change would call apply() on a destroyed object.
    changed_.disconnect();
    // The screen holds its own reference to the provider, so without this the sheet would stay in
    // force after the object is gone. The test covers a display that has already been closed.
    if (auto screen = Gdk::Screen::get_default()) Gtk::StyleContext::remove_provider_for_screen(screen, provider_);
}

void ThemeCss::apply() {
    // Only the exact text "dark" gives dark mode; any other stored value means light.
    const bool dark = preferences_.theme() == "dark";
    // Our sheet is written on top of Adwaita; the desktop's theme and its dark preference are not
    // followed, only the product's own setting.
    // Each of these, set even to the value it has, makes GTK parse its whole theme again.
    if (auto settings = Gtk::Settings::get_default()) {
        // When only the preset changes, the theme name and the dark flag already match, so neither
        // is written and just our own sheet is parsed again.
        if (settings->property_gtk_theme_name().get_value() != "Adwaita") settings->property_gtk_theme_name() = "Adwaita";
        if (settings->property_gtk_application_prefer_dark_theme().get_value() != dark)
            settings->property_gtk_application_prefer_dark_theme() = dark;
    }
    // Loading replaces all that the provider held, so no colour of the previous preset lingers.
    // The whole sheet is built anew each time, including the rules, which have not changed.
    provider_->load_from_data(themeStyleSheet(preferences_.preset(), dark, rules_));
}

}  // namespace quillhaven::ui
