/*
 * Reads the reply agent's settings and writes them back for a save. The domain choice keeps three
 * states through the round trip: key missing, key without a usable id, and key with an id.
 */
#include "ui/core/agent_records.hpp"

#include "ui/core/json_read.hpp"

namespace quillhaven {

AgentConfig AgentConfig::fromJson(const nlohmann::json& j) {
    AgentConfig c;
    c.mode = json::str(j, "mode", "off");
    // Any unknown mode falls back to "off", so an unfamiliar value cannot switch replies on.
    if (c.mode != "draft" && c.mode != "auto") c.mode = "off";
    c.enabled = json::boolean(j, "enabled");
    c.persona = json::str(j, "persona");
    if (j.is_object() && j.contains("reply_from_domain_id")) {
        c.reply_from_domain_id.present = true;
        const long long id = json::integer(j, "reply_from_domain_id", 0);
        // An id of 7 is saved as 7; 0 or a negative id leaves the choice present but empty, saved
        // as null.
        if (id > 0) c.reply_from_domain_id.id = id;
    }
    c.reply_from_address = json::str(j, "reply_from_address");
    return c;
}

nlohmann::json AgentConfig::toJson() const {
    nlohmann::json out = nlohmann::json::object();
    out["mode"] = mode;
    out["enabled"] = enabled;
    out["persona"] = persona;
    if (reply_from_domain_id.present) {
        if (reply_from_domain_id.id)
            out["reply_from_domain_id"] = *reply_from_domain_id.id;
        else
            out["reply_from_domain_id"] = nullptr;
    }
    out["reply_from_address"] = reply_from_address;
    return out;
}

}  // namespace quillhaven
