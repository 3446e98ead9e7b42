"""The wallet and account journey, as a user walks it through the accessibility bus: top up
through the stand-in's checkout page (opened in the "browser", paid over HTTP), come back to the
window and see the new balance; verify the phone with the code the stand-in's log shows; the
dashboard then shows the new figures."""

import datetime
import json
import os
import re
import shutil
import sys
import tempfile
import time
import unittest
import urllib.parse
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

os.environ["GTK_MODULES"] = "gail:atk-bridge"
os.environ.pop("NO_AT_BRIDGE", None)

from test_notifications import sign_in  # noqa: E402


class LoggedStandin(harness.Standin):
    """The stand-in with its log kept in a file, where a person reads texted codes."""

    def __enter__(self):
        self.log = os.path.join(self.folder, "standin.log")
        self.log_file = open(self.log, "w")
        self._start(self.log_file)
        return self

    def __exit__(self, *exc):
        result = super().__exit__(*exc)
        self.log_file.close()
        return result

    def latest_code(self):
        with open(self.log) as f:
            codes = re.findall(r"verification code is (\d{6})", f.read())
        return codes[-1] if codes else None


def install_browser(home, record):
    """A default web browser that only writes down the address it was asked to open."""
    applications = os.path.join(home, "xdg_data_home", "applications")
    os.makedirs(applications, exist_ok=True)
    script = os.path.join(home, "browser.sh")
    with open(script, "w") as f:
        f.write("#!/bin/sh\nprintf '%%s\\n' \"$1\" >> '%s'\n" % record)
    os.chmod(script, 0o755)
    with open(os.path.join(applications, "recording-browser.desktop"), "w") as f:
        f.write("[Desktop Entry]\nType=Application\nName=Recording browser\nExec=%s %%u\n"
                "MimeType=x-scheme-handler/http;x-scheme-handler/https;\n" % script)
    config = os.path.join(home, "xdg_config_home")
    os.makedirs(config, exist_ok=True)
    with open(os.path.join(config, "mimeapps.list"), "w") as f:
        f.write("[Default Applications]\nx-scheme-handler/http=recording-browser.desktop\n"
                "x-scheme-handler/https=recording-browser.desktop\n")


def read_record(record):
    if not os.path.exists(record):
        return None
    with open(record) as f:
        return f.read().strip()


def leave_and_return_to_window():
    """Keyboard focus goes elsewhere (the browser), then back to the window."""
    x11 = harness.X11()
    window = harness.find_toplevel()
    x11.lib.XSetInputFocus(x11.display, 0, 0, 0)
    x11.lib.XSync(x11.display, False)
    time.sleep(0.5)
    x11.lib.XSetInputFocus(x11.display, window, x11.REVERT_TO_POINTER_ROOT, 0)
    x11.lib.XSync(x11.display, False)
    x11.close()


class WalletJourney(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="quillhaven-e2e-home-")

    def tearDown(self):
        shutil.rmtree(self.home, ignore_errors=True)

    def test_top_up_verify_phone_then_dashboard(self):
        import accessible

        record = os.path.join(self.home, "opened.txt")
        install_browser(self.home, record)
        with LoggedStandin(harness.standin_path()) as standin:
            sign_in(self.home)
            with harness.AppSession(harness.app_path(), accessible=True, home=self.home):
                app = accessible.application()
                accessible.wait_for(app, "label", "Inbox", "the Inbox")
                accessible.click(accessible.wait_for(app, "link", "Billing"))
                accessible.wait_for(app, "label", "12500 TZS", "the balance")
                accessible.wait_for(app, "label", lambda n: n.startswith("Phone +255712345678 is not verified."),
                                    "the unverified phone line")
                amount = accessible.wait_for(app, "text", "Amount in TZS")
                accessible.set_text(amount, "5 000")
                accessible.click(accessible.wait_for(app, "push button", "Continue to payment"))
                address = harness.wait_until(
                    lambda: read_record(record), "the checkout in the browser")
                self.assertTrue(address.startswith("http://127.0.0.1:%d/billing/checkout?session=" % standin.PORT), address)

                # The person pays on the page in the browser.
                with urllib.request.urlopen(address, timeout=10) as page:
                    self.assertIn(">Pay<", page.read().decode())
                session = urllib.parse.parse_qs(urllib.parse.urlparse(address).query)["session"][0]
                form = urllib.parse.urlencode({"session": session}).encode()
                with urllib.request.urlopen(urllib.request.Request(
                        "http://127.0.0.1:%d/billing/checkout" % standin.PORT, data=form, method="POST"), timeout=10) as paid:
                    self.assertIn("Payment received", paid.read().decode())

                leave_and_return_to_window()
                accessible.wait_for(app, "label", "17500 TZS", "the new balance")
                accessible.wait_for(app, None, "Your balance is now 17500 TZS.", "the announced balance")

                # Verify the phone with the code from the stand-in's log.
                accessible.click(accessible.wait_for(app, "link", "Account settings"))
                accessible.click(accessible.wait_for(app, "push button", "Update phone", showing=False))
                accessible.wait_for(app, None, "Verification code sent to your phone.", showing=False)
                code = harness.wait_until(standin.latest_code, "the texted code in the log")
                accessible.set_text(accessible.wait_for(app, "text", "Verification code", showing=False),
                                    code[:3] + " " + code[3:])
                accessible.click(accessible.wait_for(app, "push button", "Verify phone", showing=False))
                accessible.wait_for(app, None, "Phone verified.", showing=False)
                accessible.wait_for(app, "label", "+255712345678 · Verified", showing=False)

                # The account audit, through the save dialog, under its dated name.
                accessible.click(accessible.wait_for(app, "push button", "Download account audit", showing=False))
                dialog = accessible.wait_for(app, "file chooser", None, "the save dialog")
                name_field = accessible.wait_for(dialog, "text", None, "the file name field")
                expected = "quillhaven-audit-%s.json" % datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d")
                self.assertEqual(name_field.queryText().getText(0, -1), expected)
                target = os.path.join(self.home, expected)
                accessible.set_text(name_field, target)
                accessible.click(accessible.wait_for(dialog, "push button", "Save"))
                accessible.wait_for(app, None, "Account audit saved as %s." % expected, showing=False)
                with open(target) as f:
                    audit = json.load(f)
                self.assertEqual(audit["account"]["phone_number"], "+255712345678")
                self.assertEqual(audit["wallet"]["balance_tzs"], 17500)

                accessible.click(accessible.wait_for(app, "link", "Dashboard"))
                accessible.wait_for(app, None, "Good to see you, Amina", "the greeting")
                accessible.wait_for(app, "label", "17500 TZS", "the wallet figure")

                accessible.click(accessible.wait_for(app, "link", "Billing"))
                accessible.wait_for(app, "label", "Verified account phone: +255712345678", "the verified phone line")


if __name__ == "__main__":
    harness.main()
