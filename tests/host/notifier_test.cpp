// The notifier against python-dbusmock's notification daemon on the private session bus.

#include "host/notifier.hpp"

#include <giomm.h>
#include <glibmm.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "run_loop.hpp"

namespace quillhaven::host {
namespace {

using test::runUntil;

// Serves as the bus name, and also as the interface name when a signal is emitted through the
// mock.
constexpr const char* kName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";

// The mock reports recorded arguments as an array of variants, so each value arrives in a box that
// has to be opened before its real type can be read.
Glib::VariantBase unwrap(const Glib::VariantBase& boxed) {
    Glib::VariantBase inner;
    Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::VariantBase>>(boxed).get(inner);
    return inner;
}

// The cast throws when the D-Bus type is not the one asked for, so a call with a wrongly typed
// argument fails the test instead of being misread.
template <typename T>
T value(const Glib::VariantBase& variant) {
    return Glib::VariantBase::cast_dynamic<Glib::Variant<T>>(variant).get();
}

// One Notify call as the daemon received it.
struct NotifyCall {
    std::string appName;
    // 0 asks for a new notification; any other number would replace an earlier one.
    guint32 replacesId;
    std::string summary;
    std::string body;
    std::vector<Glib::ustring> actions;
    // Empty when the call carried no sound-name hint, which differs from a hint with empty text.
    std::optional<std::string> soundName;
    gint32 expireTimeout;
};

class NotifierTest : public testing::Test {
protected:
    // Also runs after a failed assertion, so no daemon lives on to answer the next test, some of
    // which need the bus to have none.
    void TearDown() override { stopDaemon(); }

    // The capabilities are pasted into a JSON string, separated by spaces, so they must not
    // contain quotes or backslashes.
    void startDaemon(const std::string& capabilities) {
        const std::vector<std::string> argv{QUILLHAVEN_TEST_PYTHON,
                                            "-m",
                                            "dbusmock",
                                            "--template",
                                            "notification_daemon",
                                            "-p",
                                            R"({"capabilities": ")" + capabilities + R"("})"};
        // The daemon logs every call on standard output; the test reads them over the bus instead.
        Glib::spawn_async("", argv, Glib::SPAWN_DO_NOT_REAP_CHILD | Glib::SPAWN_STDOUT_TO_DEV_NULL,
                          Glib::SlotSpawnChildSetup(), &daemon_);
        // Spawning returns long before the daemon is on the bus. A notifier call made before it
        // owns the name would meet no server.
        ASSERT_TRUE(runUntil([this] { return nameHasOwner(); })) << "the mock daemon did not appear";
    }

    void stopDaemon() {
        // Makes a second call harmless: the permission test stops the daemon itself, and
        // TearDown() then comes here again with daemon_ at 0.
        if (!daemon_) return;
        kill(daemon_, SIGTERM);
        // The child was spawned with DO_NOT_REAP_CHILD, so it has to be collected here. Waiting
        // also means the process is gone when this returns, though its loss of the name still has
        // to reach the notifier through the main loop.
        waitpid(daemon_, nullptr, 0);
        Glib::spawn_close_pid(daemon_);
        daemon_ = 0;
    }

    // Asks the bus itself and not the daemon, so the question gets an answer while no notification
    // server is running.
    bool nameHasOwner() {
        auto reply = bus_->call_sync("/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                                     tuple(Glib::Variant<Glib::ustring>::create(kName)), "org.freedesktop.DBus");
        return value<bool>(reply.get_child(0));
    }

    // Reads the mock's record of Notify calls, oldest first. An entry holds a time and then the
    // argument list, hence child 1. The positions follow the Notify signature; the icon at
    // position 2 is left out of NotifyCall.
    std::vector<NotifyCall> notifyCalls() {
        auto reply = bus_->call_sync(kPath, "org.freedesktop.DBus.Mock", "GetMethodCalls",
                                     tuple(Glib::Variant<Glib::ustring>::create("Notify")), kName);
        auto calls = Glib::VariantBase::cast_dynamic<Glib::VariantContainerBase>(reply.get_child(0));
        std::vector<NotifyCall> result;
        for (gsize i = 0; i < calls.get_n_children(); ++i) {
            auto call = Glib::VariantBase::cast_dynamic<Glib::VariantContainerBase>(calls.get_child(i));
            auto args = Glib::VariantBase::cast_dynamic<Glib::VariantContainerBase>(call.get_child(1));
            auto hints = value<std::map<Glib::ustring, Glib::VariantBase>>(unwrap(args.get_child(6)));
            std::optional<std::string> soundName;
            // The values of the map come out of their boxes when it is read, so this one is not
            // passed through unwrap().
            if (auto found = hints.find("sound-name"); found != hints.end())
                soundName = value<Glib::ustring>(found->second);
            result.push_back(
                {value<Glib::ustring>(unwrap(args.get_child(0))), value<guint32>(unwrap(args.get_child(1))),
                 value<Glib::ustring>(unwrap(args.get_child(3))), value<Glib::ustring>(unwrap(args.get_child(4))),
                 value<std::vector<Glib::ustring>>(unwrap(args.get_child(5))), soundName,
                 value<gint32>(unwrap(args.get_child(7)))});
        }
        return result;
    }

    void emitActionInvoked(guint32 id, const std::string& action) {
        // EmitSignal takes its arguments as an array of variants, so both values are boxed. The
        // "us" below is their real signature: an unsigned id and a string.
        std::vector<Glib::VariantBase> args{
            Glib::Variant<Glib::VariantBase>::create(Glib::Variant<guint32>::create(id)),
            Glib::Variant<Glib::VariantBase>::create(Glib::Variant<Glib::ustring>::create(action))};
        bus_->call_sync(
            kPath, "org.freedesktop.DBus.Mock", "EmitSignal",
            tuple(Glib::Variant<Glib::ustring>::create(kName), Glib::Variant<Glib::ustring>::create("ActionInvoked"),
                  Glib::Variant<Glib::ustring>::create("us"),
                  Glib::Variant<std::vector<Glib::VariantBase>>::create(args)),
            kName);
    }

    // D-Bus parameters travel as one tuple, even when there is a single argument.
    template <typename... Items>
    static Glib::VariantContainerBase tuple(const Items&... items) {
        return Glib::VariantContainerBase::create_tuple(std::vector<Glib::VariantBase>{items...});
    }

    // Turns the callback into a return value by running the loop until it is called. With no
    // answer the result stays empty, which is neither true nor false, so the caller's comparison
    // fails as well.
    static std::optional<bool> askPermission(Notifier& notifier) {
        std::optional<bool> answer;
        notifier.requestPermission([&answer](bool granted) { answer = granted; });
        if (!runUntil([&answer] { return answer.has_value(); })) ADD_FAILURE() << "requestPermission never answered";
        return answer;
    }

    Glib::RefPtr<Gio::DBus::Connection> bus_ = Gio::DBus::Connection::get_sync(Gio::DBus::BUS_TYPE_SESSION);
    Glib::Pid daemon_ = 0;
};

// One notifier lives through three stages: no server, a server appearing, and the server leaving.
// This shows that its answer is not fixed when it is built.
TEST_F(NotifierTest, PermissionFollowsTheNotificationServer) {
    Notifier notifier;
    EXPECT_EQ(askPermission(notifier), false);
    EXPECT_FALSE(notifier.isPermissionGranted());

    startDaemon("body");
    EXPECT_EQ(askPermission(notifier), true);
    EXPECT_TRUE(notifier.isPermissionGranted());

    stopDaemon();
    // The change reaches the notifier as a bus message, so the loop must run before it shows. No
    // new request is made until after this, so the notifier has to notice the loss by itself.
    EXPECT_TRUE(runUntil([&] { return !notifier.isPermissionGranted(); }));
    EXPECT_EQ(askPermission(notifier), false);
}

// A sender such as "Ann <ann@x.tz>" must read the same on servers with and without markup; a
// server that shows buttons gets an "Open" button, which does what a click does.
struct ShowCase {
    std::string capabilities;
    std::string expectedBody;
    std::vector<Glib::ustring> expectedActions;
    std::vector<std::string> clicks;  // the actions the user invokes, one after the other
};

class NotifierShowTest : public NotifierTest, public testing::WithParamInterface<ShowCase> {};

TEST_P(NotifierShowTest, SendsOneNotificationAndReportsItsClick) {
    startDaemon(GetParam().capabilities);
    Notifier notifier;
    std::vector<std::string> activated;
    notifier.signalActivated().connect([&activated](std::string key) { activated.push_back(key); });

    notifier.show("New email from x", "Ann <ann@x.tz> · support@desk.tz & co", "key1");
    // The daemon records the call some time after show() returns. Waiting for it also ensures that
    // notification 1 exists before clicks on it are emitted.
    ASSERT_TRUE(runUntil([&] { return !notifyCalls().empty(); }));

    // Other actions and ids the notifier did not get from the daemon are not clicks on ours;
    // the daemon numbers notifications from 1.
    emitActionInvoked(1, "dismiss");
    emitActionInvoked(99, "default");
    emitActionInvoked(99, "open");
    for (const std::string& action : GetParam().clicks) emitActionInvoked(1, action);
    // One activation is expected per click, with the key given to show(). The last case clicks
    // "open" and then "default", so it expects key1 twice.
    const std::vector<std::string> expected(GetParam().clicks.size(), "key1");
    // The signals that must be ignored were emitted before the real clicks. Once the clicks have
    // arrived, a wrongly accepted one would be in the list too, and the comparison below would
    // show it.
    ASSERT_TRUE(runUntil([&] { return activated.size() >= expected.size(); }));
    EXPECT_EQ(activated, expected);

    const auto calls = notifyCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].appName, "Quillhaven");
    EXPECT_EQ(calls[0].replacesId, 0u);
    EXPECT_EQ(calls[0].summary, "New email from x");
    EXPECT_EQ(calls[0].body, GetParam().expectedBody);
    EXPECT_EQ(calls[0].actions, GetParam().expectedActions);
    EXPECT_EQ(calls[0].soundName, "default");
    // -1 leaves the time on screen to the server.
    EXPECT_EQ(calls[0].expireTimeout, -1);
}

// Actions form a flat list of id and label pairs. "default" is the click on the notification
// itself, and kWithButton adds the pair "open", "Open" for a visible button.
const std::vector<Glib::ustring> kClickOnly{"default", "Open"};
const std::vector<Glib::ustring> kWithButton{"default", "Open", "open", "Open"};

// Only body-markup makes the expected text escaped, with < turned into &lt; and & into &amp;. Only
// the actions capability adds the button, while the default action is present in all three cases.
INSTANTIATE_TEST_SUITE_P(
    ServerCapabilities, NotifierShowTest,
    testing::Values(ShowCase{"body", "Ann <ann@x.tz> · support@desk.tz & co", kClickOnly, {"default"}},
                    ShowCase{"body body-markup", "Ann &lt;ann@x.tz&gt; · support@desk.tz &amp; co", kClickOnly,
                             {"default"}},
                    ShowCase{"body actions", "Ann <ann@x.tz> · support@desk.tz & co", kWithButton,
                             {"open", "default"}}));

// The daemon numbers the two notifications 1 and 2 in the order they were shown, which the clicks
// below rely on.
TEST_F(NotifierTest, OnlyNotificationsWithAKeyAreClickable) {
    startDaemon("body");
    Notifier notifier;
    std::vector<std::string> activated;
    notifier.signalActivated().connect([&activated](std::string key) { activated.push_back(key); });

    notifier.show("Plain", "no key");
    notifier.show("Clickable", "with key", "key2");
    ASSERT_TRUE(runUntil([&] { return notifyCalls().size() == 2; }));
    const auto calls = notifyCalls();
    EXPECT_EQ(calls[0].summary, "Plain");
    EXPECT_TRUE(calls[0].actions.empty());
    EXPECT_EQ(calls[0].soundName, "default");

    // The click on the plain notification goes first. When key2 has arrived, a reaction to the
    // first click would already be in the list.
    emitActionInvoked(1, "default");
    emitActionInvoked(2, "default");
    ASSERT_TRUE(runUntil([&] { return !activated.empty(); }));
    EXPECT_EQ(activated, std::vector<std::string>{"key2"});
}

TEST_F(NotifierTest, ShowingWithoutAServerIsHarmless) {
    Notifier notifier;
    notifier.show("Nobody listens", "body", "key");
    // Waiting for this answer also runs the loop, so the failure of the unanswered show() can come
    // in while the notifier is still alive.
    EXPECT_EQ(askPermission(notifier), false);
}

// The flag lives outside the inner block, so a callback that came too late would write to a
// variable that still exists and be seen, instead of touching a dead one.
TEST_F(NotifierTest, AnswersArrivingAfterDestructionAreDropped) {
    startDaemon("body");
    bool lateAnswer = false;
    {
        Notifier notifier;
        ASSERT_EQ(askPermission(notifier), true);
        notifier.show("Too late", "body", "key");
        // Nothing runs the loop between this request and the end of the block, so the reply is
        // still outstanding when the notifier is destroyed.
        notifier.requestPermission([&lateAnswer](bool) { lateAnswer = true; });
    }
    // The daemon answers in order, so once a later caller has its answer, the replies to the
    // destroyed notifier have reached this process too.
    Notifier later;
    EXPECT_EQ(askPermission(later), true);
    EXPECT_FALSE(lateAnswer);
}

}  // namespace
}  // namespace quillhaven::host
