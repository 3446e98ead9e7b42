#include "host/application.hpp"

#include <giomm/init.h>
#include <gtkmm/application.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

#include <memory>

#include "host/commands.hpp"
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
#include "ui/core/preferences.hpp"
#include "ui/core/kv_store.hpp"
#include "ui/core/router.hpp"
#include "ui/core/session_store.hpp"
#include "ui/core/service_addresses.hpp"

namespace quillhaven::host {

namespace {

void applyStyles(const std::string& css) {
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data(css);
    Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), provider,
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace

int runApplication() {
    Gio::init();  // the notifier uses giomm before the application exists

    // The two host facilities come first: desktop notifications, then the per-user store.
    auto notifier = std::make_unique<Notifier>();
    auto store = std::make_unique<KeyValueStore>(KeyValueStore::defaultPath());
    // The session tokens go to the desktop's keyring where there is one.
    auto sessions = std::make_unique<SessionStore>(*store, settings::kAppId);

    GeneratedContext generated = runOnContextThread(&buildGeneratedContext);

    Glib::RefPtr<Gtk::Application> app;
    try {
        app = Gtk::Application::create(settings::kAppId);
    } catch (const Glib::Error& e) {
        fatal("running the application failed: " + std::string(e.what()));
    }
    installCommands(*app.operator->());

    Router router("/");
    ApiClient api(serviceAddresses().apiBaseUrl, *sessions, &router);
    HeronSignOn heronSignOn(api.baseUrl(), router);
    EventBus events;
    Preferences preferences(*store);
    AppContext context{api, router, *store, events, preferences, notifier.get(), &heronSignOn};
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
    // library never delays the first frame.
    auto setupTray = [&] {
        if (tray) return;
        try {
            tray = Tray::create(settings::kAppId,
                                [&app](const std::string& id) { handleTrayMenuEvent(*app.operator->(), id); });
        } catch (const std::exception& e) {
            fatal(std::string("Failed to setup app: error encountered during setup hook: ") + e.what());
        }
    };

    app->signal_activate().connect([&] {
        if (window) {  // a second launch brings the running window forward
            window->present();
            return;
        }
        sessions->open();  // the entry page waits for it before it moves on
        gtk_window_set_default_icon(generated.windowIcon.get());
        applyStyles(generated.css);
        themeCss = std::make_unique<ui::ThemeCss>(preferences);  // before the first frame: no flash
        window = std::make_unique<MainWindow>(context, &makeScreen);
        app->add_window(*window);
        window->signal_map_event().connect(
            [setupTray](GdkEventAny*) {
                setupTray();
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
