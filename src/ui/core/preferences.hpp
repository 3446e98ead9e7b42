#pragma once
// The two appearance preferences: light/dark theme (kept under `theme`, default "light") and the
// colour preset (written under `quillhaven_theme`, but every start begins with "supabase").

#include <sigc++/signal.h>

#include <string>
#include <vector>

namespace quillhaven {

class KeyValueStore;

struct ColourPreset {
    const char* label;  // shown name
    const char* value;  // stored value
};

// In the order the account screen offers them.
const std::vector<ColourPreset>& colourPresets();

class Preferences {
public:
    // Reads the stored theme and resets the preset to "supabase" (and writes that back).
    explicit Preferences(KeyValueStore& store);

    const std::string& theme() const { return theme_; }  // "light" or "dark"
    void setTheme(const std::string& theme);               // anything but "dark" counts as "light"
    void toggleTheme() { setTheme(theme_ == "dark" ? "light" : "dark"); }

    const std::string& preset() const { return preset_; }
    void setPreset(const std::string& value);  // unknown values are ignored

    // Raised after either preference changed.
    sigc::signal<void()>& signalChanged() { return changed_; }

private:
    KeyValueStore& store_;
    std::string theme_;
    std::string preset_;
    sigc::signal<void()> changed_;
};

}  // namespace quillhaven
