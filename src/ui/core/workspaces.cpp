/*
 * Fills workspace and mailbox records from JSON; a mailbox id goes through idText, which turns
 * numbers and strings alike into text.
 */
#include "ui/core/workspaces.hpp"

#include "ui/core/json_read.hpp"

namespace quillhaven {

namespace {

// An id given as a number or as text.
std::string idText(const nlohmann::json& j, const char* key) {
    const nlohmann::json* v = json::field(j, key);
    if (!v) return {};
    // An integer 42 and a string "42" both end as "42". A missing key, a fraction or a boolean
    // gives the empty string instead of an error.
    if (v->is_number_integer()) return std::to_string(v->get<long long>());
    if (v->is_string()) return v->get<std::string>();
    return {};
}

}  // namespace

Workspace Workspace::fromJson(const nlohmann::json& j) {
    Workspace w;
    w.id = json::integer(j, "id");
    w.domain = json::shown(j, "domain");
    w.name = json::shown(j, "name");
    w.is_primary = json::boolean(j, "is_primary");
    return w;
}

WorkspaceMailbox WorkspaceMailbox::fromJson(const nlohmann::json& j) {
    WorkspaceMailbox m;
    m.id = idText(j, "id");
    m.workspace_id = json::integer(j, "workspace_id");
    m.local_part = json::shown(j, "local_part");
    m.domain = json::shown(j, "domain");
    return m;
}

}  // namespace quillhaven
