"""Screenshots of the mail screens for a person to look at: the Inbox with a message open, the
compose dialog, the templates screen, Sent mail, Bulk send, the Dashboard, Billing, Account settings, the
domain screens, the Quillhaven Agent, Tempo Mail, Automations and the four developer tools tabs, at
1280 x 820 and 1000 x 700, light and dark (`--only tempo` takes Tempo Mail and Automations alone,
`--only developers` the developer tools). Not a test. Run it on a private display:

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


def shoot_tempo_screens(app, out, tag, width, height, standin_binary, standin_folder):
    """Tempo Mail empty, with a new inbox, and with a verification mail open; Automations with a
    trial draft."""
    import accessible
    import sqlite3
    import subprocess

    def go(link):
        if width < 1280:
            accessible.click(accessible.wait_for(app, "push button", "Toggle sidebar"))
        accessible.click(accessible.wait_for(app, "link", link, showing=False))

    go("Tempo Mail")
    accessible.wait_for(app, "heading", "Active addresses")
    time.sleep(0.8)
    shoot(out, "tempo-" + tag, width, height)
    accessible.click(accessible.wait_for(app, "push button", "New address"))
    accessible.wait_for(app, "label", "Waiting for email")
    time.sleep(0.8)
    shoot(out, "tempo-waiting-" + tag, width, height)
    with sqlite3.connect(os.path.join(standin_folder, "standin.db")) as db:
        address = db.execute("SELECT address FROM tempo_mailboxes ORDER BY id DESC").fetchone()[0]
    for subject, body in (("Confirm your Safari Tickets email",
                           ["--html", '<p>Karibu!</p><p><a href="https://tickets.example.co.tz/confirm?t=9f8a7">'
                                      'Confirm my email</a></p>']),
                          ("Your Duka Online verification code",
                           ["--text", "Hello,\n\nYour verification code is 482913. It expires in 10 minutes.\n\n"
                                      "Msimbo wako wa kuthibitisha ni 482913.\n\nDuka Online"])):
        subprocess.run([standin_binary, "deliver", "--port", str(harness.Standin.PORT), "--address", address,
                        "--from", "no-reply@duka.co.tz", "--subject", subject] + body,
                       check=True, stdout=subprocess.DEVNULL)
    accessible.click(accessible.wait_for(app, "toggle button", address))
    accessible.wait_for(app, "push button", "Copy code 482913")
    time.sleep(0.8)
    shoot(out, "tempo-message-" + tag, width, height)
    go("Automations")
    accessible.wait_for(app, "heading", "AI reply assistant")
    accessible.set_text(accessible.wait_for(app, "text", "Original email subject", showing=False), "Bei ya kahawa AA")
    accessible.set_text(accessible.wait_for(app, "text", "Paste the received message text", showing=False),
                        "Habari,\nNaomba kujua bei ya kilo 20 za kahawa AA kwa ajili ya duka letu Arusha.\n\n"
                        "Asante,\nBaraka")
    accessible.click(accessible.wait_for(app, "push button", "Generate draft", showing=False))
    accessible.wait_for(app, None, "Reply draft generated.", showing=False)
    time.sleep(0.8)
    shoot(out, "automations-" + tag, width, height)
def shoot_developer_screens(app, out, tag, width, height):
    """API keys with a new key shown, Webhooks with a delivery and its signature check, the Sandbox
    with an issued password and a caught message open, and SMS alerts with a new alert's key."""
    import subprocess
    import pyatspi
    import accessible

    if width < 1280:
        accessible.click(accessible.wait_for(app, "push button", "Toggle sidebar"))
    group = accessible.wait_for(app, "toggle button", "Developers")
    if not group.getState().contains(pyatspi.STATE_CHECKED):
        accessible.click(group)
    accessible.click(accessible.wait_for(app, "link", "API keys"))
    accessible.wait_for(app, "heading", "Create an API key")
    accessible.set_text(accessible.wait_for(app, "text", "Key name"), "Production integration")
    accessible.click(accessible.wait_for(app, "push button", "Create key"))
    accessible.wait_for(app, "push button", "Copy API key")
    time.sleep(0.8)
    shoot(out, "developers-keys-" + tag, width, height)

    accessible.click(accessible.wait_for(app, "page tab", "Webhooks", showing=False))
    accessible.wait_for(app, "heading", "Connect an inbox webhook")
    url = "http://127.0.0.1:9/quillhaven-hook"
    if not accessible.find_all(app, "label", url, showing=False):
        accessible.set_text(accessible.wait_for(app, "text", "Endpoint URL"), url)
        accessible.set_text(accessible.wait_for(app, "text", "Signing secret"), "kahawa ☕ secret")
        accessible.click(accessible.wait_for(app, "push button", "Add webhook"))
        accessible.wait_for(app, "label", url, showing=False)
    accessible.click(accessible.wait_for(app, "push button", "Test", showing=False))
    accessible.wait_for(app, "push button", "Verify signature", showing=False)
    accessible.click(accessible.wait_for(app, "push button", "Verify signature", showing=False))
    accessible.set_text(accessible.wait_for(app, "password text", "Secret to check the signature with",
                                            showing=False), "kahawa ☕ secret")
    accessible.wait_for(app, None, "The signature matches this secret.", showing=False)
    time.sleep(0.8)
    shoot(out, "developers-webhooks-" + tag, width, height)

    accessible.click(accessible.wait_for(app, "page tab", "Sandbox", showing=False))
    accessible.wait_for(app, "heading", "SMTP sandbox")
    accessible.click(accessible.wait_for(app, "push button", "Regenerate SMTP credentials"))
    question = accessible.wait_for(app, "alert", None)
    accessible.click(accessible.wait_for(question, "push button", "OK"))
    from test_developers import tile_value
    password = tile_value(app, "Password")
    port = tile_value(app, "Port")
    username = tile_value(app, "Username")
    folder = tempfile.mkdtemp(prefix="quillhaven-shots-mail-")
    mail = os.path.join(folder, "mail.eml")
    with open(mail, "wb") as f:
        f.write(b"From: =?UTF-8?Q?J=C3=BCrgen_Mwangi?= <dev@example.co.tz>\r\nTo: tester@example.com\r\n"
                b"Subject: =?UTF-8?Q?Ankara_ya_Machi_=E2=80=93_Kahawa_=E2=98=95?=\r\nMIME-Version: 1.0\r\n"
                b"Content-Type: multipart/mixed; boundary=b1\r\n\r\n--b1\r\n"
                b"Content-Type: text/plain; charset=utf-8\r\n\r\nHabari! The March invoice is attached.\r\n"
                b"Asante,\r\nJ\xc3\xbcrgen\r\n--b1\r\nContent-Type: application/pdf\r\n"
                b"Content-Disposition: attachment; filename=ankara-machi.pdf\r\n"
                b"Content-Transfer-Encoding: base64\r\n\r\nJVBERi0xLjQKJcOkw7zDtsOfCg==\r\n--b1--\r\n")
    subprocess.run(["curl", "-sS", "--url", "smtp://127.0.0.1:" + port, "--mail-from", "dev@example.co.tz",
                    "--mail-rcpt", "tester@example.com", "--user", username + ":" + password, "-T", mail],
                   check=True, timeout=60)
    shutil.rmtree(folder, ignore_errors=True)
    time.sleep(0.8)
    shoot(out, "developers-sandbox-" + tag, width, height)
    accessible.click(accessible.wait_for(app, "page tab", "SMS alerts", showing=False))
    accessible.wait_for(app, "heading", "SMS alerts for received email")
    accessible.click(accessible.wait_for(app, "page tab", "Sandbox", showing=False))
    message = accessible.wait_for(app, "push button", "Ankara ya Machi – Kahawa ☕", showing=False)
    accessible.click(message)
    accessible.wait_for(app, "push button", "Close message", showing=False)
    time.sleep(0.8)
    shoot(out, "developers-sandbox-reader-" + tag, width, height)

    accessible.click(accessible.wait_for(app, "page tab", "SMS alerts", showing=False))
    accessible.wait_for(app, "heading", "SMS alerts for received email")
    accessible.set_text(accessible.wait_for(app, "text", "Phone number"), "+255712345678")
    accessible.set_text(accessible.wait_for(app, "password text", "Larkline API key"), "lark-demo-key")
    accessible.click(accessible.wait_for(app, "push button", "Enable SMS alert"))
    accessible.wait_for(app, "push button", "Copy notification key")
    time.sleep(0.8)
    shoot(out, "developers-sms-" + tag, width, height)


def shoot_every_screen(app, out, tag, width, height, tr):
    """Every screen of the workspace navigation, reached by its (translated) sidebar link."""
    import pyatspi
    import accessible
    screens = ["Dashboard", "Inbox", "Tempo Mail", "Sent mail", "Bulk send", "Quillhaven Agent", "Mailboxes",
               "Domains", "DNS setup guide", "Sender addresses", "Templates", "Automations", "Billing",
               "Account settings", ("Developers", "API keys"), ("Developers", "Webhooks"), ("Developers", "Sandbox"),
               ("Developers", "SMS alerts")]
    for screen in screens:
        if width < 1280:
            accessible.click(accessible.wait_for(app, "push button", tr("Toggle sidebar")))
        if isinstance(screen, tuple):
            group = accessible.wait_for(app, "toggle button", tr(screen[0]), showing=False)
            if not group.getState().contains(pyatspi.STATE_CHECKED):
                accessible.click(group)
            screen = screen[1]
        accessible.click(accessible.wait_for(app, "link", tr(screen), showing=False))
        time.sleep(1.5)
        shoot(out, "%s-%s" % (screen.lower().replace(" ", "-"), tag), width, height)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--standin", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--only", choices=["tempo", "developers"], help="take only these screens")
    parser.add_argument("--swahili", action="store_true",
                        help="every screen in Swahili (LANG=sw_TZ.UTF-8) at 1280 x 820 and 960 x 640")
    arguments = parser.parse_args()
    os.makedirs(arguments.out, exist_ok=True)
    import accessible

    home = tempfile.mkdtemp(prefix="quillhaven-shots-")
    try:
        with harness.DemoDns() as dns, harness.Standin(arguments.standin, dns.standin_args) as standin:
            state = sign_in(home)
            if arguments.swahili:
                from test_swahili import catalogue, make_locale
                locales = tempfile.mkdtemp(prefix="quillhaven-shots-locale-")
                make_locale(locales)
                tr = catalogue(arguments.app).gettext
                env = {"LC_ALL": None, "LANG": "sw_TZ.UTF-8", "LOCPATH": locales, "LANGUAGE": None}
                with harness.AppSession(arguments.app, accessible=True, home=home, env=env):
                    app = accessible.application()
                    accessible.wait_for(app, "label", tr("Inbox"))
                    for width, height in ((1280, 820), (960, 640)):
                        resize(width, height)
                        shoot_every_screen(app, arguments.out, "sw-%d" % width, width, height, tr)
                shutil.rmtree(locales, ignore_errors=True)
                return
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
                        if arguments.only == "tempo":
                            shoot_tempo_screens(app, arguments.out, tag, width, height, arguments.standin,
                                                standin.folder)
                            continue
                        if arguments.only == "developers":
                            shoot_developer_screens(app, arguments.out, tag, width, height)
                            if width < 1280:
                                accessible.click(accessible.wait_for(app, "push button", "Toggle sidebar"))
                            accessible.click(accessible.wait_for(app, "link", "Inbox"))
                            accessible.wait_for(app, "combo box", "Choose inbox address")
                            continue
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
                        shoot_tempo_screens(app, arguments.out, tag, width, height, arguments.standin,
                                            standin.folder)
                        shoot_developer_screens(app, arguments.out, tag, width, height)
                        if width < 1280:
                            accessible.click(accessible.wait_for(app, "push button", "Toggle sidebar"))
                        accessible.click(accessible.wait_for(app, "link", "Inbox"))
                        accessible.wait_for(app, "combo box", "Choose inbox address")
    finally:
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    main()
