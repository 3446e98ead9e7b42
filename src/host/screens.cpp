/*
 * Builds the view that belongs to the router's current route. The route's info selects a case, and
 * each call constructs a new widget that the caller owns; nothing is cached here. The signature
 * fits the ScreenFactory that MainWindow calls when the route changes.
 */
#include "host/screens.hpp"

#include "ui/account/account_view.hpp"
#include "ui/account/billing_view.hpp"
#include "ui/agent/agent_view.hpp"
#include "ui/agent/desktop_speech.hpp"
#include "ui/auth/callback_view.hpp"
#include "ui/automations/automations_view.hpp"
#include "ui/auth/entry_view.hpp"
#include "ui/auth/login_view.hpp"
#include "ui/auth/register_view.hpp"
#include "ui/auth/verify_email_view.hpp"
#include "ui/common/placeholder_view.hpp"
#include "ui/developers/developers_view.hpp"
#include "ui/domains/domain_guide_view.hpp"
#include "ui/domains/domains_view.hpp"
#include "ui/domains/mailboxes_view.hpp"
#include "ui/domains/senders_view.hpp"
#include "ui/dashboard/dashboard_view.hpp"
#include "ui/mail/bulk_send_view.hpp"
#include "ui/mail/inbox_view.hpp"
#include "ui/mail/sent_view.hpp"
#include "ui/mail/templates_view.hpp"
#include "ui/misc/missing_page_view.hpp"
#include "ui/tempo_mail/tempo_mail_view.hpp"
#include "ui/core/router.hpp"

namespace quillhaven::host {

// The route is read from the router, not passed in, so the router must already have moved to the
// new route. MainWindow calls its factory before it removes the old screen, so both views exist
// for a moment and a view cannot count on its predecessor being gone. The widget comes back
// without the workspace frame; MainWindow decides on that and adds it.
std::unique_ptr<Gtk::Widget> makeScreen(AppContext& context) {
    const Route& route = context.router.current();
    const RouteInfo& info = route.info();
    switch (info.screen) {
        case Screen::Entry:
            return std::make_unique<ui::EntryView>(context);
        case Screen::Login:
            return std::make_unique<ui::LoginView>(context);
        case Screen::Register:
            return std::make_unique<ui::RegisterView>(context);
        case Screen::VerifyEmail:
            return std::make_unique<ui::VerifyEmailView>(context);
        case Screen::AuthCallback:
            return std::make_unique<ui::CallbackView>(context);
        case Screen::Mail:
            return std::make_unique<ui::InboxView>(context);
        case Screen::Sent:
            return std::make_unique<ui::SentView>(context);
        case Screen::BulkSend:
            return std::make_unique<ui::BulkSendView>(context);
        case Screen::Templates:
            return std::make_unique<ui::TemplatesView>(context);
        case Screen::Mailboxes:
            return std::make_unique<ui::MailboxesView>(context);
        case Screen::Domains:
            return std::make_unique<ui::DomainsView>(context);
        case Screen::DomainsHelp:
            return std::make_unique<ui::DomainGuideView>(context);
        case Screen::Senders:
            return std::make_unique<ui::SendersView>(context);
        case Screen::Dashboard:
            return std::make_unique<ui::DashboardView>(context);
        case Screen::Billing:
            return std::make_unique<ui::BillingView>(context);
        case Screen::Account:
            return std::make_unique<ui::AccountView>(context);
        case Screen::TempoMail:
            return std::make_unique<ui::TempoMailView>(context);
        case Screen::Automations:
            return std::make_unique<ui::AutomationsView>(context);
        case Screen::Developers:
            return std::make_unique<ui::DevelopersView>(context);
        case Screen::Agent:
            // Unlike the other views, this one is not given the context but a setup made for the
            // desktop.
            return std::make_unique<ui::AgentView>(desktopAgentSetup());
        case Screen::NotFound:
            // Unknown pages and the error page share one view class; the Kind argument tells them
            // apart.
            return std::make_unique<ui::MissingPageView>(context, ui::MissingPageView::Kind::NotFound);
        case Screen::ErrorPage:
            return std::make_unique<ui::MissingPageView>(context, ui::MissingPageView::Kind::Error);
        // Takes every Screen value without a case above, showing a placeholder with the route's
        // name and framed flag. Because a default exists, compilers' usual switch warning stays
        // silent when Screen gains a value, so a new screen needs its case added by hand.
        default:
            return std::make_unique<ui::PlaceholderView>(context, std::string(info.name), info.framed);
    }
}

}  // namespace quillhaven::host
