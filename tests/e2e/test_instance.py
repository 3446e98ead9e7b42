"""One instance per session, on the private session bus: a second start hands itself to the
running instance (its window comes forward, no second window opens), a hidden start has only its
tray entry until asked for the window, quitting from the tray ends it, and a start while the
previous instance is being killed still opens a window."""

import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import test_tray  # noqa: E402

from gi.repository import GLib  # noqa: E402


def viewable(window):
    return harness.window_info(window)["map_state"] == "IsViewable"


def on_the_bus(pid):
    """Whether the process has a connection to the session bus."""
    names = test_tray.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames",
                           None, "(as)")[0]
    for name in names:
        if not name.startswith(":"):
            continue
        try:
            owner = test_tray.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                   "GetConnectionUnixProcessID", GLib.Variant("(s)", (name,)), "(u)")[0]
        except GLib.Error:
            continue  # gone meanwhile
        if owner == pid:
            return True
    return False


class InstanceTest(unittest.TestCase):
    def setUp(self):
        self.x11 = harness.X11()
        self.addCleanup(self.x11.close)

    def wait_for_window(self):
        window = harness.wait_until(harness.find_toplevel, "the main window on the display")
        harness.wait_until(lambda: viewable(window), "the main window to be mapped")
        return window

    def second_start(self, session, args=()):
        """Runs another start in the same session; returns its exit status."""
        process = subprocess.Popen([session.app] + list(args), env=session.env)
        try:
            return process.wait(timeout=harness.LIMIT)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
            raise AssertionError("the second start kept running") from None

    def test_second_start_raises_the_running_window(self):
        with harness.AppSession(harness.app_path()) as session:
            window = self.wait_for_window()
            harness.wait_until(lambda: harness.name_has_owner(harness.app_id()), "the application's bus name")
            self.x11.reset_focus()

            self.assertEqual(self.second_start(session), 0)
            harness.wait_until(lambda: self.x11.focus() == window, "the running window to take the focus")
            self.assertEqual(harness.toplevels(), [window])
            session.assert_running("a second start")

            # So does D-Bus activation of the application by another program.
            self.x11.reset_focus()
            subprocess.run(["gdbus", "call", "--session", "--dest", harness.app_id(), "--object-path",
                            "/" + harness.app_id().replace(".", "/").replace("-", "_"),
                            "--method", "org.freedesktop.Application.Activate", "{}"],
                           check=True, stdout=subprocess.DEVNULL, env=session.env)
            harness.wait_until(lambda: self.x11.focus() == window, "the window to take the focus again")
            self.assertEqual(harness.toplevels(), [window])

    def test_hidden_start_keeps_to_the_tray_until_asked(self):
        watcher = test_tray.Watcher()
        self.addCleanup(watcher.close)
        with harness.AppSession(harness.app_path(), args=["--hidden"]) as session:
            bus_name, item_path = harness.wait_until(lambda: watcher.items and watcher.items[0],
                                                     "the tray entry to register")
            harness.wait_until(lambda: harness.name_has_owner(harness.app_id()), "the application's bus name")
            self.assertEqual([w for w in harness.toplevels() if viewable(w)], [])

            # An autostart entry run again changes nothing; a plain start shows the window.
            self.assertEqual(self.second_start(session, ["--hidden"]), 0)
            self.assertEqual([w for w in harness.toplevels() if viewable(w)], [])
            self.x11.reset_focus()
            self.assertEqual(self.second_start(session), 0)
            window = self.wait_for_window()
            harness.wait_until(lambda: self.x11.focus() == window, "the window to take the focus")

            menu_path = test_tray.call(bus_name, item_path, "org.freedesktop.DBus.Properties", "Get",
                                       GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", "Menu")),
                                       "(v)")[0]
            items = test_tray.TrayTest.menu_items(bus_name, menu_path)
            quit_id = dict((label, item_id) for item_id, label in items)["Quit Quillhaven"]
            test_tray.TrayTest.click(bus_name, menu_path, quit_id)
            self.assertEqual(session.wait_for_exit("Quit Quillhaven"), 0)
            harness.wait_until(lambda: not harness.name_has_owner(harness.app_id()), "the bus name to go")
            self.assertEqual([w for w in harness.toplevels() if viewable(w)], [])

    def test_start_while_the_previous_instance_is_being_killed(self):
        """The old instance still holds the bus name but no longer answers (stopped, then killed
        while the new start waits on it): the new start must open its window anyway and say on
        standard error what it met."""
        with harness.AppSession(harness.app_path()) as old:
            self.wait_for_window()
            harness.wait_until(lambda: harness.name_has_owner(harness.app_id()), "the application's bus name")
            os.kill(old.process.pid, signal.SIGSTOP)
            with tempfile.TemporaryFile(mode="w+") as errors:
                with harness.AppSession(harness.app_path(), stderr=errors) as new:
                    # Once connected, the new start asks for the name and then the old instance
                    # at once; a moment more and it is waiting on the stopped one.
                    harness.wait_until(lambda: on_the_bus(new.process.pid), "the new start on the bus")
                    time.sleep(0.5)
                    os.kill(old.process.pid, signal.SIGKILL)
                    old.process.wait()
                    harness.wait_until(lambda: [w for w in harness.toplevels() if viewable(w)],
                                       "a window of the new start")
                    new.assert_running("starting beside a dying instance")
                    harness.wait_until(lambda: harness.name_has_owner(harness.app_id()),
                                       "the new start to hold the bus name")
                errors.seek(0)
                said = errors.read()
            self.assertIn("quillhaven:", said)


if __name__ == "__main__":
    harness.main()
