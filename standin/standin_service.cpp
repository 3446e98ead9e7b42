#include "standin_service.hpp"

namespace quillhaven::standin {

StandinService::StandinService(Database& db, const Options& options)
    : accounts_(db, options), context_{db, options, accounts_}, router_([this](const std::string& token) {
          return accounts_.authenticate(token);
      }) {
    addAuthRoutes(router_, context_);
    addReceivingRoutes(router_, context_);
    addSendingRoutes(router_, context_);
    addDomainRoutes(router_, context_);
    addBillingRoutes(router_, context_, site_);
    addAccountRoutes(router_, context_, site_, accountOutbox_);
    addAgentRoutes(router_);
    router_.add("GET", "/api/health", Access::Public, [](Request&) { return success(Json{{"status", "ok"}}); });
    addControlRoutes(router_, controls_, db, accounts_, options);
}

}  // namespace quillhaven::standin
