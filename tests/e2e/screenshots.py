"""Screenshots of the mail screens for a person to look at: the Inbox with a message open, the
compose dialog, the templates screen, Sent mail, Bulk send, the Dashboard, Billing, Account settings, the
domain screens and the Quillhaven Agent, at 1280 x 820 and 1000 x 700, light and dark.
Not a test. Run it on a private display:

    tests/support/private-display --bus -- /usr/bin/python3 tests/e2e/screenshots.py \\
        --app build/tests/e2e/quillhaven-e2e --standin build/standin/quillhaven-standin --out /tmp/shots
"""

import argparse
import ctypes
import json
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

os.environ["GTK_MODULES"] = "gail:atk-bridge"
os.environ.pop("NO_AT_BRIDGE", None)

from test_notifications import sign_in  # noqa: E402


def resize(width, height):
    x11 = harness.X11()
    window = harness.find_toplevel()
    x11.lib.XMoveResizeWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                          ctypes.c_uint, ctypes.c_uint]
    x11.lib.XMoveResizeWindow(x11.display, window, 0, 0, width, height)
    x11.lib.XSync(x11.display, False)
    x11.close()
    harness.wait_until(lambda: harness.window_info(window)["width"] == width, "the window at %d px" % width)
    time.sleep(0.8)


def shoot(out, name, width, height):
    import gi
    gi.require_version("Gdk", "3.0")
    from gi.repository import Gdk
    root = Gdk.get_default_root_window()
    pixbuf = Gdk.pixbuf_get_from_window(root, 0, 0, width, height)
    pixbuf.savev(os.path.join(out, name + ".png"), "png", [], [])


def shoot_domain_screens(app, out, tag, width, height):
    """Domains with both demo domains open, the add dialog, Mailboxes with a password panel,
    Sender addresses and the DNS guide."""
    import accessible

    def go(link):
        if width < 1280:
            accessible.click(accessible.wait_for(app, "push button", "Toggle sidebar"))
        accessible.click(accessible.wait_for(app, "link", link))

    go("Domains")
    accessible.wait_for(app, "heading", "Your domains")
    for name in ("kilimacoffee.co.tz", "safarilogistics.co.tz"):
        card = accessible.wait_for(app, None, name, showing=False)
        if not card.getState().contains(__import__("pyatspi").STATE_EXPANDED):
            accessible.click(card)
    time.sleep(1.5)
    shoot(out, "domains-" + tag, width, height)
    accessible.click(accessible.wait_for(app, "push button", "Add domain"))
    accessible.wait_for(app, "dialog", "Add a domain")
    time.sleep(0.5)
    shoot(out, "domains-add-" + tag, width, height)
    import pyatspi
    pyatspi.Registry.generateKeyboardEvent(0xff1b, None, pyatspi.KEY_SYM)  # Escape
    harness.wait_until(lambda: not accessible.find_all(app, "dialog", "Add a domain"), "the dialog to close")
    go("Mailboxes")
    accessible.wait_for(app, "heading", "Create a new address")
    time.sleep(0.8)
    shoot(out, "mailboxes-" + tag, width, height)
    go("Sender addresses")
    accessible.wait_for(app, "heading", "Available sender identities")
    time.sleep(0.8)
    shoot(out, "senders-" + tag, width, height)
    go("DNS setup guide")
    accessible.wait_for(app, "heading", "Configure your domain DNS")
    time.sleep(0.8)
    shoot(out, "guide-" + tag, width, height)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--standin", required=True)
    parser.add_argument("--out", required=True)
    arguments = parser.parse_args()
    os.makedirs(arguments.out, exist_ok=True)
    import accessible

    home = tempfile.mkdtemp(prefix="quillhaven-shots-")
    try:
        with harness.DemoDns() as dns, harness.Standin(arguments.standin, dns.standin_args):
            state = sign_in(home)
            for theme in ("light", "dark"):
                with open(state) as f:
                    stored = json.load(f)
                stored["theme"] = theme
                with open(state, "w") as f:
                    json.dump(stored, f)
                with harness.AppSession(arguments.app, accessible=True, home=home):
                    app = accessible.application()
                    accessible.wait_for(app, "label", "Inbox")
                    for width, height in ((1280, 820), (1000, 700)):
                        resize(width, height)
                        tag = "%s-%d" % (theme, width)
                        accessible.choose(accessible.wait_for(app, "combo box", "Choose inbox address"),
                                          "support@kilimacoffee.co.tz")
                        time.sleep(0.5)
                        shoot(arguments.out, "inbox-list-" + tag, width, height)
                        accessible.select(accessible.wait_for(
                            app, None, "rehema.said@yahoo.com, Re: Order #KC-1042 arrived damaged"))
                        accessible.wait_for(app, "heading", "Re: Order #KC-1042 arrived damaged")
                        time.sleep(0.5)
                        shoot(arguments.out, "inbox-reader-" + tag, width, height)
                        accessible.click(accessible.wait_for(app, "push button", "Compose email"))
                        compose = accessible.wait_for(app, "dialog", "Compose email")
                        accessible.choose(accessible.wait_for(compose, "combo box", "Start from a template"),
                                          "Order confirmation")
                        time.sleep(0.5)
                        shoot(arguments.out, "compose-" + tag, width, height)
                        import pyatspi
                        pyatspi.Registry.generateKeyboardEvent(0xff1b, None, pyatspi.KEY_SYM)  # Escape
                        harness.wait_until(lambda: not accessible.find_all(app, "dialog", "Compose email"),
                                           "the dialog to close")
                        if width < 1280:  # the sidebar slides over below 1280 px
                            accessible.click(accessible.wait_for(app, "push button", "Toggle sidebar"))
                            time.sleep(0.5)
                            shoot(arguments.out, "sidebar-" + tag, width, height)
                        accessible.click(accessible.wait_for(app, "link", "Templates"))
                        accessible.wait_for(app, "heading", "Saved templates")
                        time.sleep(0.5)
                        shoot(arguments.out, "templates-" + tag, width, height)
                        for link, name in (("Sent mail", "sent"), ("Bulk send", "bulk-send"), ("Dashboard", "dashboard"),
                                           ("Billing", "billing"), ("Account settings", "account")):
                            if width < 1280:
                                accessible.click(accessible.wait_for(app, "push button", "Toggle sidebar"))
                            accessible.click(accessible.wait_for(app, "link", link, showing=False))
                            time.sleep(1.0)
                            shoot(arguments.out, name + "-" + tag, width, height)
                        shoot_domain_screens(app, arguments.out, tag, width, height)
                        if width < 1280:
                            accessible.click(accessible.wait_for(app, "push button", "Toggle sidebar"))
                        accessible.click(accessible.wait_for(app, "link", "Quillhaven Agent"))
                        question = accessible.wait_for(app, "push button", "How do I set up receiving DNS?")
                        time.sleep(0.5)
                        shoot(arguments.out, "agent-" + tag, width, height)
                        accessible.click(question)
                        accessible.wait_for(app, "label", lambda name: "MX record" in name, showing=False)
                        time.sleep(0.8)
                        shoot(arguments.out, "agent-reply-" + tag, width, height)
                        if width < 1280:
                            accessible.click(accessible.wait_for(app, "push button", "Toggle sidebar"))
                        accessible.click(accessible.wait_for(app, "link", "Inbox"))
                        accessible.wait_for(app, "combo box", "Choose inbox address")
    finally:
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    main()
