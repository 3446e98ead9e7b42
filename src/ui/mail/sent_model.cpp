#include "ui/mail/sent_model.hpp"

#include <algorithm>
#include <chrono>

#include "ui/core/failure.hpp"
#include "ui/core/i18n.hpp"
#include "ui/core/router.hpp"
#include "ui/mail/mail_text.hpp"
#include "ui/service/call.hpp"
#include "ui/service/sending.hpp"

namespace quillhaven {

SentModel::SentModel(AppContext& context) : context_(context) {}

bool SentModel::signedIn() const { return service::storedToken(context_.api).has_value(); }

void SentModel::start() { loadPage(1); }

void SentModel::previousPage() { loadPage(page_ - 1); }

void SentModel::nextPage() { loadPage(page_ + 1); }

void SentModel::loadPage(long long page) {
    if (!signedIn()) {
        scope_.spawn(goToSignIn());
        return;
    }
    error_.clear();
    changed();
    // A later page choice supersedes this one, so an older answer never lands on a newer choice.
    pageLoads_.start(runLoad(page));
}

Task<void> SentModel::goToSignIn() {
    // Never from inside the screen's construction: once it is in place.
    co_await sleepFor(std::chrono::milliseconds(0));
    context_.router.replace(routes::kLogin);
}

Task<void> SentModel::runLoad(long long page) {
    Outcome<service::OutboundPage> got =
        co_await attempt(service::outboundEmails(context_.api, page, kPerPage), _(kLoadFailedText));
    if (got) {
        emails_ = std::move(got->emails);
        page_ = got->pagination.page;
        totalPages_ = std::max(1LL, got->pagination.total_pages);
    } else {
        error_ = got.error;  // the entries and the counter shown before stay
    }
    changed();
}

std::string SentModel::pageText() const {
    return fill(_("Page %1 of %2"), {std::to_string(page_), std::to_string(totalPages_)});
}

void SentModel::showDetails(std::int64_t id) {
    if (!signedIn()) return;
    fetching_ = true;
    changed();
    detailLoads_.start(runDetails(id));
}

Task<void> SentModel::runDetails(std::int64_t id) {
    Outcome<DeliveryDetails> got = co_await attempt(service::deliveryDetails(context_.api, id), _(kDetailsFailedText));
    if (got)
        details_ = std::move(*got);
    else
        error_ = got.error;  // details already shown stay
    fetching_ = false;
    changed();
}

void SentModel::closeDetails() {
    details_.reset();
    changed();
}

void SentModel::openInbox() { context_.router.navigate(routes::kMail); }

std::string SentModel::toLine(const OutboundEmail& email) {
    std::string addresses;
    if (email.to_addresses) {
        bool first = true;
        for (const auto& address : *email.to_addresses) {
            if (!first) addresses += ", ";
            addresses += address;
            first = false;
        }
    }
    // TRANSLATORS: a sent message's recipients: %1 is their addresses, joined by commas.
    return fill(_("To %1"), {addresses});
}

std::string SentModel::timeAndSender(const OutboundEmail& email) {
    // TRANSLATORS: %1 is the date and time a message was sent, %2 the address it was sent from.
    return fill(_("%1 · From %2"), {mail::localDateTime(email.created_at), email.from_address});
}

std::string SentModel::badgeText(const OutboundEmail& email) {
    // TRANSLATORS: the state of one sent message.
    return email.accepted() ? C_("sent message state", "Accepted") : C_("sent message state", "Failed");
}

std::string SentModel::detailsTitle(const OutboundEmail& email) {
    // TRANSLATORS: %1 is the subject of a sent message.
    return fill(_("Delivery details · %1"), {email.displaySubject()});
}

std::string SentModel::detailsFromLine(const OutboundEmail& email) {
    // TRANSLATORS: %1 is the address a message was sent from, %2 the date and time it was sent.
    return fill(_("From %1 · %2"), {email.from_address, mail::localDateTime(email.created_at)});
}

std::optional<std::string> SentModel::deliveryErrorLine(const OutboundEmail& email) {
    if (email.error_code.empty()) return std::nullopt;
    // TRANSLATORS: %1 is the code the service gives for the failure.
    return fill(_("Delivery error: %1"), {email.error_code});
}

std::string SentModel::outcomeText(const DeliveryRecipient& recipient) {
    if (recipient.accepted()) return _("Accepted by mail server");
    return recipient.provider_code.empty() ? std::string(_("Delivery failed")) : recipient.provider_code;
}

}  // namespace quillhaven
