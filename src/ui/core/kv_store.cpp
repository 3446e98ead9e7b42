/*
 * Keeps a map of strings in memory and mirrors it to a JSON object on disk. The constructor reads
 * the file once and get() answers from memory alone. set() and remove() build a changed copy, save
 * it, and adopt it only after the write succeeded, so memory does not run ahead of the file.
 */
#include "ui/core/kv_store.hpp"

#include <glib.h>
#include <glib/gstdio.h>

#include <nlohmann/json.hpp>

namespace quillhaven {

KeyValueStore::KeyValueStore(std::string file) : file_(std::move(file)) {
    gchar* contents = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(file_.c_str(), &contents, &length, nullptr)) return;
    const std::string text(contents, length);
    g_free(contents);
    // With exceptions switched off, bad JSON gives a discarded value, which is not an object and
    // so leaves the store empty.
    const auto doc = nlohmann::json::parse(text, nullptr, false);
    if (!doc.is_object()) return;
    // Entries that are not strings are left out, and since save() writes the whole map, the next
    // change drops them from the file.
    for (const auto& [key, value] : doc.items())
        if (value.is_string()) values_[key] = value.get<std::string>();
}

std::string KeyValueStore::defaultPath() {
    gchar* p = g_build_filename(g_get_user_config_dir(), "quillhaven", "state.json", nullptr);
    std::string out(p);
    g_free(p);
    return out;
}

std::optional<std::string> KeyValueStore::get(const std::string& key) const {
    if (auto it = values_.find(key); it != values_.end()) return it->second;
    return std::nullopt;
}

void KeyValueStore::set(const std::string& key, const std::string& value) {
    auto next = values_;
    next[key] = value;
    save(next);
    values_ = std::move(next);
}

void KeyValueStore::remove(const std::string& key) {
    // Removing an absent key touches no file and so cannot throw StoreError.
    if (!values_.contains(key)) return;
    auto next = values_;
    next.erase(key);
    save(next);
    values_ = std::move(next);
}

void KeyValueStore::save(const std::map<std::string, std::string>& values) const {
    gchar* dir = g_path_get_dirname(file_.c_str());
    // Mode 0700 applies to folders created here; one that already exists keeps its mode and counts
    // as success.
    const int made = g_mkdir_with_parents(dir, 0700);
    g_free(dir);
    if (made != 0) throw StoreError("could not create the settings folder");
    const std::string text = nlohmann::json(values).dump();
    GError* error = nullptr;
    // Temporary file, fsync, rename: a crash never leaves a half-written store behind.
    const gboolean ok = g_file_set_contents_full(
        file_.c_str(), text.data(), static_cast<gssize>(text.size()),
        static_cast<GFileSetContentsFlags>(G_FILE_SET_CONTENTS_CONSISTENT | G_FILE_SET_CONTENTS_DURABLE), 0600,
        &error);
    if (!ok) {
        // The reason is copied before the GError is freed, and both happen before the throw, which
        // would skip any later cleanup.
        std::string why = error ? error->message : "unknown error";
        g_clear_error(&error);
        throw StoreError("could not write " + file_ + ": " + why);
    }
}

}  // namespace quillhaven
