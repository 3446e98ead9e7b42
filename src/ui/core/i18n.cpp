#include "ui/core/i18n.hpp"

#include <glib.h>

#include <clocale>
#include <cstdlib>
#include <cstring>

#include "quillhaven/settings.hpp"
#include "ui/core/kv_store.hpp"

namespace quillhaven {

namespace {

// The catalogue beside the build when this program runs from the build tree, else the installed one.
std::string catalogueDir() {
    gchar* exe = g_file_read_link("/proc/self/exe", nullptr);
    std::string path = exe ? exe : "";
    g_free(exe);
    const std::string build = settings::kBuildDir;
    if (!build.empty() && path.rfind(build + "/", 0) == 0) return build + "/locale";
    return settings::kLocaleDir;
}

}  // namespace

std::string fill(std::string_view text, std::initializer_list<std::string_view> values) {
    std::string out;
    out.reserve(text.size() + 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
            const std::size_t index = static_cast<std::size_t>(text[i + 1] - '1');
            if (index < values.size()) {
                out += *(values.begin() + index);
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

void bindCatalogue() {
    bindtextdomain(GETTEXT_PACKAGE, catalogueDir().c_str());
    bind_textdomain_codeset(GETTEXT_PACKAGE, "UTF-8");
}

std::string storedLanguage(const KeyValueStore& store) {
    const auto value = store.get(kLanguagePreference);
    if (value && (*value == "en" || *value == "sw")) return *value;
    return "";
}

void setUpTranslations(const KeyValueStore& store) {
    const std::string chosen = storedLanguage(store);
    if (!chosen.empty()) {
        // LANGUAGE outranks LANG and LC_* for messages only; dates and numbers follow activeLanguage().
        g_setenv("LANGUAGE", chosen.c_str(), TRUE);
        // gettext ignores LANGUAGE under the plain C locale, so messages then use C.UTF-8.
        const char* messages = std::setlocale(LC_MESSAGES, "");
        if (chosen == "sw" && (!messages || std::strcmp(messages, "C") == 0 || std::strcmp(messages, "POSIX") == 0))
            g_setenv("LC_MESSAGES", "C.UTF-8", TRUE);
        // English chosen under a Swahili locale: month and day names in English too.
        const char* time = std::setlocale(LC_TIME, "");
        if (chosen == "en" && time && std::strncmp(time, "sw", 2) == 0) g_setenv("LC_TIME", "C.UTF-8", TRUE);
    }
    bindCatalogue();
}

std::string activeLanguage() {
    // The catalogue says which language it is; without one, texts are English.
    return std::strcmp(C_("language code of this translation", "en"), "sw") == 0 ? "sw" : "en";
}

}  // namespace quillhaven
