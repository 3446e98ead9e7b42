#pragma once
// The per-user persistent store: a handful of string keys (the session tokens and the two
// appearance preferences) kept in one small file under $XDG_CONFIG_HOME/quillhaven, written
// atomically with mode 0600. Values are never logged.

#include <map>
#include <optional>
#include <stdexcept>
#include <string>

namespace quillhaven {

class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class KeyValueStore {
public:
    // Opens the store at `file`; an absent or unreadable file counts as empty.
    explicit KeyValueStore(std::string file);
    // The default location: $XDG_CONFIG_HOME/quillhaven/state.json.
    static std::string defaultPath();

    std::optional<std::string> get(const std::string& key) const;
    // Both throw StoreError when the file cannot be written; memory then stays as it was.
    void set(const std::string& key, const std::string& value);
    void remove(const std::string& key);

    const std::string& path() const { return file_; }

private:
    void save(const std::map<std::string, std::string>& values) const;

    std::string file_;
    std::map<std::string, std::string> values_;
};

}  // namespace quillhaven
