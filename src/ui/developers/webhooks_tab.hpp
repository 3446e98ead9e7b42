#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>

#include <memory>
#include <string>
#include <vector>

#include "ui/developers/address_picker.hpp"
#include "ui/developers/developers_model.hpp"

namespace quillhaven::ui {

// The Webhooks tab: the endpoint form for the chosen receiving address, the endpoints with their
// deliveries (each with its signature and the "Verify signature" check), and re-triggering for a
// recent message.
class WebhooksTab : public Gtk::Box {
public:
    explicit WebhooksTab(DevelopersModel& model);
    void render();

private:
    Gtk::Widget* webhookBlock(const Webhook& hook);
    Gtk::Widget* deliveryBlock(const WebhookDelivery& delivery);
    void renderVerify();

    DevelopersModel& model_;
    AddressPicker picker_;
    Gtk::Entry url_;
    Gtk::Entry secret_;
    Gtk::Button* add_ = nullptr;
    Gtk::Box hooks_;
    Gtk::Label empty_;
    std::string shownHooks_;
    Gtk::Box recent_;
    std::string shownRecent_;
    std::vector<Gtk::Button*> actions_;   // disabled while busy
    std::vector<Gtk::Button*> triggers_;  // disabled while busy or without webhooks
    Gtk::Entry* verifySecret_ = nullptr;
    Gtk::Label* verifyOutcome_ = nullptr;
};

}  // namespace quillhaven::ui
