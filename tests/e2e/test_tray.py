"""The tray entry of the real binary, seen from a stand-in status-notifier watcher on the private
session bus: its menu over com.canonical.dbusmenu, and what its two items do."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

from gi.repository import Gio, GLib  # noqa: E402

WATCHER_NAME = "org.kde.StatusNotifierWatcher"
WATCHER_PATH = "/StatusNotifierWatcher"
WATCHER_XML = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>
"""


class Watcher:
    """Records which bus connection registered which item, as a desktop panel would."""

    def __init__(self):
        self.bus = harness.session_bus()
        self.items = []  # (bus name, object path)
        interface = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML).interfaces[0]
        self.registration = self.bus.register_object(WATCHER_PATH, interface, self._call, self._get_property,
                                                     None)
        self.owned = False
        self.owner = Gio.bus_own_name_on_connection(self.bus, WATCHER_NAME, Gio.BusNameOwnerFlags.NONE,
                                                    self._acquired, None)
        harness.wait_until(lambda: self.owned, "the watcher name")

    def _acquired(self, connection, name):
        self.owned = True

    def _call(self, connection, sender, path, interface, method, parameters, invocation):
        if method == "RegisterStatusNotifierItem":
            service = parameters.unpack()[0]
            # An item names either its object path (on the caller's connection) or a bus name.
            if service.startswith("/"):
                self.items.append((sender, service))
            else:
                self.items.append((service, "/StatusNotifierItem"))
        invocation.return_value(None)

    def _get_property(self, connection, sender, path, interface, name):
        return {
            "RegisteredStatusNotifierItems": GLib.Variant("as", [bus + path for bus, path in self.items]),
            "IsStatusNotifierHostRegistered": GLib.Variant("b", True),
            "ProtocolVersion": GLib.Variant("i", 0),
        }[name]

    def close(self):
        Gio.bus_unown_name(self.owner)
        self.bus.unregister_object(self.registration)


def call(bus_name, path, interface, method, args, reply):
    result = harness.session_bus().call_sync(bus_name, path, interface, method, args, GLib.VariantType(reply),
                                             Gio.DBusCallFlags.NONE, -1, None)
    return result.unpack()


class TrayTest(unittest.TestCase):
    def setUp(self):
        self.watcher = Watcher()
        self.addCleanup(self.watcher.close)

    def menu_of_registered_item(self):
        bus_name, item_path = harness.wait_until(lambda: self.watcher.items and self.watcher.items[0],
                                                 "the tray entry to register")
        menu_path = call(bus_name, item_path, "org.freedesktop.DBus.Properties", "Get",
                         GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", "Menu")), "(v)")[0]
        return bus_name, menu_path

    @staticmethod
    def menu_items(bus_name, menu_path):
        """(id, label) of the top-level menu items, in order."""
        _, (_, _, children) = call(bus_name, menu_path, "com.canonical.dbusmenu", "GetLayout",
                                   GLib.Variant("(iias)", (0, 1, [])), "(u(ia{sv}av))")
        return [(child_id, props.get("label")) for child_id, props, _ in children
                if props.get("visible", True)]

    @staticmethod
    def click(bus_name, menu_path, item_id):
        call(bus_name, menu_path, "com.canonical.dbusmenu", "Event",
             GLib.Variant("(isvu)", (item_id, "clicked", GLib.Variant("i", 0), 0)), "()")

    def test_menu_open_then_quit(self):
        with harness.AppSession(harness.app_path()) as session:
            bus_name, menu_path = self.menu_of_registered_item()
            items = self.menu_items(bus_name, menu_path)
            self.assertEqual([label for _, label in items], ["Open Quillhaven", "Quit Quillhaven"])
            ids = {label: item_id for item_id, label in items}

            # Without a window manager nothing else moves the X focus to the window, so it
            # arriving there shows that "Open Quillhaven" was handled.
            window = harness.wait_until(harness.find_toplevel, "the main window on the display")
            harness.wait_until(lambda: harness.window_info(window)["map_state"] == "IsViewable",
                               "the main window to be mapped")
            x11 = harness.X11()
            self.addCleanup(x11.close)
            x11.reset_focus()
            self.click(bus_name, menu_path, ids["Open Quillhaven"])
            harness.wait_until(lambda: x11.focus() == window, "the main window to take the focus")
            session.assert_running("Open Quillhaven")

            self.click(bus_name, menu_path, ids["Quit Quillhaven"])
            self.assertEqual(session.wait_for_exit("Quit Quillhaven"), 0)


if __name__ == "__main__":
    harness.main()
