"""Runs the real quillhaven binary inside the private X display and session bus that the test
command provides (tests/support/private-display --bus), with its own temporary XDG folders.

Only the standard library, python-gi and the X utilities (xwininfo, xprop) are used here; X
client messages go through libX11 directly because no window manager runs on the test display.
"""

import argparse
import atexit
import ctypes
import ctypes.util
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from gi.repository import Gio, GLib

TITLE = "Quillhaven Email Workspace"

# Generous limits for a loaded CI machine; they bound a hang, they are not measurements.
LIMIT = 30.0


def wait_until(predicate, what, limit=LIMIT):
    """Polls `predicate` (iterating the default GLib context) until it returns a true value."""
    context = GLib.MainContext.default()
    deadline = time.monotonic() + limit
    while True:
        while context.pending():
            context.iteration(False)
        value = predicate()
        if value:
            return value
        if current_session and current_session.process and current_session.process.poll() is not None:
            raise AssertionError("quillhaven ended (status %s) while waiting for %s"
                                 % (current_session.process.returncode, what))
        if time.monotonic() > deadline:
            raise AssertionError("gave up waiting for " + what)
        time.sleep(0.05)


def session_bus():
    return Gio.bus_get_sync(Gio.BusType.SESSION, None)


def name_has_owner(name):
    reply = session_bus().call_sync(
        "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        GLib.Variant("(s)", (name,)), GLib.VariantType("(b)"), Gio.DBusCallFlags.NONE, -1, None)
    return reply.unpack()[0]


def parse_arguments():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True, help="path of the quillhaven binary")
    parser.add_argument("--standin", help="path of the quillhaven-standin binary")
    parser.add_argument("--app-id", help="the application id the binary was built with")
    arguments, rest = parser.parse_known_args()
    sys.argv[1:] = rest
    return arguments


_accessibility_launcher = None

# The AppSession entered last: waits give up at once when its process has ended.
current_session = None


def _start_accessibility_bus(env):
    """One accessibility bus for the whole test process: pyatspi keeps its connection to the
    first one it meets, so a second bus would be invisible to it."""
    global _accessibility_launcher
    if _accessibility_launcher is not None:
        return
    _accessibility_launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                               env=env)
    atexit.register(_stop_accessibility_bus)
    wait_until(lambda: name_has_owner("org.a11y.Bus"), "the accessibility bus")


def _stop_accessibility_bus():
    if _accessibility_launcher.poll() is None:
        _accessibility_launcher.terminate()
        _accessibility_launcher.wait(timeout=10)


_secret_service_blocked = False


def _block_secret_service():
    """Takes the Secret Service's bus name without serving it: the client meets a desktop whose
    keyring does not answer and keeps its tokens in the state file. (Otherwise the bus would start
    gnome-keyring-daemon on demand, and its first write would ask for a new keyring password on
    the test display.) Once taken, the name stays with this process."""
    global _secret_service_blocked
    if _secret_service_blocked:
        return
    if name_has_owner("org.freedesktop.secrets"):
        raise AssertionError("a Secret Service already runs on this bus; pass keyring=True")
    Gio.bus_own_name_on_connection(session_bus(), "org.freedesktop.secrets", Gio.BusNameOwnerFlags.NONE, None, None)
    wait_until(lambda: name_has_owner("org.freedesktop.secrets"), "the blocked Secret Service name")
    _secret_service_blocked = True


class KeyringDaemon:
    """A real gnome-keyring-daemon (Secret Service only) on the test's bus, with a new login
    keyring that it creates and unlocks from a password on standard input."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="quillhaven-keyring-")
        self.process = None

    def __enter__(self):
        if name_has_owner("org.freedesktop.secrets"):
            raise AssertionError("another Secret Service already runs on this bus")
        env = dict(os.environ)
        for variable in ("XDG_DATA_HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"):
            folder = os.path.join(self.folder, variable.lower())
            os.makedirs(folder, mode=0o700, exist_ok=True)
            env[variable] = folder
        self.process = subprocess.Popen(
            ["/usr/bin/gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"],
            stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
        self.process.stdin.write(b"keyring-test-password")
        self.process.stdin.close()
        wait_until(lambda: name_has_owner("org.freedesktop.secrets"), "gnome-keyring-daemon on the bus")
        return self

    def __exit__(self, *exc):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=10)
        shutil.rmtree(self.folder, ignore_errors=True)
        return False

    @staticmethod
    def lookup(schema, key):
        """The secret stored under `schema` with attribute key=`key`, or None."""
        import gi
        gi.require_version("Secret", "1")
        from gi.repository import Secret
        return Secret.password_lookup_sync(
            Secret.Schema.new(schema, Secret.SchemaFlags.NONE, {"key": Secret.SchemaAttributeType.STRING}),
            {"key": key}, None)


class AppSession:
    """The application process with a clean environment; `accessible` adds the AT-SPI bus.
    Without `keyring` the client finds no Secret Service; with it (a running KeyringDaemon, or
    True) it uses the keyring on the bus."""

    def __init__(self, app, accessible=False, home=None, keyring=None, args=(), stderr=None, env=None):
        """`home`: a folder of the caller's to keep the per-user state in across sessions (the
        caller removes it); by default a fresh one that goes away with the session. `args`: the
        command-line arguments; `stderr`: where standard error goes (a file), by default here;
        `env`: variables to set over the defaults (None as a value removes one)."""
        self.app = app
        self.keyring = keyring
        self.args = list(args)
        self.stderr = stderr
        self.accessible = accessible
        self.owns_home = home is None
        self.home = home or tempfile.mkdtemp(prefix="quillhaven-e2e-")
        self.env = dict(os.environ)
        for variable in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"):
            folder = os.path.join(self.home, variable.lower())
            os.makedirs(folder, mode=0o700, exist_ok=True)
            self.env[variable] = folder
        self.env.update(LC_ALL="C.UTF-8", TZ="UTC", GSETTINGS_BACKEND="memory")
        self.env.pop("NO_AT_BRIDGE", None)
        if accessible:
            self.env["GTK_MODULES"] = "gail:atk-bridge"
        else:
            self.env.pop("GTK_MODULES", None)
            self.env["NO_AT_BRIDGE"] = "1"
        for name, value in (env or {}).items():
            if value is None:
                self.env.pop(name, None)
            else:
                self.env[name] = value
        self.process = None

    def __enter__(self):
        if self.accessible:
            _start_accessibility_bus(self.env)
        if not self.keyring:
            _block_secret_service()
        self.process = subprocess.Popen([self.app] + self.args, env=self.env, stderr=self.stderr)
        global current_session
        current_session = self
        return self

    def __exit__(self, *exc):
        global current_session
        if current_session is self:
            current_session = None
        for process in (self.process,):
            if process and process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        if self.owns_home:
            shutil.rmtree(self.home, ignore_errors=True)
        return False

    def wait_for_exit(self, what):
        """Returns the exit status; fails when the process keeps running."""
        try:
            return self.process.wait(timeout=LIMIT)
        except subprocess.TimeoutExpired:
            raise AssertionError("quillhaven kept running after " + what) from None

    def assert_running(self, what):
        status = self.process.poll()
        if status is not None:
            raise AssertionError("quillhaven ended (status %s) after %s" % (status, what))


# --- X11 ---------------------------------------------------------------------------------------

def find_toplevel(title=TITLE):
    """The X id of the top-level window with exactly this title, or None."""
    tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True, check=True).stdout
    for line in tree.splitlines():
        match = re.match(r'\s*(0x[0-9a-f]+) "(.*)": ', line)
        if match and match.group(2) == title:
            return int(match.group(1), 16)
    return None


def window_info(window):
    out = subprocess.run(["xwininfo", "-id", hex(window)], capture_output=True, text=True, check=True).stdout
    fields = dict(re.findall(r"^\s*([A-Za-z -]+):\s+(.*)$", out, re.MULTILINE))
    return {"width": int(fields["Width"]), "height": int(fields["Height"]), "map_state": fields["Map State"]}


def normal_hints(window):
    """WM_NORMAL_HINTS as xprop prints them: {'minimum size': (w, h), 'maximum size': ...}."""
    out = subprocess.run(["xprop", "-id", hex(window), "WM_NORMAL_HINTS"],
                         capture_output=True, text=True, check=True).stdout
    return {name: (int(w), int(h))
            for name, w, h in re.findall(r"program specified (\w+ size): (\d+) by (\d+)", out)}


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _Event(ctypes.Union):
    _fields_ = [("client", _ClientMessage), ("pad", ctypes.c_long * 24)]


class X11:
    """The few Xlib calls a window manager would otherwise make for us."""

    CLIENT_MESSAGE = 33
    POINTER_ROOT = 1
    REVERT_TO_POINTER_ROOT = 2
    REVERT_TO_PARENT = 2

    def __init__(self):
        self.lib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        self.lib.XOpenDisplay.restype = ctypes.c_void_p
        self.lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.lib.XInternAtom.restype = ctypes.c_ulong
        self.lib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        self.lib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                        ctypes.POINTER(_Event)]
        self.lib.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
        self.lib.XGetInputFocus.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_ulong),
                                            ctypes.POINTER(ctypes.c_int)]
        self.lib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.display = self.lib.XOpenDisplay(None)
        if not self.display:
            raise RuntimeError("cannot open the X display")

    def close(self):
        self.lib.XCloseDisplay(self.display)

    def atom(self, name):
        return self.lib.XInternAtom(self.display, name.encode(), False)

    def request_close(self, window):
        """What a window manager sends when the user closes a window (ICCCM WM_DELETE_WINDOW)."""
        event = _Event()
        event.client.type = self.CLIENT_MESSAGE
        event.client.send_event = True
        event.client.window = window
        event.client.message_type = self.atom("WM_PROTOCOLS")
        event.client.format = 32
        event.client.data[0] = self.atom("WM_DELETE_WINDOW")
        event.client.data[1] = 0  # CurrentTime
        self.lib.XSendEvent(self.display, window, False, 0, ctypes.byref(event))
        self.lib.XSync(self.display, False)

    def reset_focus(self):
        self.lib.XSetInputFocus(self.display, self.POINTER_ROOT, self.REVERT_TO_POINTER_ROOT, 0)
        self.lib.XSync(self.display, False)

    def give_focus(self, window):
        """What a window manager does for a window that asks for the focus."""
        self.lib.XSetInputFocus(self.display, window, self.REVERT_TO_PARENT, 0)
        self.lib.XSync(self.display, False)

    def focus(self):
        window = ctypes.c_ulong()
        revert = ctypes.c_int()
        self.lib.XGetInputFocus(self.display, ctypes.byref(window), ctypes.byref(revert))
        return window.value


class Standin:
    """The stand-in service on a free loopback port, with a fresh demo database. While it runs,
    the client started by AppSession (the tests' entry point, quillhaven-e2e) talks to it rather
    than to the built-in address, so tests run beside a demo on port 8787. `PORT` is the port of
    the running stand-in."""

    PORT = None

    def __init__(self, binary, extra_args=()):
        self.binary = binary
        self.extra_args = list(extra_args)
        self.folder = tempfile.mkdtemp(prefix="quillhaven-standin-")
        self.process = None

    def _start(self, stderr):
        self.process = subprocess.Popen(
            [self.binary, "--port", "0", "--db", os.path.join(self.folder, "standin.db")] + self.extra_args,
            stdout=subprocess.PIPE, stderr=stderr, text=True)
        line = self.process.stdout.readline()
        prefix = "listening on http://127.0.0.1:"
        if not line.startswith(prefix):
            raise AssertionError("the stand-in did not start (first line: %r)" % line)
        Standin.PORT = int(line[len(prefix):])
        os.environ["QUILLHAVEN_E2E_SERVICE"] = "http://127.0.0.1:%d" % Standin.PORT

    def __enter__(self):
        self._start(subprocess.DEVNULL)
        return self

    def __exit__(self, *exc):
        os.environ.pop("QUILLHAVEN_E2E_SERVICE", None)
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=10)
        shutil.rmtree(self.folder, ignore_errors=True)
        return False

    def control(self, path, body=None):
        import json
        import urllib.request
        request = urllib.request.Request("http://127.0.0.1:%d%s" % (self.PORT, path),
                                         data=json.dumps(body or {}).encode(), method="POST",
                                         headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=10) as answer:
            return json.loads(answer.read())


def _free_udp_port():
    """A loopback UDP port nobody uses right now (dnsmasq cannot pick one itself)."""
    import socket
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class DemoDns:
    """dnsmasq with the demo's records (scripts/demo-dns.conf) on a free loopback port, which the
    client started by AppSession asks while it runs; pass `standin_args` to the Standin so its
    checks ask the same server."""

    CONFIG = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "demo-dns.conf")

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="quillhaven-dns-")
        self.process = None
        self.PORT = _free_udp_port()
        self.standin_args = ["--dns-server", "127.0.0.1:%d" % self.PORT]

    def __enter__(self):
        import getpass
        self.process = subprocess.Popen(
            ["/usr/sbin/dnsmasq", "--keep-in-foreground", "--conf-file=" + self.CONFIG, "--port=%d" % self.PORT,
             "--pid-file=" + os.path.join(self.folder, "dnsmasq.pid"), "--user=" + getpass.getuser()],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(0.3)
        if self.process.poll() is not None:
            raise AssertionError("dnsmasq did not start (is port %d taken?)" % self.PORT)
        os.environ["QUILLHAVEN_E2E_DNS"] = "127.0.0.1:%d" % self.PORT
        return self

    def __exit__(self, *exc):
        os.environ.pop("QUILLHAVEN_E2E_DNS", None)
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=10)
        shutil.rmtree(self.folder, ignore_errors=True)
        return False


def main():
    """Entry point of a test script: `--app PATH` plus unittest's own options."""
    arguments = parse_arguments()
    os.environ["QUILLHAVEN_E2E_APP"] = os.path.abspath(arguments.app)
    if arguments.standin:
        os.environ["QUILLHAVEN_E2E_STANDIN"] = os.path.abspath(arguments.standin)
    if arguments.app_id:
        os.environ["QUILLHAVEN_E2E_APP_ID"] = arguments.app_id
    unittest.main(verbosity=2)


def app_path():
    return os.environ["QUILLHAVEN_E2E_APP"]


def standin_path():
    return os.environ["QUILLHAVEN_E2E_STANDIN"]


def app_id():
    return os.environ["QUILLHAVEN_E2E_APP_ID"]


def toplevels(title=TITLE):
    """The X ids of every top-level window with exactly this title."""
    for _ in range(5):  # xwininfo fails when a window goes away while it looks
        listing = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True)
        if listing.returncode == 0:
            break
        time.sleep(0.1)
    tree = listing.stdout
    return [int(match.group(1), 16) for match in
            (re.match(r'\s*(0x[0-9a-f]+) "(.*)": ', line) for line in tree.splitlines())
            if match and match.group(2) == title]


def screenshot(path):
    """The whole X screen as a PNG (for looking at what a test saw)."""
    import gi
    gi.require_version("Gdk", "3.0")
    from gi.repository import Gdk
    root = Gdk.get_default_root_window()
    pixbuf = Gdk.pixbuf_get_from_window(root, 0, 0, root.get_width(), root.get_height())
    pixbuf.savev(path, "png", [], [])
