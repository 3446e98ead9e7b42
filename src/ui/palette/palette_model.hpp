#pragma once
// The command palette's entries and how typing finds them: every workspace screen, every
// receiving address (opens its Inbox) and every window command, matched by a few letters in
// order against the shown title and its English source, so both languages find the same entry.

#include <sigc++/signal.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/core/app_context.hpp"
#include "ui/core/task.hpp"

namespace quillhaven {

struct PaletteEntry {
    enum class Kind { Screen, Address, Action };
    Kind kind = Kind::Screen;
    std::string title;    // in the interface language
    std::string english;  // the same title in English (also matched)
    std::string route;    // a screen or address: where it goes
    std::string action;   // an action: the "win." or "app." command it runs
    // When the action is not offered where the user is (e.g. Compose outside the Inbox), the
    // palette goes here instead, which offers it.
    std::string fallbackRoute;

    std::string kindText() const;  // "Screen", "Address", "Action", translated
};

// How well `query` matches `text`: its characters appear in `text` in order, ignoring case and
// spaces in the query; consecutive characters and word starts score higher. Empty query: 0.
std::optional<int> fuzzyScore(std::string_view query, std::string_view text);

class PaletteModel {
public:
    static constexpr std::size_t kMaxShown = 12;

    explicit PaletteModel(AppContext& context);
    PaletteModel(const PaletteModel&) = delete;
    PaletteModel& operator=(const PaletteModel&) = delete;

    // The screens and actions at once; the addresses when signed in, once they arrive.
    void start();
    // For tests and the addresses answer: replaces the entries.
    void setEntries(std::vector<PaletteEntry> entries);

    void setQuery(std::string query);
    const std::string& query() const { return query_; }
    // The best matches first (ties keep the entries' order), at most kMaxShown.
    const std::vector<const PaletteEntry*>& matches() const { return matches_; }
    const std::vector<PaletteEntry>& entries() const { return entries_; }

    sigc::signal<void()>& signalChanged() { return changed_; }

private:
    Task<void> loadAddresses();
    void refilter();

    AppContext& context_;
    std::vector<PaletteEntry> entries_;
    std::string query_;
    std::vector<const PaletteEntry*> matches_;
    sigc::signal<void()> changed_;
    TaskScope scope_;
};

// The screens and the actions (without addresses), in the order shown for an empty query.
std::vector<PaletteEntry> paletteScreensAndActions();

}  // namespace quillhaven
