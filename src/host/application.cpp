#include "host/application.hpp"

#include <giomm/init.h>
#include <glibmm/main.h>
#include <gtkmm/application.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

#include <malloc.h>

#include <cstdio>
#include <memory>
#include <utility>

#include "host/commands.hpp"
#include "host/instance.hpp"
#include "host/main_window.hpp"
#include "host/notifier.hpp"
#include "host/screens.hpp"
#include "host/startup.hpp"
#include "host/tray.hpp"
#include "quillhaven/settings.hpp"
#include "ui/auth/sso_listener.hpp"
#include "ui/common/theme_css.hpp"
#include "ui/core/api_client.hpp"
#include "ui/core/events.hpp"
#include "ui/core/i18n.hpp"
#include "ui/core/preferences.hpp"
#include "ui/core/kv_store.hpp"
#include "ui/core/login_autostart.hpp"
#include "ui/core/router.hpp"
#include "ui/core/session_store.hpp"
#include "ui/core/service_addresses.hpp"

namespace quillhaven::host {

namespace {

// The path of this program, for the login autostart entry to start.
std::string programPath() {
    gchar* path = g_file_read_link("/proc/self/exe", nullptr);
    std::string out = path ? path : "";
    g_free(path);
    return out;
}

// Start-up (fonts, styles, the first screen and its answers) leaves freed blocks all through the
// heap, which malloc keeps; once the first screen has had its answers, they go back to the system.
// One timer, once, on an idle loop.
void releaseStartupMemory() {
    static bool done = false;
    if (std::exchange(done, true)) return;
    Glib::signal_timeout().connect_once([] { Glib::signal_idle().connect_once([] { malloc_trim(0); }, G_PRIORITY_LOW); },
                                        1500);
}

void applyStyles(const std::string& css) {
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data(css);
    Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), provider,
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace

int runApplication(const StartOptions& options) {
    Gio::init();  // the notifier uses giomm before the application exists

    // The two host facilities come first: desktop notifications, then the per-user store.
    auto notifier = std::make_unique<Notifier>();
    auto store = std::make_unique<KeyValueStore>(KeyValueStore::defaultPath());
    // The interface language (a stored choice, else the locale) before any text is made.
    setUpTranslations(*store);
    // The session tokens go to the desktop's keyring where there is one.
    auto sessions = std::make_unique<SessionStore>(*store, settings::kAppId);

    GeneratedContext generated = runOnContextThread(&buildGeneratedContext);

    Glib::RefPtr<Gtk::Application> app;
    try {
        InstanceOptions instance;
        instance.hidden = options.hidden;
        app = startInstance(settings::kAppId, instance);
    } catch (const Glib::Error& e) {
        fatal("running the application failed: " + std::string(e.what()));
    }
    if (!app) return 0;  // the running instance took this start over
    installCommands(*app.operator->());

    Router router("/");
    ApiClient api(serviceAddresses().apiBaseUrl, *sessions, &router);
    HeronSignOn heronSignOn(api.baseUrl(), router);
    EventBus events;
    Preferences preferences(*store);
    LoginAutostart autostart(LoginAutostart::defaultFolder(), settings::kAppId, programPath());
    AppContext context{api, router, *store, events, preferences, notifier.get(), &heronSignOn, &autostart};
    std::unique_ptr<ui::ThemeCss> themeCss;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<Tray> tray;
    // The sign-on ends in the browser: bring the window back when its tokens arrive.
    auto bringBack = [&window] {
        if (window) window->present();
    };
    heronSignOn.signalReturned().connect(bringBack);
    // A click on a new-mail notification: the window comes forward; the notification centre
    // opens the message.
    notifier->signalActivated().connect([bringBack](const std::string&) { bringBack(); });

    // The tray entry is built once the window is on screen, so that loading the indicator
    // library never delays the first frame. Without one the window still works: the start goes
    // on, and says why on standard error. Returns whether there is a tray entry.
    auto setupTray = [&]() -> bool {
        if (tray) return true;
        try {
            tray = Tray::create(settings::kAppId,
                                [&app](const std::string& id) { handleTrayMenuEvent(*app.operator->(), id); });
        } catch (const std::exception& e) {
            std::fprintf(stderr, "Failed to setup app: error encountered during setup hook: %s; running without a tray entry\n",
                         e.what());
            std::fflush(stderr);
        }
        return tray != nullptr;
    };

    app->signal_activate().connect([&] {
        if (window) {  // a later start brings the running window forward, shown and focused
            app->activate_action("open");
            return;
        }
        sessions->open();  // the entry page waits for it before it moves on
        gtk_window_set_default_icon(generated.windowIcon.get());
        applyStyles(generated.css);
        themeCss = std::make_unique<ui::ThemeCss>(preferences);  // before the first frame: no flash
        window = std::make_unique<MainWindow>(context, &makeScreen);
        // The application runs as long as the window belongs to it, shown or not.
        app->add_window(*window);
        if (options.hidden) {
            if (setupTray()) return;
            std::fprintf(stderr, "quillhaven: no tray entry to start in; showing the window\n");
        }
        window->signal_map_event().connect(
            [setupTray](GdkEventAny*) {
                setupTray();
                releaseStartupMemory();
                return false;
            },
            false);
        window->show();
    });

    const int status = app->run();
    tray.reset();
    window.reset();
    themeCss.reset();
    return status;
}

}  // namespace quillhaven::host
