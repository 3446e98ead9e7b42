"""New mail while the client is open: one desktop notification with the message's subject and
sender, and clicking it opens that message in the Inbox. Also: the light/dark choice survives a
restart."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

os.environ["GTK_MODULES"] = "gail:atk-bridge"
os.environ.pop("NO_AT_BRIDGE", None)

from gi.repository import Gio, GLib  # noqa: E402

NOTIFICATIONS = ("org.freedesktop.Notifications", "/org/freedesktop/Notifications")


def sign_in(home):
    """Stores a demo session the way the client does, so the test starts signed in."""
    request = urllib.request.Request(
        "http://127.0.0.1:%d/api/auth/login" % harness.Standin.PORT,
        data=json.dumps({"identifier": "demo@quillhaven.co.tz", "password": "quillhaven-demo"}).encode(),
        headers={"Content-Type": "application/json"}, method="POST")
    with urllib.request.urlopen(request, timeout=10) as answer:
        data = json.loads(answer.read())["data"]
    folder = os.path.join(home, "xdg_config_home", "quillhaven")
    os.makedirs(folder, mode=0o700, exist_ok=True)
    path = os.path.join(folder, "state.json")
    with open(os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600), "w") as f:
        json.dump({"quillhaven_token": data["token"], "quillhaven_refresh_token": data["refresh_token"]}, f)
    return path


def mock_call(method, signature=None, args=None):
    bus = harness.session_bus()
    return bus.call_sync(NOTIFICATIONS[0], NOTIFICATIONS[1], "org.freedesktop.DBus.Mock", method,
                         GLib.Variant(signature, args) if signature else None, None,
                         Gio.DBusCallFlags.NONE, -1, None).unpack()


def message_is_read(state, message_id):
    with open(state) as f:
        token = json.load(f).get("quillhaven_token", "")
    request = urllib.request.Request("http://127.0.0.1:%d/api/inbound/messages/%d" % (harness.Standin.PORT, message_id),
                                     headers={"Authorization": "Bearer " + token})
    with urllib.request.urlopen(request, timeout=10) as answer:
        return json.loads(answer.read())["data"].get("is_read") is True


def notify_calls():
    return [call for call in mock_call("GetCalls")[0] if call[1] == "Notify"]


class NewMailNotification(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="quillhaven-e2e-home-")
        self.server = subprocess.Popen(["/usr/bin/python3", "-m", "dbusmock", "--template", "notification_daemon"],
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        harness.wait_until(lambda: harness.name_has_owner(NOTIFICATIONS[0]), "the notification server")

    def tearDown(self):
        self.server.terminate()
        self.server.wait(timeout=10)
        shutil.rmtree(self.home, ignore_errors=True)

    def test_one_notification_that_opens_the_message(self):
        import accessible

        with harness.Standin(harness.standin_path()) as standin:
            state = sign_in(self.home)
            with harness.AppSession(harness.app_path(), accessible=True, home=self.home):
                app = accessible.application()
                # The first poll only learns what is already there.
                accessible.wait_for(app, None, lambda name: name.endswith(" unread emails"), "the first poll")
                self.assertEqual(notify_calls(), [])

                delivered = standin.control("/__standin/deliver", {
                    "address": "sales@kilimacoffee.co.tz", "from_addr": "juma@mbeya-farms.co.tz",
                    "subject": "Order 42 confirmed", "text_body": "Tutatuma kesho asubuhi."})["data"]

                # Leave the Inbox so the click has to find its way back.
                accessible.click(accessible.wait_for(app, "link", "Dashboard"))
                accessible.wait_for(app, "label", "Dashboard", "the dashboard")
                accessible.click(accessible.wait_for(app, None, lambda name: name.endswith(" unread emails")))
                accessible.click(accessible.wait_for(app, "push button", "Refresh notifications"))
                calls = harness.wait_until(notify_calls, "a desktop notification")
                self.assertEqual(len(notify_calls()), 1)
                app_name, _replaces, _icon, title, body, actions, hints, _timeout = calls[0][2]
                self.assertEqual(app_name, "Quillhaven")
                self.assertEqual(title, "Order 42 confirmed")
                self.assertEqual(body, "juma@mbeya-farms.co.tz \u00b7 sales@kilimacoffee.co.tz")
                self.assertIn("default", actions)
                self.assertEqual(hints.get("sound-name"), "default")

                mock_call("EmitSignal", "(sssav)", (
                    "org.freedesktop.Notifications", "ActionInvoked", "us",
                    [GLib.Variant("u", 1), GLib.Variant("s", "default")]))
                # The Inbox opens that message, which marks it read on the service.
                accessible.wait_for(app, "label", "Inbox", "the Inbox")
                harness.wait_until(lambda: message_is_read(state, delivered["id"]), "the message to be opened")

                # Light/dark is remembered.
                accessible.click(accessible.wait_for(app, "push button", "Toggle theme"))
                harness.wait_until(lambda: json.load(open(state)).get("theme") == "dark", "the dark theme stored")

            with harness.AppSession(harness.app_path(), accessible=True, home=self.home):
                app = accessible.application()
                accessible.wait_for(app, "push button", "Toggle theme")
                self.assertEqual(json.load(open(state)).get("theme"), "dark")


if __name__ == "__main__":
    harness.main()
