/*
 * Fills a migrated database with one demo account and the data around it, in a single transaction.
 * The order follows the foreign keys: the user comes first, then domains, the addresses on them,
 * and the messages stored under those addresses. The insert helpers return the new row ids, which
 * are passed on to the steps that need them. Times are offsets from one reading of the clock, so
 * the data looks recent whenever it is seeded. File contents are generated in code and come out
 * the same on every run.
 */
#include "seed.hpp"

#include "crypto.hpp"
#include "service.hpp"

#include <array>
#include <string>
#include <vector>

namespace quillhaven::standin {

namespace {

// Units in seconds, to match nowSeconds() and the timestamps built from it. They are 64-bit, so
// the products with day counts below are too.
constexpr int64_t kMinute = 60;
constexpr int64_t kHour = 3600;
constexpr int64_t kDay = 86400;

// Copies the text byte for byte, without a terminating zero, so the attachment is exactly as long
// as the string.
std::vector<unsigned char> bytesOf(const std::string& text) {
    return std::vector<unsigned char>(text.begin(), text.end());
}

// A small, well-formed one-page PDF.
std::vector<unsigned char> purchaseOrderPdf() {
    return bytesOf(
        "%PDF-1.4\n"
        "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R >> >> >> endobj\n"
        "4 0 obj << /Length 98 >> stream\n"
        "BT /F1 18 Tf 72 770 Td (Purchase Order PO-2291) Tj 0 -28 Td "
        "(Arabica AA, 60 kg, TZS 1,980,000) Tj ET\n"
        "endstream endobj\n"
        "5 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> endobj\n"
        "trailer << /Root 1 0 R >>\n%%EOF\n");
}

// Several megabytes of print artwork: a PDF header and deterministic filler.
std::vector<unsigned char> brochureArtwork() {
    // 3.5 MiB, that is 3,670,016 bytes, counting the header and the end marker.
    constexpr size_t kSize = 3 * 1024 * 1024 + 512 * 1024;
    std::vector<unsigned char> data = bytesOf("%PDF-1.5\n% Kilima Coffee brochure, print file\n");
    // Reserved once, so that the pushes below don't reallocate and copy megabytes as the vector
    // grows.
    data.reserve(kSize);
    uint32_t state = 0x4B494C49;  // "KILI"
    // Stops 6 bytes short of the target, the length of the end marker "%%EOF\n", so the finished
    // file has exactly kSize bytes.
    while (data.size() < kSize - 6) {
        // A linear congruential generator: unsigned 32-bit arithmetic wraps by definition, and the
        // fixed start value makes the bytes repeatable.
        state = state * 1664525u + 1013904223u;
        // Takes the top byte, because the low bits of such a generator repeat after short cycles.
        data.push_back(static_cast<unsigned char>(state >> 24));
    }
    for (char c : std::string("%%EOF\n")) data.push_back(static_cast<unsigned char>(c));
    return data;
}

// Placeholder bytes for an image attachment: 11 leading bytes, 18,000 of filler and 2 closing
// bytes, 18,013 in all. The picture data is a pattern, so don't expect a viewer to draw a photo
// from it.
std::vector<unsigned char> damagedBagPhoto() {
    std::vector<unsigned char> data = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00};
    // The remainder keeps filler values between 0 and 250: 11 for i = 0, 48 for i = 1, 19 for i =
    // 7. So 0xFF, which opens the closing pair, does not occur in the filler.
    for (int i = 0; i < 18000; ++i) data.push_back(static_cast<unsigned char>((i * 37 + 11) % 251));
    data.push_back(0xFF);
    data.push_back(0xD9);
    return data;
}

// A verifiedAt of nullopt stands for a domain whose ownership is still to be confirmed. The mail
// server name and its priority are the same for the domains seeded here, so they are fixed in the
// SQL.
int64_t insertInboundDomain(Database& db, int64_t userId, const std::string& domain,
                            const std::string& token, std::optional<int64_t> verifiedAt,
                            const std::string& aValue, int64_t createdAt) {
    // ?2 is used three times: as the domain, as the MX host, and after 'mail.' as the A host. For
    // kilimacoffee.co.tz the last is mail.kilimacoffee.co.tz. The numbered placeholders follow the
    // order of bindAll, so a new argument has to be added in both places.
    db.prepare("INSERT INTO inbound_domains (user_id, domain, verification_token, verified_at, "
               "mx_host, mx_value, mx_priority, a_host, a_value, created_at) "
               "VALUES (?1, ?2, ?3, ?4, ?2, 'mx1.quillhaven.co.tz', 10, 'mail.' || ?2, ?5, ?6)")
        .bindAll(userId, domain, token, verifiedAt, aValue, createdAt)
        .run();
    // Read straight after the insert, because the next insert on this connection replaces the
    // value.
    return db.lastInsertId();
}

// A domainId of nullopt makes an address that belongs to the user but to none of the user's own
// domains; the column allows NULL for this.
int64_t insertAddress(Database& db, int64_t userId, std::optional<int64_t> domainId,
                      const std::string& localPart, const std::string& label, int64_t createdAt) {
    db.prepare("INSERT INTO inbound_addresses (user_id, domain_id, local_part, label, created_at) "
               "VALUES (?1, ?2, ?3, ?4, ?5)")
        .bindAll(userId, domainId, localPart, label, createdAt)
        .run();
    return db.lastInsertId();
}

// Derives the DNS record names from the domain and fills in fixed demo values. The status is
// stored as given and no lookup takes place, so "verified" here is just a label.
int64_t insertSendingDomain(Database& db, int64_t userId, const std::string& domain,
                            const std::string& status, int64_t createdAt) {
    // ?2 supplies the domain and, with a prefix, the DKIM, DMARC and CNAME hosts. The SPF record
    // sits on the domain itself, so its host is ?2 unchanged.
    db.prepare("INSERT INTO sending_domains (user_id, domain, status, dkim_host, dkim_value, spf_host, "
               "spf_value, dmarc_host, dmarc_value, cname_host, cname_value, created_at) VALUES "
               "(?1, ?2, ?3, 'qh1._domainkey.' || ?2, "
               "'v=DKIM1; k=rsa; p=MIGfMA0GCSqGSIb3DQEBAQUAA4GNADCBiQKBgQC3kilimaDemoKeyQuillhavenStandIn', "
               "?2, 'v=spf1 include:spf.quillhaven.co.tz ~all', '_dmarc.' || ?2, "
               "'v=DMARC1; p=quarantine; rua=mailto:dmarc@quillhaven.co.tz', 'bounce.' || ?2, "
               "'bounce.quillhaven.co.tz', ?4)")
        .bindAll(userId, domain, status, createdAt)
        .run();
    return db.lastInsertId();
}

// A hosted workspace per connected domain, with a mailbox for each address on it, and one
// mailbox whose receiving address is still to be set up.
void seedWorkspaces(Database& db, int64_t userId, int64_t now) {
    const std::pair<const char*, std::vector<const char*>> workspaces[] = {
        {"kilimacoffee.co.tz", {"sales", "support", "orders", "billing", "hello"}},
        {"safarilogistics.co.tz", {"info"}},
    };
    // True for the first workspace alone, so the order of the array above decides which one is
    // primary.
    bool primary = true;
    for (const auto& [domain, mailboxes] : workspaces) {
        db.prepare("INSERT INTO workspaces (user_id, domain, name, is_primary, created_at) VALUES (?1, ?2, ?2, ?3, ?4)")
            .bindAll(userId, domain, primary, now - 50 * kDay)
            .run();
        primary = false;
        // Taken before the mailbox inserts, which would change lastInsertId().
        const int64_t workspace = db.lastInsertId();
        for (const char* local : mailboxes)
            db.prepare("INSERT INTO workspace_mailboxes (workspace_id, local_part, created_at) VALUES (?1, ?2, ?3)")
                .bindAll(workspace, local, now - 44 * kDay)
                .run();
    }
}

// Stores the demo messages in three groups: a table of mails without attachments, four single
// mails with attachments, and a generated run of orders. The five ids are receiving addresses that
// must already exist. Mind their order in the call, as they share one type and the compiler can't
// notice a swap.
void seedMail(Database& db, const Options& options, int64_t now, int64_t sales, int64_t support,
              int64_t orders, int64_t logistics, int64_t personal) {
    struct Seeded {
        int64_t address;
        const char* from;
        const char* subject;
        // text and html may each be null, which means that the mail has no such body.
        const char* text;
        const char* html;
        // Seconds before now, so a larger age is an older message.
        int64_t age;
        bool read;
    };
    // The rows cover the cases a mail view has to handle: plain text alone, HTML alone, both
    // together, markup with style and script elements, character entities, and text beyond ASCII.
    // Keep one of each when changing them.
    const Seeded messages[] = {
        {sales, "juma.mushi@arushahotels.co.tz", "Quotation request: 40 kg Arabica AA for March",
         "Dear Amina,\n\nWe would like a quotation for 40 kg of roasted Arabica AA (medium roast, whole bean) "
         "for delivery to our Arusha property in the first week of March.\n\nPlease include transport to "
         "Arusha and your payment terms.\n\nBest regards,\nJuma Mushi\nPurchasing, Arusha Hotels Ltd",
         nullptr, 25 * kMinute, false},
        {sales, "neema@dukalamaua.co.tz", "Oda ya kahawa – wiki ijayo",
         "Habari Amina,\n\nNaomba kuagiza paketi 24 za kahawa ya Kilima (gramu 500) kwa ajili ya duka letu "
         "la Moshi. Tutalipa kwa M-Pesa baada ya kupokea mzigo.\n\nAsante sana,\nNeema",
         nullptr, 3 * kHour, false},
        {sales, "", "Undelivered: Kilima price list 2025",
         "This message was created automatically by the mail system.\n\nA message that you sent could not "
         "be delivered to one or more of its recipients:\n\n  orders@mbeyagrocers.co.tz\n    "
         "550 5.1.1 mailbox unavailable",
         nullptr, 4 * kDay, false},
        {sales, "baraka.kimaro@gmail.com", "",
         "Habari Amina, nimepokea sampuli. Ladha ni nzuri sana! Tuonane Jumatatu kuzungumza bei.",
         nullptr, 5 * kDay, true},
        {sales, "newsletter@coffeeboard.go.tz", "Moshi coffee auction results – week 7", nullptr,
         "<html><head><style>td{padding:4px;border:1px solid #ccc}</style></head><body>"
         "<h2>Moshi Coffee Exchange</h2><p>Results of this week&rsquo;s auction:</p>"
         "<table><tr><td>Arabica AA</td><td>USD 5.10/kg</td></tr><tr><td>Arabica AB</td>"
         "<td>USD 4.62/kg</td></tr><tr><td>Robusta</td><td>USD 2.95/kg</td></tr></table>"
         "<p>Next auction: Thursday&nbsp;10:00 EAT.</p></body></html>",
         2 * kDay, true},
        {support, "rehema.said@yahoo.com", "Order #KC-1042 arrived damaged",
         "Hello,\n\nMy order KC-1042 arrived today but one of the two bags was torn and some beans spilled. "
         "I have attached a photo. Can you send a replacement?\n\nRehema Said\nDar es Salaam",
         nullptr, 1 * kHour, false},
        {support, "peter.lyimo@outlook.com", "Tatizo la malipo kwa M-Pesa",
         "Habari,\n\nNimelipa TZS 45,000 kwa M-Pesa jana saa nane mchana lakini sijapata uthibitisho wa oda "
         "yangu. Namba ya muamala ni QF72KL91XZ.\n\nPeter Lyimo",
         nullptr, 2 * kDay, false},
        {support, "alerts@nmbbank.co.tz", "Payment received: TZS 1,250,000", nullptr,
         "<html><head><style>.amount{font-weight:bold}</style><script>trackOpen('nmb-7731');</script></head>"
         "<body><p>Dear Kilima Coffee Traders,</p><p>Your account ****4471 was credited with "
         "<span class=\"amount\">TZS&nbsp;1,250,000</span> from Serena Hotels &amp; Resorts.</p>"
         "<p>Reference: INV-2291 &lt;PO-2291&gt;</p><p>NMB Bank &ndash; Pamoja Tunawezesha</p></body></html>",
         3 * kDay, true},
        {support, "support@quillhaven.co.tz", "Welcome to Quillhaven",
         "Karibu Quillhaven, Amina!\n\nYour workspace is ready. Add a receiving domain to start receiving "
         "mail at your own addresses, and verify a sending domain to send from them.\n\nThe Quillhaven team",
         "<p>Karibu Quillhaven, Amina!</p><p>Your workspace is ready.</p>", 40 * kDay, true},
        {logistics, "bookings@zanzibarferries.co.tz", "Container booking confirmation – DAR to ZNZ",
         "Booking ZF-88213 is confirmed: one 20 ft container, Dar es Salaam to Zanzibar, sailing Friday "
         "07:00. Please have the cargo at the port gate by 05:30.",
         nullptr, 6 * kHour, false},
        {personal, "mama.zawadi@gmail.com", "Karibu nyumbani Jumamosi",
         "Mwanangu Amina,\n\nTunakukaribisha nyumbani Jumamosi hii kwa chakula cha mchana. Lete na wale "
         "wageni wako kutoka Arusha kama watakuwepo.\n\nMama",
         nullptr, 10 * kMinute, false},
        {personal, "statements@crdbbank.co.tz", "Your February statement is ready",
         "Dear Amina Mwakyusa,\n\nYour account statement for February is available in SimBanking.\n\nCRDB Bank",
         nullptr, 12 * kDay, true},
    };
    for (const auto& seeded : messages) {
        // A fresh object per row, so that a body set for one message can't carry over to the next.
        IncomingMail mail;
        mail.addressId = seeded.address;
        mail.fromAddr = seeded.from;
        mail.subject = seeded.subject;
        // Tested first, because building a std::string from a null pointer is undefined behaviour.
        if (seeded.text) mail.textBody = seeded.text;
        if (seeded.html) mail.htmlBody = seeded.html;
        mail.receivedAt = now - seeded.age;
        mail.isRead = seeded.read;
        storeInboundMessage(db, options, mail);
    }

    // Built field by field, since the rows of the table above have no place for attachments.
    IncomingMail order;
    order.addressId = sales;
    order.fromAddr = "procurement@serenahotels.co.tz";
    order.subject = "Purchase order PO-2291";
    order.textBody = "Hello Kilima team,\n\nPlease find attached purchase order PO-2291 for 60 kg of "
                     "Arabica AA. Delivery to the Dar es Salaam kitchen by the 15th.\n\nRegards,\nProcurement";
    // 26 hours ago, which places it on the day before without depending on the time of seeding.
    order.receivedAt = now - kDay - 2 * kHour;
    order.isRead = true;
    order.attachments = {{"PO-2291.pdf", "application/pdf", purchaseOrderPdf()}};
    storeInboundMessage(db, options, order);

    IncomingMail artwork;
    artwork.addressId = sales;
    artwork.fromAddr = "design@kilimacreative.co.tz";
    artwork.subject = "Brochure artwork – final print files";
    artwork.textBody = "Hi Amina,\n\nAttached is the final print file of the brochure (CMYK, 3 mm bleed). "
                       "Let us know by Wednesday if anything needs to change.\n\nGodfrey";
    artwork.receivedAt = now - 6 * kDay;
    artwork.isRead = true;
    // The large attachment, about 3.5 MiB, shows how size and download behave beyond the small
    // files.
    artwork.attachments = {{"kilima-brochure-print.pdf", "application/pdf", brochureArtwork()}};
    storeInboundMessage(db, options, artwork);

    IncomingMail damaged;
    damaged.addressId = support;
    damaged.fromAddr = "rehema.said@yahoo.com";
    damaged.subject = "Re: Order #KC-1042 arrived damaged";
    damaged.textBody = "Here is the photo of the torn bag.";
    // Ten minutes after the complaint in the table, which is an hour old, so the reply with the
    // photo sorts as the newer of the two.
    damaged.receivedAt = now - 50 * kMinute;
    // Two attachments on one message, an image and a short text file, so lists with more than one
    // entry can be seen.
    damaged.attachments = {{"damaged-bag.jpg", "image/jpeg", damagedBagPhoto()},
                           {"delivery-note.txt", "", bytesOf("Delivery note KC-1042\nBags: 2\nSigned: R. Said\n")}};
    storeInboundMessage(db, options, damaged);

    IncomingMail efd;
    efd.addressId = logistics;
    efd.fromAddr = "efd-notices@tra.go.tz";
    efd.subject = "EFD receipt summary for February";
    efd.textBody = "The summary of receipts issued by your EFD machine in February is attached.";
    efd.receivedAt = now - 9 * kDay;
    efd.isRead = true;
    efd.attachments = {{"efd-summary-february.csv", "text/csv",
                        bytesOf("date,receipts,total_tzs\n2025-02-01,14,842000\n2025-02-02,9,512500\n")}};
    storeInboundMessage(db, options, efd);

    // The orders mailbox has more than one page of 100, for paging.
    const std::array<const char*, 8> customers = {
        "duka@mwanzafresh.co.tz",   "orders@dodomacafe.co.tz", "halima.ngowi@gmail.com",
        "shop@tangabakery.co.tz",   "kahawa@iringainn.co.tz",  "josephat.mallya@yahoo.com",
        "purchasing@moshiclub.co.tz", "anna.mrema@outlook.com"};
    const std::array<const char*, 4> products = {"Arabica AA 500 g", "Peaberry 250 g", "Espresso blend 1 kg",
                                                 "Kilimanjaro green beans 5 kg"};
    // 130 messages give a full page of 100 and a second page of 30.
    for (int i = 0; i < 130; ++i) {
        // Varies the quantity between 2 and 20 without random numbers: 2 for i = 0, 9 for i = 1,
        // 16 for i = 2, and 4 for i = 3, where 21 wraps to 2.
        const int quantity = 2 + (i * 7) % 19;
        // Numbers count down as the messages get older, from KC-2400 for the newest to KC-2271 for
        // the last.
        const std::string number = "KC-" + std::to_string(2400 - i);
        IncomingMail generated;
        generated.addressId = orders;
        // Cycles through the 8 customers. The 4 products cycle with the same counter, so a given
        // customer orders the same product each time.
        generated.fromAddr = customers[static_cast<size_t>(i) % customers.size()];
        generated.subject = "New order " + number;
        generated.textBody = "Order " + number + "\nProduct: " + products[static_cast<size_t>(i) % products.size()] +
                             "\nQuantity: " + std::to_string(quantity) + "\nPayment: " +
                             (i % 3 == 0 ? "M-Pesa" : i % 3 == 1 ? "Bank transfer" : "Cash on delivery") +
                             "\n\nAsante kwa oda yako!";
        // The newest is 2 hours old and the others follow 3 hours apart. The last one, i = 129, is
        // 389 hours old, a little over 16 days, which is still later than the creation of the
        // orders address 40 days ago.
        generated.receivedAt = now - 2 * kHour - i * 3 * kHour;
        // The seven newest, i = 0 to 6, stay unread.
        generated.isRead = i >= 7;
        storeInboundMessage(db, options, generated);
    }
}

}  // namespace

// Needs the tables from migrate() and is meant for a database without this account: the inserts
// are plain and users.email is unique, so a second run with the same demoEmail fails at the first
// insert.
void seedDemoData(Database& db, const Options& options) {
    // Read once and passed on, so that the intervals between records stay exact however long the
    // seeding takes.
    const int64_t now = nowSeconds();
    // Covers everything below, including the work of the helpers, so a failure halfway does not
    // commit a partly filled account. It also spares SQLite a separate commit for each of the many
    // inserts.
    Transaction transaction(db);

    // The email counts as verified a day after sign-up, while phone_verified_at is NULL, so the
    // phone check can still be tried. The password is stored as the result of hashPassword, not as
    // text.
    db.prepare("INSERT INTO users (name, email, phone_number, password_hash, email_verified_at, "
               "phone_verified_at, company_name, created_at) VALUES (?1, ?2, ?3, ?4, ?5, NULL, ?6, ?7)")
        .bindAll("Amina Mwakyusa", options.demoEmail, "+255712345678", hashPassword(options.demoPassword),
                 now - 60 * kDay, "Kilima Coffee Traders", now - 61 * kDay)
        .run();
    const int64_t user = db.lastInsertId();
    db.prepare("INSERT INTO wallets (user_id, balance_tzs) VALUES (?1, 12500)").bindAll(user).run();

    // Confirmed five days after it was added; the second domain below has no verification time, so
    // both states are on show.
    const int64_t kilima = insertInboundDomain(db, user, "kilimacoffee.co.tz", "c4f1e8a2b7d94c06",
                                               now - 45 * kDay, "41.59.82.14", now - 50 * kDay);
    const int64_t safari = insertInboundDomain(db, user, "safarilogistics.co.tz", "9e2d7b13a5c84f60",
                                               std::nullopt, "41.59.82.14", now - 3 * kDay);
    const int64_t sales = insertAddress(db, user, kilima, "sales", "Sales", now - 44 * kDay);
    const int64_t support = insertAddress(db, user, kilima, "support", "Customer support", now - 44 * kDay);
    const int64_t orders = insertAddress(db, user, kilima, "orders", "Online orders", now - 40 * kDay);
    const int64_t logistics = insertAddress(db, user, safari, "info", "Safari Logistics", now - 3 * kDay);
    // Has no domain of its own, the case of a personal address beside the business ones.
    const int64_t personal = insertAddress(db, user, std::nullopt, "amina", "", now - 60 * kDay);
    // The id is not kept, because no mail is seeded for this address; it shows an empty mailbox.
    insertAddress(db, user, kilima, "billing", "Billing", now - 10 * kDay);

    // Must follow the address inserts, whose ids the messages refer to.
    seedMail(db, options, now, sales, support, orders, logistics, personal);
    seedWorkspaces(db, user, now);

    // Sending domains have their own table and ids, separate from the receiving domains of the
    // same name. Senders and the agent settings below need these ids, not kilima or safari.
    const int64_t sendingKilima = insertSendingDomain(db, user, "kilimacoffee.co.tz", "verified", now - 45 * kDay);
    const int64_t sendingSafari = insertSendingDomain(db, user, "safarilogistics.co.tz", "pending", now - 3 * kDay);
    const std::pair<int64_t, const char*> senders[] = {
        {sendingKilima, "sales"}, {sendingKilima, "Amina"}, {sendingSafari, "bookings"}};
    for (const auto& [domain, local] : senders)
        db.prepare("INSERT INTO senders (user_id, domain_id, local_part, created_at) VALUES (?1, ?2, ?3, ?4)")
            .bindAll(user, domain, local, now - 20 * kDay)
            .run();

    // The sales address drafts replies for review, from the verified sending domain.
    db.prepare("INSERT INTO agent_configs (address_id, mode, enabled, persona, reply_from_domain_id, "
               "reply_from_address, updated_at) VALUES (?1, 'draft', 1, ?2, ?3, ?4, ?5)")
        .bindAll(sales, "Reply warmly and concisely. Avoid promising availability or pricing without confirmation.",
                 sendingKilima, "sales@kilimacoffee.co.tz", now - 5 * kDay)
        .run();

    // ?6 fills both created_at and updated_at, so the template looks unedited. The placeholders
    // are written with and without inner spaces, as in {{name}} and {{ delivery_days }}, so both
    // spellings are present in the demo data.
    db.prepare("INSERT INTO templates (user_id, name, subject, text_body, html_body, created_at, updated_at) "
               "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?6)")
        .bindAll(user, "Order confirmation", "Order {{order_number}} confirmed",
                 "Habari {{name}},\n\nThank you for your order {{order_number}}. We will deliver it within "
                 "{{ delivery_days }} working days.\n\nKilima Coffee Traders",
                 "<p>Habari {{name}},</p><p>Thank you for your order <b>{{order_number}}</b>.</p>", now - 30 * kDay)
        .run();
    // Has no HTML body, so the text-only case is covered. With one value fewer to bind, the time
    // is ?5 here.
    db.prepare("INSERT INTO templates (user_id, name, subject, text_body, html_body, created_at, updated_at) "
               "VALUES (?1, ?2, ?3, ?4, NULL, ?5, ?5)")
        .bindAll(user, "Monthly price list", "Kilima Coffee price list – {{month}}",
                 "Dear {{name}},\n\nOur prices for {{month}} are attached. Karibu sana!\n\nAmina Mwakyusa",
                 now - 25 * kDay)
        .run();

    // A little sent mail, so the history is not empty on first start. Recipients on the
    // bounce.test domain come back refused, with the receiving server's reason.
    struct Sent {
        const char* subject;
        const char* to;
        // The outcome for the recipient; messageStatus below is the outcome for the email as a
        // whole, and the two can differ.
        const char* status;
        const char* providerCode;
        int64_t age;
        // The defaults let a row leave out the last two fields when the email itself went out.
        const char* messageStatus = "sent";
        const char* errorCode = nullptr;
    };
    // Three outcomes: delivered; refused for the recipient and the whole email, with an error
    // code; and refused for the recipient while the email still counts as sent. The third row
    // leaves out the last two fields and so takes their defaults.
    const Sent sent[] = {
        {"Quotation: Arabica AA for Arusha Hotels", "juma.mushi@arushahotels.co.tz", "sent", nullptr, 20 * kHour},
        {"Sample roast for the new season", "mariam.said@bounce.test", "failed",
         "550 5.1.2 Host unknown: bounce.test does not accept mail.", 2 * kDay, "failed", "RECIPIENT_REJECTED"},
        {"Kilima Coffee price list – February", "orders@mbeyagrocers.co.tz", "failed", "550 5.1.1 mailbox unavailable",
         4 * kDay},
    };
    for (const auto& item : sent) {
        // The email row goes first, because the recipient row refers to its id. A null errorCode
        // is turned into nullopt before binding, as a null pointer can't become a std::string.
        db.prepare(
              "INSERT INTO outbound_emails (user_id, from_address, subject, text_body, category, status, "
              "error_code, created_at) VALUES (?1, 'sales@kilimacoffee.co.tz', ?2, 'Please find the details below.', "
              "'transactional', ?3, ?4, ?5)")
            .bindAll(user, item.subject, item.messageStatus,
                     item.errorCode ? std::optional<std::string>(item.errorCode) : std::nullopt, now - item.age)
            .run();
        // Saved before the recipient insert, which changes lastInsertId().
        const int64_t email = db.lastInsertId();
        db.prepare("INSERT INTO outbound_recipients (email_id, kind, recipient, status, provider_code) "
                   "VALUES (?1, 'to', ?2, ?3, ?4)")
            .bindAll(email, item.to, item.status, item.providerCode ? std::optional<std::string>(item.providerCode) : std::nullopt)
            .run();
    }
    // The last step, so that other connections see either the complete demo account or none of it.
    transaction.commit();
}

}  // namespace quillhaven::standin
