#pragma once
// The reply agent's settings of one receiving address. The struct has a user-provided
// constructor (GCC 12 coroutine temporaries, see records.hpp).

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace quillhaven {

struct AgentConfig {
    AgentConfig() {}
    std::string mode = "off";  // "off", "draft" or "auto"
    bool enabled = false;
    std::string persona;
    // Absent: the key is left out of a save. Present and null: sent back as null.
    struct DomainChoice {
        bool present = false;
        std::optional<std::int64_t> id;
    } reply_from_domain_id;
    std::string reply_from_address;

    static AgentConfig fromJson(const nlohmann::json& j);
    // The body of a save: the five fields as they stand.
    nlohmann::json toJson() const;
};

}  // namespace quillhaven
