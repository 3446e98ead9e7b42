/*
 * Builds a fixed help page once, in the constructor, and never changes it afterwards. The sections
 * are managed GTK widgets packed from top to bottom, made from the shared card(), cardTitle() and
 * text() blocks and from two local helpers for numbered steps and provider cards. Control leaves
 * the page in two ways: the buttons at the top and bottom navigate to the Domains route through
 * the router, and the provider links open a web address outside the application. The navigation
 * handlers use the stored AppContext reference, so the context has to outlive the view.
 */
#include "ui/domains/domain_guide_view.hpp"

#include <gio/gio.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <sigc++/adaptors/track_obj.h>

#include "quillhaven/settings.hpp"
#include "ui/common/heading_block.hpp"
#include "ui/core/i18n.hpp"
#include "ui/core/router.hpp"
#include "ui/domains/domain_widgets.hpp"

namespace quillhaven::ui {

using namespace domainui;

namespace {

// Three steps give rows marked "1.", "2." and "3.", so the order of the vector is the order of the
// instructions and an empty vector gives an empty box. The labels copy the text, so the pointers
// need to live only for the call. The returned box is managed: the container it is packed into
// owns it.
Gtk::Box* numbered(const std::vector<const char*>& steps) {
    auto* list = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
    int n = 1;
    for (const char* step : steps) {
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
        auto* number = Gtk::make_managed<Gtk::Label>(std::to_string(n++) + ".");
        // Keeps the number beside the first line of its step when the text wraps onto several
        // lines.
        number->set_valign(Gtk::ALIGN_START);
        addClass(*number, "qh-muted");
        row->pack_start(*number, Gtk::PACK_SHRINK);
        auto* line = text(step);
        // text() asks for a natural width of only one character, so the step gets its width from
        // the space it expands into. Without expansion it would wrap into a very narrow column.
        line->set_hexpand(true);
        row->pack_start(*line, Gtk::PACK_EXPAND_WIDGET);
        list->pack_start(*row, Gtk::PACK_SHRINK);
    }
    return list;
}

// Opens an outside web site in the desktop's browser.
void openOutside(const char* address) {
    GError* error = nullptr;
    // A failed launch sets the error, which belongs to the caller and has to be freed. The failure
    // is not reported, so the page simply stays as it is.
    if (!g_app_info_launch_default_for_uri(address, nullptr, &error)) g_clear_error(&error);
}

// The texts are copied into widgets, but the click handler keeps the bare address pointer for as
// long as the button lives. Pass a string that lasts at least that long, such as a constant, and
// never the c_str() of a temporary.
Gtk::Box* providerCard(const char* name, const char* description, const std::vector<const char*>& steps,
                       const char* linkText, const char* address) {
    auto* box = card();
    // The provider cards share one horizontal row. Aligning to the top lets each keep its own
    // height, where the default would stretch the shorter one to match the taller.
    box->set_valign(Gtk::ALIGN_START);
    box->pack_start(*cardTitle("web-browser-symbolic", name), Gtk::PACK_SHRINK);
    box->pack_start(*text(description, "qh-muted"), Gtk::PACK_SHRINK);
    box->pack_start(*numbered(steps), Gtk::PACK_SHRINK);
    auto* link = Gtk::make_managed<Gtk::Button>(linkText);
    link->set_image_from_icon_name("send-to-symbolic", Gtk::ICON_SIZE_BUTTON);
    link->set_image_position(Gtk::POS_RIGHT);
    // GTK 3 hides the image of a button that also has a label unless a desktop setting asks for
    // it. This shows the icon whatever that setting says.
    link->set_always_show_image(true);
    link->set_relief(Gtk::RELIEF_NONE);
    link->set_halign(Gtk::ALIGN_START);
    addClass(*link, "qh-link");
    // Lets the user see where the link leads before leaving the application.
    link->set_tooltip_text(address);
    // The handler captures only the pointer and touches no widget, so it needs no lifetime
    // tracking, unlike the navigation buttons in the constructor.
    link->signal_clicked().connect([address] { openOutside(address); });
    box->pack_start(*link, Gtk::PACK_SHRINK);
    return box;
}

}  // namespace

// The order of the pack_start calls is the order on screen, with 16 pixels between sections. A new
// section therefore goes where it should appear, and before the closing show_all_children().
DomainGuideView::DomainGuideView(AppContext& context) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 16), context_(context) {
    installDomainStyles();
    addClass(*this, "qh-domain-guide");
    // Makes the navigation button used at both ends of the page, so the two share their look and
    // their target. The result is managed and has to be packed by the caller.
    const auto toDomains = [this](const char* label, const char* icon) {
        auto* button = Gtk::make_managed<Gtk::Button>(label);
        decorate(*button, icon);
        button->set_relief(Gtk::RELIEF_NONE);
        addClass(*button, "qh-link");
        // Stops the heading from stretching the button to its own full height.
        button->set_valign(Gtk::ALIGN_START);
        // The lambda reaches context_ through this. track_obj ties the connection to the view, so
        // the handler is dropped when the view is destroyed and cannot run on a dead object.
        button->signal_clicked().connect(sigc::track_obj([this] { context_.router.navigate(routes::kDomains); }, *this));
        return button;
    };

    pack_start(*Gtk::make_managed<HeadingBlock>(
                   _("Configure your domain DNS"),
                   _("Add the records from your Domains page at the company where your nameservers are managed."),
                   toDomains(_("Back to domains"), "go-previous-symbolic")),
               Gtk::PACK_SHRINK);

    auto* note = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
    addClass(*note, "qh-guide-note");
    auto* noteIcon = Gtk::make_managed<Gtk::Image>("dialog-information-symbolic", Gtk::ICON_SIZE_BUTTON);
    noteIcon->set_valign(Gtk::ALIGN_START);
    note->pack_start(*noteIcon, Gtk::PACK_SHRINK);
    // text() sets plain text, so the bold opening needs a label built by hand, with the left
    // alignment and wrapping set again here.
    auto* noteText = Gtk::make_managed<Gtk::Label>();
    noteText->set_markup(
        // TRANSLATORS: Pango markup: keep <b> and </b> around the opening words. "Sending" and
        // "Receiving" are the titles of the two sections of a domain's card on the Domains screen.
        _("<b>Before you start:</b> open the domain in Quillhaven and expand its card, then add every record shown under "
          "Sending and Receiving. DNS is managed at the provider that hosts your nameservers, which may be a different "
          "company from the one where you bought the domain."));
    noteText->set_xalign(0);
    noteText->set_line_wrap(true);
    // Keeps the long paragraph from asking for a window as wide as its unwrapped text. The
    // expansion set next gives it the rest of the row.
    noteText->set_max_width_chars(1);
    noteText->set_hexpand(true);
    note->pack_start(*noteText, Gtk::PACK_EXPAND_WIDGET);
    pack_start(*note, Gtk::PACK_SHRINK);

    auto* fields = card();
    fields->pack_start(*cardTitle("network-server-symbolic", _("What the DNS fields mean")), Gtk::PACK_SHRINK);
    fields->pack_start(*text(_("Quillhaven shows the record type, host/name, and value/target. Copy those fields as provided."), "qh-muted"),
                       Gtk::PACK_SHRINK);
    // N_ only marks a string for the translators, and the loop below translates it with _(). The
    // protocol names carry no mark and come back from _() unchanged when the catalogue has no
    // entry for them. A new row needs N_ around its words, or they never reach the translators.
    const struct {
        const char* type;
        const char* name;
        const char* advice;
    } kinds[] = {
        {"TXT", "DKIM", N_("Authorises Quillhaven to sign messages for your domain. Copy the full host and the entire value, including the long p= key.")},
        {"TXT", "SPF", N_("Lists which services may send mail for your domain. If a SPF TXT record already exists at the root (@), edit it and combine the two; never publish a second one.")},
        {"TXT", "DMARC", N_("Tells receiving services how to handle messages that fail authentication, and where reports can be sent.")},
        {"TXT", N_("Mail verification"), N_("Proves that you own the domain for receiving mail. Keep the mail-verify= prefix and the full token together.")},
        {"MX", N_("Inbound mail"), N_("Routes incoming mail to Quillhaven. Enter the priority and destination exactly as shown; a smaller priority number means higher preference.")},
        {"A", N_("Mail server address"), N_("Maps a host name to an IPv4 address. Enter the host and the address exactly as provided.")},
    };
    for (const auto& kind : kinds) {
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
        addClass(*row, "qh-record");
        auto* badge = Gtk::make_managed<Gtk::Label>(kind.type);
        addClass(*badge, "qh-record-type");
        badge->set_valign(Gtk::ALIGN_START);
        // A minimum width of 52 pixels lets the short "A" and the longer "TXT" take the same
        // column, so the explanations start at one edge. The -1 leaves the height to the label.
        badge->set_size_request(52, -1);
        row->pack_start(*badge, Gtk::PACK_SHRINK);
        auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
        // The lookup happens while the page is built, so the text keeps the language in use at
        // that moment.
        texts->pack_start(*text(_(kind.name), "qh-card-title"), Gtk::PACK_SHRINK);
        texts->pack_start(*text(_(kind.advice), "qh-muted"), Gtk::PACK_SHRINK);
        texts->set_hexpand(true);
        row->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
        fields->pack_start(*row, Gtk::PACK_SHRINK);
    }
    pack_start(*fields, Gtk::PACK_SHRINK);

    auto* providers = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 16);
    // Gives both provider cards the same width, however long their steps are.
    providers->set_homogeneous(true);
    providers->pack_start(
        *providerCard("Spaceship", _("Add records in Spaceship’s DNS manager."),
                      {_("Open the domain from your domain list."),
                       _("Open DNS / DNS Records and add a record. If the domain uses custom nameservers, change DNS at the provider they point to."),
                       _("Choose the record type Quillhaven shows and enter its Host / name and Value / target."),
                       _("For MX, enter the priority in its own field when there is one, and the target without the priority in front."),
                       _("Save each record and leave TTL at the default or automatic setting."),
                       _("Return to Quillhaven and select “Check DNS records”, allowing time for DNS changes.")},
                      _("Open Spaceship"), settings::kSpaceshipUrl),
        Gtk::PACK_EXPAND_WIDGET);
    // The number of steps may differ between providers, since numbered() counts whatever it is
    // given.
    providers->pack_start(
        *providerCard("Namecheap", _("Add records in Namecheap Advanced DNS."),
                      {_("Open Manage beside the domain in your domain list."),
                       _("In the Advanced DNS tab, Host Records section, choose Add New Record."),
                       _("Choose the type Quillhaven shows and enter its Host / name and Value / target."),
                       _("For MX, select MX Record, enter the host, put the target in Mail Server and the priority in its own field."),
                       _("Save with the checkmark or Save Changes, and keep the default TTL."),
                       _("Return to Quillhaven and select “Check DNS records” after DNS has had time to update.")},
                      _("Open Namecheap"), settings::kNamecheapUrl),
        Gtk::PACK_EXPAND_WIDGET);
    pack_start(*providers, Gtk::PACK_SHRINK);

    // These are separate paragraphs rather than numbered steps because they are hints that need no
    // order.
    auto* other = card();
    other->pack_start(*cardTitle("preferences-system-symbolic", _("Other DNS providers")), Gtk::PACK_SHRINK);
    other->pack_start(*text(_("The field names vary, but the record values map the same way."), "qh-muted"), Gtk::PACK_SHRINK);
    // TRANSLATORS: the quoted words are the English field names a DNS provider's site may show; keep
    // them in English. "Host / name" and "Value / target" are the captions of the record fields here.
    other->pack_start(*text(_("Find the zone or record editor and add one record for each row shown in Quillhaven. “Host”, “Name” "
                              "and “Label” mean Host / name; “Content”, “Answer”, “Points to”, “Target” and “Value” mean Value / target.")),
                      Gtk::PACK_SHRINK);
    // queryName() reads hosts by the same convention: under example.com, both "_dmarc" and
    // "_dmarc.example.com" stand for _dmarc.example.com, and "@" stands for example.com itself.
    other->pack_start(*text(_("Some providers want only the left part of a host (_dmarc rather than the full name under your "
                              "domain). The root host is “@”, or the provider’s blank or root option.")),
                      Gtk::PACK_SHRINK);
    // The combined format is the one mxAndARecords() builds, such as "10 mail.example.com", and
    // splitMx() takes it apart into the two separate fields.
    other->pack_start(*text(_("For MX, use separate destination and priority fields when they are offered, otherwise the combined "
                              "format the provider asks for. Keep older MX records only if their mail service is still needed, "
                              "since they may compete with Quillhaven for incoming mail.")),
                      Gtk::PACK_SHRINK);
    pack_start(*other, Gtk::PACK_SHRINK);

    // Unlike the hints above, these checks are numbered, ending with the wait and the new check
    // that only make sense after the corrections.
    auto* failing = card();
    failing->pack_start(*cardTitle("dialog-question-symbolic", _("If verification does not pass")), Gtk::PACK_SHRINK);
    failing->pack_start(
        *numbered({_("Check that every character was copied, especially the full DKIM public key and the mail verification token."),
                   _("Check that the record type and host are right, without the domain added twice at the end of the host."),
                   _("Merge Quillhaven’s SPF mechanism into your existing root SPF record instead of publishing a second one."),
                   _("Point MX to the exact Quillhaven mail host with the listed priority, with no old MX records routing mail elsewhere."),
                   _("Wait for DNS propagation, then use “Check DNS records” again.")}),
        Gtk::PACK_SHRINK);
    failing->pack_start(*text(_("DNS interfaces change from time to time: use your provider’s own help or support before changing "
                                "nameservers."),
                              "qh-muted"),
                        Gtk::PACK_SHRINK);
    pack_start(*failing, Gtk::PACK_SHRINK);

    auto* back = toDomains(_("Return to your DNS records"), "emblem-ok-symbolic");
    // A vertical box would otherwise stretch the button across the whole page.
    back->set_halign(Gtk::ALIGN_START);
    pack_start(*back, Gtk::PACK_SHRINK);
    // GTK 3 widgets start hidden. This shows what has been packed so far, so it has to stay last;
    // the view itself is left for its owner to show.
    show_all_children();
}

}  // namespace quillhaven::ui
