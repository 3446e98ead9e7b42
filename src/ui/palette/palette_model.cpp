/*
 * Builds the list of things the palette can open or run and ranks it against what has been typed.
 * Screens come from the navigation tree and actions from a fixed table; addresses are fetched and
 * added later. Every change goes through setEntries or setQuery, and both end in refilter, which
 * scores the entries, keeps the best and emits the changed signal. The matches are pointers into
 * the entry list, so they hold only until the entries are next replaced.
 */
#include "ui/palette/palette_model.hpp"

#include <glib.h>

#include <algorithm>

#include "ui/core/failure.hpp"
#include "ui/core/i18n.hpp"
#include "ui/core/records.hpp"
#include "ui/core/router.hpp"
#include "ui/frame/nav.hpp"
#include "ui/mail/mail_text.hpp"
#include "ui/service/call.hpp"
#include "ui/service/inbound.hpp"

namespace quillhaven {

namespace {

// Lower case as the searches compare it, as characters.
std::u32string folded(std::string_view text) {
    // Positions in the result count characters rather than bytes, so gaps and word starts come out
    // right for accented text too. The fast GLib conversion does not validate, so the text must
    // already be UTF-8.
    const std::string lower = mail::foldForSearch(text);
    glong length = 0;
    gunichar* chars = g_utf8_to_ucs4_fast(lower.c_str(), -1, &length);
    std::u32string out(reinterpret_cast<const char32_t*>(chars), static_cast<std::size_t>(length));
    g_free(chars);
    return out;
}

// The first character starts a word, and so does one after a space, dot or hyphen. The second
// letter of a word does not.
bool wordStart(const std::u32string& text, std::size_t at) {
    return at == 0 || !g_unichar_isalnum(static_cast<gunichar>(text[at - 1]));
}

struct ActionText {
    const char* title;
    const char* action;
    const char* fallbackRoute;
};

}  // namespace

std::string PaletteEntry::kindText() const {
    switch (kind) {
        case Kind::Screen: return C_("command palette", "Screen");
        case Kind::Address: return C_("command palette", "Address");
        case Kind::Action: break;
    }
    // Placed after the switch so the function returns a value on every path.
    return C_("command palette", "Action");
}

// Walks the query's characters through the text from left to right, adding points as each is
// placed. For "se" on "Search inbox", s earns 1 + 8 and e earns 1 + 6, and the prefix adds 20,
// making 36. For "si", s earns 9 and i jumps to the second word for 1 + 8 less a gap of 6, making
// 12.
std::optional<int> fuzzyScore(std::string_view query, std::string_view text) {
    std::u32string wanted;
    for (char32_t c : folded(query))
        if (!g_unichar_isspace(static_cast<gunichar>(c))) wanted += c;
    if (wanted.empty()) return 0;
    const std::u32string hay = folded(text);
    int score = 0;
    std::size_t at = 0;
    std::size_t previous = std::u32string::npos;
    for (char32_t c : wanted) {
        // Prefer the next word start holding the character over an earlier mid-word one.
        std::size_t found = hay.find(c, at);
        // No match is nullopt rather than a low number, because wide gaps can push a real match
        // below zero.
        if (found == std::u32string::npos) return std::nullopt;
        // A character that directly continues the previous match stays where it is, so typing a
        // run of letters is not pulled away to a later word.
        if (previous == std::u32string::npos || found != previous + 1) {
            for (std::size_t start = found; start < hay.size(); ++start)
                if (hay[start] == c && wordStart(hay, start)) {
                    found = start;
                    break;
                }
        }
        score += 1;
        if (previous != std::u32string::npos && found == previous + 1) score += 6;
        if (wordStart(hay, found)) score += 8;
        // The gap penalty stops at 10, so a long title is not sunk by one distant word.
        if (previous != std::u32string::npos) score -= static_cast<int>(std::min<std::size_t>(found - previous - 1, 10));
        previous = found;
        at = found + 1;
    }
    if (hay.compare(0, wanted.size(), wanted) == 0) score += 20;
    return score;
}

std::vector<PaletteEntry> paletteScreensAndActions() {
    std::vector<PaletteEntry> out;
    for (const nav::NavGroup& group : nav::navigation()) {
        for (const nav::NavItem& item : group.items) {
            // An item with children adds only those children, each titled "parent · child"; the
            // parent gets no entry of its own.
            if (!item.isBranch()) {
                PaletteEntry entry;
                // The temporary string gives the lookup a terminated label and lives until the
                // statement ends, by which time the title has its own copy.
                entry.title = _(std::string(item.label).c_str());
                entry.english = std::string(item.label);
                entry.route = std::string(item.target);
                out.push_back(std::move(entry));
                continue;
            }
            const std::string parent = _(std::string(item.label).c_str());
            for (const nav::NavChild& child : item.children) {
                PaletteEntry entry;
                entry.title = parent + " · " + _(std::string(child.label).c_str());
                entry.english = std::string(item.label) + " · " + std::string(child.label);
                entry.route = std::string(child.target);
                out.push_back(std::move(entry));
            }
        }
    }
    static const ActionText kActions[] = {
        {N_("Compose email"), "win.compose", "/apps/mail?compose=1"},
        {N_("Search inbox"), "win.search", "/apps/mail"},
        {N_("Show unread only"), "win.unread-only", "/apps/mail"},
        {N_("Refresh notifications"), "win.refresh", ""},
        {N_("Toggle sidebar"), "win.toggle-sidebar", ""},
        {N_("Switch light and dark theme"), "win.theme", ""},
        {N_("Keyboard shortcuts"), "win.show-help-overlay", ""},
        {N_("Quit Quillhaven"), "app.quit", ""},
    };
    for (const ActionText& action : kActions) {
        PaletteEntry entry;
        entry.kind = PaletteEntry::Kind::Action;
        entry.title = _(action.title);
        entry.english = action.title;
        entry.action = action.action;
        entry.fallbackRoute = action.fallbackRoute;
        out.push_back(std::move(entry));
    }
    return out;
}

PaletteModel::PaletteModel(AppContext& context) : context_(context) {}

void PaletteModel::start() {
    setEntries(paletteScreensAndActions());
    // Without a stored token no request is made, and the palette holds screens and actions only.
    if (service::storedToken(context_.api)) scope_.spawn(loadAddresses());
}

// The addresses join the entries when they arrive; without them the palette still finds the rest.
Task<void> PaletteModel::loadAddresses() {
    Outcome<service::AddressBook> book = co_await attempt(service::addressBook(context_.api), "");
    if (!book) co_return;
    // Works on a copy because matches_ points into entries_, and growing that vector in place
    // could move its elements.
    std::vector<PaletteEntry> entries = entries_;
    for (const InboundAddress& address : book->addresses) {
        PaletteEntry entry;
        entry.kind = PaletteEntry::Kind::Address;
        entry.title = fullAddress(address, book->domains);
        if (!address.label.empty()) entry.title += " · " + address.label;
        // Equal titles let refilter skip the second scoring.
        entry.english = entry.title;
        entry.route = std::string(routes::kMail) + "?address_id=" + std::to_string(address.id);
        entries.push_back(std::move(entry));
    }
    setEntries(std::move(entries));
}

void PaletteModel::setEntries(std::vector<PaletteEntry> entries) {
    // This invalidates the pointers in matches_, so refilter has to follow at once.
    entries_ = std::move(entries);
    refilter();
}

void PaletteModel::setQuery(std::string query) {
    // An unchanged query emits no signal, so listeners are not redrawn for nothing.
    if (query == query_) return;
    query_ = std::move(query);
    refilter();
}

// An entry is kept if either title matches, and the higher score counts. An empty query scores
// every entry 0, so the stable sort leaves the original order and the first kMaxShown are shown.
void PaletteModel::refilter() {
    std::vector<std::pair<int, const PaletteEntry*>> scored;
    for (const PaletteEntry& entry : entries_) {
        std::optional<int> score = fuzzyScore(query_, entry.title);
        if (entry.english != entry.title)
            if (std::optional<int> english = fuzzyScore(query_, entry.english); english && (!score || *english > *score))
                score = english;
        if (score) scored.emplace_back(*score, &entry);
    }
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    matches_.clear();
    for (const auto& [score, entry] : scored) {
        if (matches_.size() == kMaxShown) break;
        matches_.push_back(entry);
    }
    changed_.emit();
}

}  // namespace quillhaven
