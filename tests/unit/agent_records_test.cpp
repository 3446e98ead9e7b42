#include "ui/core/agent_records.hpp"

#include <gtest/gtest.h>

using namespace quillhaven;
using nlohmann::json;

namespace {

TEST(AgentRecords, TheSendingDomainTravelsBackAsItCameUnlessChanged) {
    const struct {
        const char* received;
        json sent;  // reply_from_domain_id of the save, or discarded when the key is left out
    } cases[] = {
        {R"({"mode": "draft", "reply_from_domain_id": 7})", 7},
        {R"({"mode": "draft", "reply_from_domain_id": null})", nullptr},
        {R"({"mode": "draft"})", json(json::value_t::discarded)},
    };
    for (const auto& c : cases) {
        const json body = AgentConfig::fromJson(json::parse(c.received)).toJson();
        if (c.sent.is_discarded())
            EXPECT_FALSE(body.contains("reply_from_domain_id")) << c.received;
        else
            EXPECT_EQ(body["reply_from_domain_id"], c.sent) << c.received;
        EXPECT_EQ(body["mode"], "draft");
        EXPECT_EQ(body["persona"], "");
    }
    // An unknown mode reads as off; absent fields take their defaults.
    const AgentConfig odd = AgentConfig::fromJson(json::parse(R"({"mode": "sometimes", "enabled": "yes"})"));
    EXPECT_EQ(odd.mode, "off");
    EXPECT_FALSE(odd.enabled);
}

}  // namespace
