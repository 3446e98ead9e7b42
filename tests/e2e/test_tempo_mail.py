"""The Tempo Mail journey, as a user walks it through the accessibility bus: create a temporary
inbox, have a verification mail delivered to it from outside (the stand-in's deliver command),
see it arrive by the screen's own refresh, and press "Copy code" to put the code on the clipboard.
A verification link shows its whole address before anything could open it."""

import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

os.environ["GTK_MODULES"] = "gail:atk-bridge"
os.environ.pop("NO_AT_BRIDGE", None)

from test_notifications import sign_in  # noqa: E402


def clipboard_text():
    import gi
    gi.require_version("Gtk", "3.0")
    gi.require_version("Gdk", "3.0")
    from gi.repository import Gdk, Gtk
    return Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).wait_for_text()


class TempoMailJourney(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="quillhaven-e2e-home-")

    def tearDown(self):
        shutil.rmtree(self.home, ignore_errors=True)

    def deliver(self, address, subject, *body):
        subprocess.run([harness.standin_path(), "deliver", "--port", str(harness.Standin.PORT), "--address", address,
                        "--from", "no-reply@duka.co.tz", "--subject", subject] + list(body),
                       check=True, stdout=subprocess.DEVNULL)

    def test_a_verification_code_reaches_the_clipboard(self):
        import accessible

        with harness.Standin(harness.standin_path()) as standin:
            sign_in(self.home)
            with harness.AppSession(harness.app_path(), accessible=True, home=self.home):
                app = accessible.application()
                accessible.wait_for(app, "label", "Inbox", "the Inbox")

                accessible.click(accessible.wait_for(app, "link", "Tempo Mail"))
                accessible.wait_for(app, "label", "No active temporary inbox", "the empty Tempo Mail screen")
                accessible.click(accessible.wait_for(app, "push button", "New address"))
                accessible.wait_for(app, "label", "Waiting for email", "the new, empty inbox")
                accessible.wait_for(app, "list", "Active temporary addresses")
                with sqlite3.connect(os.path.join(standin.folder, "standin.db")) as db:
                    address = db.execute("SELECT address FROM tempo_mailboxes ORDER BY id DESC").fetchone()[0]
                accessible.wait_for(app, "toggle button", address, "the inbox in the list")

                self.deliver(address, "Thibitisha akaunti yako",
                             "--text", "Habari,\nMsimbo wako wa kuthibitisha ni 839204.\n"
                                       "Kwa msaada piga simu 0712 345 678.")
                # No button pressed: the screen's own refresh brings it.
                copy = accessible.wait_for(app, "push button", "Copy code 839204", "the code button")
                accessible.wait_for(app, "list", "Messages in selected inbox")
                self.assertFalse(accessible.find_all(app, "push button", "Copy code 0712"))
                accessible.click(copy)
                harness.wait_until(lambda: clipboard_text() == "839204", "the code on the clipboard")

                self.deliver(address, "Confirm your email", "--html",
                             '<p>Welcome!</p><a href="https://duka.co.tz/confirm?t=Zx81">Confirm my email</a>')
                accessible.click(accessible.wait_for(app, "toggle button", address))  # refresh now
                accessible.click(accessible.wait_for(app, "toggle button",
                                                     "no-reply@duka.co.tz, Confirm your email", "the second mail"))
                body = accessible.wait_for(app, "text", "Message body")
                harness.wait_until(lambda: body.queryText().getText(0, -1)
                                   == "Formatted email content is available but has no text preview.",
                                   "the note instead of the HTML")
                accessible.click(accessible.wait_for(app, "push button", "Open link"))
                accessible.wait_for(app, "label", "https://duka.co.tz/confirm?t=Zx81", "the whole address")
                accessible.wait_for(app, "push button", "Open in browser")
                accessible.click(accessible.wait_for(app, "push button", "Cancel"))
                harness.wait_until(lambda: not accessible.find_all(app, "push button", "Open in browser"),
                                   "the address to go")


if __name__ == "__main__":
    harness.main()
