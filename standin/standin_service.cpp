/*
 * Connects the accounts, routes, webhooks and control state into one service over a shared
 * database. Requests enter through the router, while arriving mail comes in through an observer
 * that feeds webhooks and then SMS alerts.
 */
#include "standin_service.hpp"

namespace quillhaven::standin {

StandinService::StandinService(Database& db, const Options& options)
    : accounts_(db, options),
      context_{db, options, accounts_},
      // A bearer is a session's access token or one of the account's API keys.
      router_([this, &db](const std::string& token) {
          // A session token is tried first, and an API key only if that finds no user.
          if (auto user = accounts_.authenticate(token)) return user;
          return authenticateApiKey(db, token);
      }),
      webhooks_(db, options) {
    addAuthRoutes(router_, context_);
    addGoogleRoutes(router_, context_);
    addReceivingRoutes(router_, context_);
    addSendingRoutes(router_, context_);
    addDomainRoutes(router_, context_);
    addTempoRoutes(router_, context_);
    addAutomationRoutes(router_, context_);
    addBillingRoutes(router_, context_, site_);
    addAccountRoutes(router_, context_, site_, accountOutbox_);
    addAgentRoutes(router_);
    addDeveloperRoutes(router_, context_, developerSite_, webhooks_);
    // Captures this service, the database and the options by reference, so all three must outlive
    // the observer.
    setArrivalObserver([this, &db, &options](int64_t messageId, int64_t addressId) {
        webhooks_.messageArrived(messageId, addressId);
        sendSmsAlerts(db, options, messageId, addressId);
    });
    router_.add("GET", "/api/health", Access::Public, [](Request&) { return success(Json{{"status", "ok"}}); });
    addControlRoutes(router_, controls_, db, accounts_, options);
}

// Cleared before the members go, since the observer uses webhooks_.
StandinService::~StandinService() { setArrivalObserver({}); }

}  // namespace quillhaven::standin
