/*
 * Puts the developer tools screen together and keeps it in step with its model. A tab picked in
 * the strip goes to selectTab(), and each change signal from the model runs render(), which reads
 * the state back into the stack, the busy line, the selected tab and the two message lines. The
 * widgets must exist before the model opens the route, because render() uses them.
 */
#include "ui/developers/developers_view.hpp"

#include "ui/core/i18n.hpp"
#include "ui/core/router.hpp"
#include "ui/developers/developer_widgets.hpp"

namespace quillhaven::ui {

namespace {

std::vector<TabStrip::Tab> tabList() {
    std::vector<TabStrip::Tab> out;
    for (const auto& t : DevelopersModel::tabs()) out.push_back({t.id, _(t.label), t.icon});
    return out;
}

}  // namespace

DevelopersView::DevelopersView(AppContext& context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 16),
      model_(context),
      marks_(std::make_shared<CopyMarks>()),
      heading_(_("Developer tools"),
               _("Connect Quillhaven to your applications, test integrations, and configure inbox alerts.")),
      tabs_(context.router, "tab", tabList(), TabStrip::History::Replace),
      busyLine_(Gtk::ORIENTATION_HORIZONTAL, 8),
      keys_(model_, marks_),
      webhooks_(model_),
      sandbox_(model_, marks_),
      sms_(model_, marks_) {
    devui::installDeveloperStyles();
    addClass(*this, "qh-developers");
    pack_start(heading_, Gtk::PACK_SHRINK);
    setAccessible(tabs_, _("Developer tools"), Atk::ROLE_PAGE_TAB_LIST);
    tabs_.set_halign(Gtk::ALIGN_START);
    pack_start(tabs_, Gtk::PACK_SHRINK);

    busyLine_.pack_start(spinner_, Gtk::PACK_SHRINK);
    auto* busyText = Gtk::make_managed<Gtk::Label>(_("Loading developer tools…"));
    addClass(*busyText, "qh-muted");
    busyLine_.pack_start(*busyText, Gtk::PACK_SHRINK);
    busyLine_.get_accessible()->set_role(Atk::ROLE_STATUSBAR);
    busyLine_.get_accessible()->set_name(_("Loading developer tools…"));
    // show_all_children() skips this line and everything in it, so render() alone decides when it
    // shows. Its two children need their own show() for the same reason.
    busyLine_.set_no_show_all(true);
    spinner_.show();
    busyText->show();
    pack_start(busyLine_, Gtk::PACK_SHRINK);

    stack_.set_homogeneous(false);
    stack_.set_transition_type(Gtk::STACK_TRANSITION_TYPE_NONE);
    // These names must equal the model's tab ids, because render() selects the child by tab().
    stack_.add(keys_, "keys");
    stack_.add(webhooks_, "webhooks");
    stack_.add(sandbox_, "sandbox");
    stack_.add(sms_, "sms");
    pack_start(stack_, Gtk::PACK_SHRINK);

    success_ = makeStatusLine();
    error_ = makeAlertLine();
    pack_start(*success_, Gtk::PACK_SHRINK);
    pack_start(*error_, Gtk::PACK_SHRINK);

    tabs_.signalSelected().connect(sigc::mem_fun(model_, &DevelopersModel::selectTab));
    changed_ = model_.signalChanged().connect(sigc::mem_fun(*this, &DevelopersView::render));
    dropped_ = model_.signalSecretDropped().connect(sigc::ptr_fun(&devui::forgetOnClipboard));
    // Must come before the first render(): a stack switches only to a child that is itself
    // visible.
    show_all_children();
    model_.open(context.router.current());
    render();
}

// The model is declared first and so destroyed last. Without the disconnect, a late change signal
// could run render() on tabs already destroyed.
DevelopersView::~DevelopersView() { changed_.disconnect(); }

bool DevelopersView::takeQuery(const Route& route) {
    tabs_.follow(route);
    return true;
}

void DevelopersView::render() {
    const std::string& tab = model_.tab();
    if (stack_.get_visible_child_name() != tab) stack_.set_visible_child(tab);
    const bool busy = model_.busy();
    busyLine_.set_visible(busy);
    spinner_.property_active() = busy;
    if (tab == "keys") keys_.render();
    if (tab == "webhooks") webhooks_.render();
    if (tab == "sandbox") sandbox_.render();
    if (tab == "sms") sms_.render();
    showLine(*success_, model_.successText());
    showLine(*error_, model_.errorText());
}

}  // namespace quillhaven::ui
