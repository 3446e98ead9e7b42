/*
 * Sends desktop notifications over the session bus and turns clicks on them back into the caller's
 * keys. Notifier owns one shared State; bus callbacks hold it only weakly, so a reply that arrives
 * after destruction finds no State and stops. Work requested before the connection attempt ends
 * waits in a queue that onBus drains. A notification then passes through askCapabilities and
 * notify, because the server's answer decides whether the body is escaped and a button added. The
 * id in the Notify reply is stored with the key, and onSignal looks it up when a click is
 * reported.
 */
#include "host/notifier.hpp"

#include "ui/core/i18n.hpp"

#include <giomm.h>
#include <glibmm.h>

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

namespace quillhaven::host {
namespace {

constexpr const char* kBusName = "org.freedesktop.Notifications";
constexpr const char* kObjectPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
constexpr const char* kDefaultAction = "default";
// The button servers that advertise "actions" show beside the notification; it does what a
// click on the notification does.
constexpr const char* kOpenAction = "open";
// TRANSLATORS: the button of a new-mail notification that opens the message.
constexpr const char* kOpenLabel = N_("Open");

// D-Bus strings must be UTF-8; text from the network is not trusted to be.
Glib::ustring validUtf8(const std::string& text) {
    // The result is a newly allocated buffer with invalid bytes replaced by U+FFFD; it must be
    // freed here, after the ustring has taken its copy.
    gchar* valid = g_utf8_make_valid(text.c_str(), static_cast<gssize>(text.size()));
    Glib::ustring result(valid);
    g_free(valid);
    return result;
}

// The application id doubles as the icon name; without a default application, or with an empty id,
// a stock mail icon name is used.
Glib::ustring iconName() {
    auto app = Gio::Application::get_default();
    if (app && !app->get_id().empty()) return app->get_id();
    return "mail-unread";
}

}  // namespace

struct Notifier::State : std::enable_shared_from_this<State> {
    // Leaves Connecting once, in onBus, and never returns to it, so whenBus queues steps only
    // during that first phase.
    enum class Bus { Connecting, Ready, Failed };

    Bus bus = Bus::Connecting;
    Glib::RefPtr<Gio::DBus::Connection> connection;
    // Shared by all bus calls made here, so one cancel() in close() ends every call still pending.
    Glib::RefPtr<Gio::Cancellable> cancellable = Gio::Cancellable::create();
    std::vector<std::function<void()>> waitingForBus;
    // Zero means not registered, for this id and the two subscription ids; close() relies on it.
    guint nameWatch = 0;
    guint actionSubscription = 0;
    guint closedSubscription = 0;

    // Set by the name watch and also by a successful requestPermission; cleared only when the name
    // vanishes.
    bool serverPresent = false;
    // Whether the current server renders markup in bodies and shows action buttons; asked once
    // per server.
    std::optional<bool> bodyMarkup;
    // False also while the server has not been asked; bodyMarkup being empty is what tells the two
    // apart.
    bool actionButtons = false;
    // Notification id to caller key. Only notifications shown with a non-empty key get an entry,
    // and it stays until the notification closes or the server goes away.
    std::map<guint32, std::string> actionKeys;
    sigc::signal<void(std::string)> activated;

    std::weak_ptr<State> weak() { return weak_from_this(); }

    void connect();
    void onBus(Glib::RefPtr<Gio::DBus::Connection> bus);
    void whenBus(std::function<void()> step);
    void close();

    void askCapabilities(std::function<void()> next);
    void notify(const Glib::ustring& title, const Glib::ustring& body, const std::string& key);
    void onSignal(const Glib::ustring& member, Glib::VariantContainerBase parameters);
};

// Must run after a shared_ptr owns the State: inside State's own constructor weak_from_this()
// would be empty and every callback would do nothing. That is why Notifier calls it.
void Notifier::State::connect() {
    Gio::DBus::Connection::get(
        Gio::DBus::BUS_TYPE_SESSION,
        [weak = weak()](Glib::RefPtr<Gio::AsyncResult>& result) {
            Glib::RefPtr<Gio::DBus::Connection> bus;
            try {
                bus = Gio::DBus::Connection::get_finish(result);
            } catch (const Glib::Error&) {
                // No session bus: notifications are simply unavailable.
            }
            if (auto self = weak.lock()) self->onBus(bus);
        },
        cancellable);
}

void Notifier::State::onBus(Glib::RefPtr<Gio::DBus::Connection> bus) {
    connection = std::move(bus);
    // The parameter hides the member of the same name, hence this->; it has been moved from by
    // now, so the test reads connection.
    this->bus = connection ? Bus::Ready : Bus::Failed;
    if (connection) {
        nameWatch = Gio::DBus::watch_name(
            connection, kBusName,
            [weak = weak()](const Glib::RefPtr<Gio::DBus::Connection>&, Glib::ustring, const Glib::ustring&) {
                if (auto self = weak.lock()) self->serverPresent = true;
            },
            [weak = weak()](const Glib::RefPtr<Gio::DBus::Connection>&, Glib::ustring) {
                if (auto self = weak.lock()) {
                    self->serverPresent = false;
                    self->bodyMarkup.reset();
                    self->actionButtons = false;
                    // Ids of a server that went away mean nothing to the next one.
                    self->actionKeys.clear();
                }
            });
        auto onSignal = [weak = weak()](const Glib::RefPtr<Gio::DBus::Connection>&, const Glib::ustring&,
                                        const Glib::ustring&, const Glib::ustring&, const Glib::ustring& member,
                                        const Glib::VariantContainerBase& parameters) {
            if (auto self = weak.lock()) self->onSignal(member, parameters);
        };
        actionSubscription = connection->signal_subscribe(onSignal, kBusName, kInterface, "ActionInvoked", kObjectPath);
        closedSubscription =
            connection->signal_subscribe(onSignal, kBusName, kInterface, "NotificationClosed", kObjectPath);
    }
    // The state is settled before the steps run, so a step that calls whenBus again executes at
    // once. They also run when the connection failed, which lets requestPermission still answer
    // false.
    auto steps = std::move(waitingForBus);
    waitingForBus.clear();
    for (auto& step : steps) step();
}

// A step may run before this returns. Steps should capture State weakly: a strong pointer in a
// queue that State itself holds would form a cycle.
void Notifier::State::whenBus(std::function<void()> step) {
    if (bus == Bus::Connecting)
        waitingForBus.push_back(std::move(step));
    else
        step();
}

// Called while State is still alive. Cancelled calls still complete with an error, but later, when
// their weak pointers normally no longer lock.
void Notifier::State::close() {
    cancellable->cancel();
    if (nameWatch) Gio::DBus::unwatch_name(nameWatch);
    if (connection) {
        if (actionSubscription) connection->signal_unsubscribe(actionSubscription);
        if (closedSubscription) connection->signal_unsubscribe(closedSubscription);
    }
    nameWatch = actionSubscription = closedSubscription = 0;
}

void Notifier::State::onSignal(const Glib::ustring& member, Glib::VariantContainerBase parameters) {
    try {
        // The signature is checked before children are read: "(us)" is id and action key, "(uu)"
        // is id and close reason. Other shapes are ignored.
        if (member == "ActionInvoked" && parameters.get_type_string() == "(us)") {
            const auto id = Glib::VariantBase::cast_dynamic<Glib::Variant<guint32>>(parameters.get_child(0)).get();
            const auto action =
                Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(parameters.get_child(1)).get();
            auto found = actionKeys.find(id);
            if ((action != kDefaultAction && action != kOpenAction) || found == actionKeys.end()) return;
            // A copy, so the text stays valid if the map entry is erased while handlers run. A
            // click does not remove the entry; NotificationClosed does.
            const std::string key = found->second;
            activated.emit(key);
        } else if (member == "NotificationClosed" && parameters.get_type_string() == "(uu)") {
            actionKeys.erase(Glib::VariantBase::cast_dynamic<Glib::Variant<guint32>>(parameters.get_child(0)).get());
        }
    } catch (const std::bad_cast&) {
        // A malformed signal from whoever owns the name is not ours to act on.
    }
}

// Calls next at once when the answer is cached, otherwise after the reply. A failed request still
// continues, but leaves bodyMarkup empty, so the following notification asks again.
void Notifier::State::askCapabilities(std::function<void()> next) {
    if (bodyMarkup) {
        next();
        return;
    }
    connection->call(
        kObjectPath, kInterface, "GetCapabilities", Glib::VariantContainerBase(),
        [weak = weak(), next = std::move(next)](Glib::RefPtr<Gio::AsyncResult>& result) {
            auto self = weak.lock();
            if (!self) return;
            try {
                auto reply = self->connection->call_finish(result);
                auto caps =
                    Glib::VariantBase::cast_dynamic<Glib::Variant<std::vector<Glib::ustring>>>(reply.get_child(0))
                        .get();
                self->bodyMarkup = std::find(caps.begin(), caps.end(), "body-markup") != caps.end();
                self->actionButtons = std::find(caps.begin(), caps.end(), "actions") != caps.end();
            } catch (const Glib::Error&) {
                // Plain text is the safe guess; the Notify call that follows reports its own failure.
            } catch (const std::bad_cast&) {
            }
            // Outside the try block, so it runs after success and failure alike; only a destroyed
            // State drops it.
            next();
        },
        cancellable, kBusName);
}

void Notifier::State::notify(const Glib::ustring& title, const Glib::ustring& body, const std::string& key) {
    // A flat list of key and label pairs. With a key and a server that shows buttons it holds four
    // strings: "default", its label, "open", its label. Without a key it stays empty.
    std::vector<Glib::ustring> actions;
    if (!key.empty()) actions = {kDefaultAction, _(kOpenLabel)};
    if (!key.empty() && actionButtons) actions.insert(actions.end(), {kOpenAction, _(kOpenLabel)});
    std::map<Glib::ustring, Glib::VariantBase> hints{
        {"sound-name", Glib::Variant<Glib::ustring>::create("default")},
    };
    // Servers that render markup would read sender addresses such as "Ann <ann@x.tz>" as tags.
    const Glib::ustring shownBody = bodyMarkup.value_or(false) ? Glib::Markup::escape_text(body) : body;
    // The order and types are fixed by the Notify method. The 0 asks for a new notification
    // instead of replacing one, and -1 leaves the display time to the server.
    auto parameters = Glib::VariantContainerBase::create_tuple({
        Glib::Variant<Glib::ustring>::create("Quillhaven"),
        Glib::Variant<guint32>::create(0),
        Glib::Variant<Glib::ustring>::create(iconName()),
        Glib::Variant<Glib::ustring>::create(title),
        Glib::Variant<Glib::ustring>::create(shownBody),
        Glib::Variant<std::vector<Glib::ustring>>::create(actions),
        Glib::Variant<std::map<Glib::ustring, Glib::VariantBase>>::create(hints),
        Glib::Variant<gint32>::create(-1),
    });
    connection->call(
        kObjectPath, kInterface, "Notify", parameters,
        [weak = weak(), key](Glib::RefPtr<Gio::AsyncResult>& result) {
            auto self = weak.lock();
            if (!self) return;
            try {
                auto reply = self->connection->call_finish(result);
                const auto id = Glib::VariantBase::cast_dynamic<Glib::Variant<guint32>>(reply.get_child(0)).get();
                // The id exists only once the server replies, so the key travels in the callback.
                // If the reply carries 7, a later ActionInvoked for 7 emits this key.
                if (!key.empty()) self->actionKeys[id] = key;
            } catch (const Glib::Error&) {
                // Showing failed: the caller asked for nothing else.
            } catch (const std::bad_cast&) {
            }
        },
        cancellable, kBusName);
}

Notifier::Notifier() : state_(std::make_shared<State>()) { state_->connect(); }

Notifier::~Notifier() { state_->close(); }

// Reads a cached flag without asking the bus, so it is false until the name watch or a
// requestPermission reply has reported a server.
bool Notifier::isPermissionGranted() const { return state_->serverPresent; }

// done is called at most once, and not at all if the Notifier is destroyed before the answer
// comes.
void Notifier::requestPermission(std::function<void(bool granted)> done) {
    state_->whenBus([weak = state_->weak(), done = std::move(done)] {
        auto self = weak.lock();
        if (!self) return;
        if (!self->connection) {
            // Keep the answer asynchronous, as it is with a bus.
            Glib::signal_idle().connect_once([weak, done] {
                if (weak.lock()) done(false);
            });
            return;
        }
        self->connection->call(
            kObjectPath, kInterface, "GetServerInformation", Glib::VariantContainerBase(),
            [weak, done](Glib::RefPtr<Gio::AsyncResult>& result) {
                auto self = weak.lock();
                if (!self) return;
                bool granted = false;
                try {
                    // Only success matters here; the reply's content is dropped, and an error
                    // reply throws and leaves granted false.
                    self->connection->call_finish(result);
                    granted = true;
                } catch (const Glib::Error&) {
                }
                // Set here too, so that isPermissionGranted() already agrees inside done even if
                // the name watch has not reported yet.
                if (granted) self->serverPresent = true;
                done(granted);
            },
            self->cancellable, kBusName);
    });
}

// The texts are made valid before queueing, so later steps hold clean copies. Without a bus the
// notification is dropped silently.
void Notifier::show(const std::string& title, const std::string& body, const std::string& defaultActionKey) {
    state_->whenBus([weak = state_->weak(), title = validUtf8(title), body = validUtf8(body), defaultActionKey] {
        auto self = weak.lock();
        if (!self || !self->connection) return;
        self->askCapabilities([weak, title, body, defaultActionKey] {
            if (auto self = weak.lock()) self->notify(title, body, defaultActionKey);
        });
    });
}

sigc::signal<void(std::string)>& Notifier::signalActivated() { return state_->activated; }

}  // namespace quillhaven::host
