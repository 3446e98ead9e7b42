#pragma once
// Hosted workspaces (one per connected domain) and their mailboxes. Readers are tolerant like
// every record; each struct has a user-provided constructor (GCC 12 coroutine temporaries).

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace quillhaven {

// A list element of GET /api/workspaces/.
struct Workspace {
    Workspace() {}
    std::int64_t id = 0;
    std::string domain;  // may be empty
    std::string name;
    bool is_primary = false;

    // How selectors name it: its domain, else its name.
    std::string shownName() const { return domain.empty() ? name : domain; }

    static Workspace fromJson(const nlohmann::json& j);
};

// A list element of GET /api/workspaces/<id>/mailboxes.
struct WorkspaceMailbox {
    WorkspaceMailbox() {}
    std::string id;  // opaque; keys the password state
    std::int64_t workspace_id = 0;
    std::string local_part;
    std::string domain;

    std::string address() const { return local_part + "@" + domain; }

    static WorkspaceMailbox fromJson(const nlohmann::json& j);
};

}  // namespace quillhaven
