/*
 * Holds the theme and colour preset in memory and mirrors them to a key-value store. The
 * constructor reads the theme but sets the preset afresh. An accepted change updates the member,
 * writes it through remember() and then raises the signal, so listeners already see the new value.
 */
#include "ui/core/preferences.hpp"

#include <glib.h>

#include <algorithm>

#include "ui/core/kv_store.hpp"

namespace quillhaven {

namespace {
constexpr const char* kThemeKey = "theme";
constexpr const char* kPresetKey = "quillhaven_theme";
// Must be one of the values in colourPresets(), since the constructor takes it without the check
// in setPreset().
constexpr const char* kStartPreset = "supabase";

// Preferences are a convenience: a store that cannot be written must not stop the window.
void remember(KeyValueStore& store, const char* key, const std::string& value) {
    try {
        store.set(key, value);
    } catch (const StoreError& e) {
        g_warning("could not keep the %s preference: %s", key, e.what());
    }
}
}  // namespace

const std::vector<ColourPreset>& colourPresets() {
    static const std::vector<ColourPreset> presets = {
        {"Discord", "discord"}, {"Supabase", "supabase"}, {"Vercel", "vercel"},
        {"Mono", "mono"},       {"Notebook", "notebook"}, {"Astro Vista", "astro-vista"},
    };
    return presets;
}

Preferences::Preferences(KeyValueStore& store)
    : store_(store), theme_(store.get(kThemeKey).value_or("light") == "dark" ? "dark" : "light"), preset_(kStartPreset) {
    remember(store_, kPresetKey, preset_);
}

void Preferences::setTheme(const std::string& theme) {
    theme_ = theme == "dark" ? "dark" : "light";
    remember(store_, kThemeKey, theme_);
    // Raised even when the theme stays the same or remember() caught a StoreError.
    changed_.emit();
}

void Preferences::setPreset(const std::string& value) {
    const auto& all = colourPresets();
    if (std::none_of(all.begin(), all.end(), [&](const ColourPreset& p) { return value == p.value; })) return;
    preset_ = value;
    remember(store_, kPresetKey, preset_);
    changed_.emit();
}

}  // namespace quillhaven
