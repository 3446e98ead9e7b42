"""Whole journeys without the pointer: the Inbox by its single keys (j/k to the third message,
r to reply, Ctrl+Enter to send, the focus back on that message), compose from a template with
Tab and the arrow keys, and Billing reached through the Ctrl+K palette. Keys go in through the
accessibility bus as a keyboard's would (XTEST)."""

import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

os.environ["GTK_MODULES"] = "gail:atk-bridge"
os.environ.pop("NO_AT_BRIDGE", None)

from test_mail import service  # noqa: E402
from test_notifications import sign_in  # noqa: E402


class KeyboardJourney(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="quillhaven-e2e-home-")

    def tearDown(self):
        shutil.rmtree(self.home, ignore_errors=True)

    def test_inbox_reply_compose_and_palette_by_keyboard(self):
        import accessible
        palette_title = "Go to"

        with harness.Standin(harness.standin_path()):
            state = sign_in(self.home)
            with harness.AppSession(harness.app_path(), accessible=True, home=self.home):
                app = accessible.application()
                x11 = harness.X11()
                self.addCleanup(x11.close)
                x11.give_focus(harness.wait_until(harness.find_toplevel, "the main window"))

                listing = accessible.wait_for(app, "list box", "Messages", "the message list")
                entries = harness.wait_until(
                    lambda: [n for n in accessible.find_all(listing, "list item") if n.name] if
                    len(accessible.find_all(listing, "list item")) >= 3 else None, "three messages")
                third = entries[2].name
                subject = third.split(", ", 1)[1]

                # j three times: the third message is open and its entry has the focus; k and j
                # move back and forth.
                accessible.press("j", "j", "j")
                accessible.wait_for_focus(app, "list item", third, "the focus on the third message")
                accessible.wait_for(app, "heading", subject, "the third message in the reader")
                accessible.press("k")
                accessible.wait_for_focus(app, "list item", entries[1].name, "the focus on the second message")
                accessible.press("j")
                accessible.wait_for_focus(app, "list item", third)

                # r: the reply field; the single keys are text there. Ctrl+Enter sends, and the
                # focus is back on the same message.
                accessible.press("r")
                reply = accessible.wait_for_focus(app, "text", lambda name: name.startswith("Reply to "),
                                                  "the focus in the reply field")
                accessible.type_text("Asante, tunakuja kesho jioni.")
                harness.wait_until(lambda: reply.queryText().getText(0, -1) == "Asante, tunakuja kesho jioni.",
                                   "the typed reply, j and k included")
                accessible.press("Control_L+Return")
                accessible.wait_for(app, None, "Your reply was accepted for delivery.", "the reply to be sent")
                accessible.wait_for_focus(app, "list item", third, "the focus back on the replied message")
                sent = service(state, "GET", "/api/outbound/emails?per_page=1")["data"][0]
                self.assertEqual(sent["subject"], "Re: " + subject)

                # Escape leaves a field for the list: / focuses the search, Escape comes back.
                accessible.press("slash")
                accessible.wait_for_focus(app, "text", None, "the focus in the search field")
                accessible.press("Escape")
                accessible.wait_for_focus(app, "list item", third, "the focus back in the list")

                # c: compose; the template and its values by Tab and the arrow keys; Enter sends.
                accessible.press("c")
                compose = accessible.wait_for(app, "dialog", "Compose email", "the compose dialog")
                x11.give_focus(harness.wait_until(lambda: harness.find_toplevel("Compose email"), "its window"))
                accessible.wait_for_focus(app, "text", "To", "the focus in To")
                accessible.type_text("juma.mushi@arushahotels.co.tz")
                # The template picker follows To (its focus is not announced on the bus, so the
                # choice is what shows it was reached).
                combo = accessible.wait_for(compose, "combo box", "Start from a template")
                accessible.press("Tab")
                for _ in range(10):
                    if accessible._active_name(combo) == "Monthly price list":
                        break
                    accessible.press("Down")
                self.assertEqual(accessible._active_name(combo), "Monthly price list")
                accessible.tab_to(app, "text", "name")
                accessible.type_text("Juma")
                accessible.tab_to(app, "text", "month")
                accessible.type_text("March")
                accessible.tab_to(app, "push button", "Send email")
                accessible.press("Return")
                harness.wait_until(lambda: not accessible.find_all(app, "dialog", "Compose email"),
                                   "the dialog to close after sending")
                sent = service(state, "GET", "/api/outbound/emails?per_page=1")["data"][0]
                self.assertEqual(sent["subject"], "Kilima Coffee price list – March")
                self.assertEqual(sent["to_addresses"], ["juma.mushi@arushahotels.co.tz"])
                del compose

                # Ctrl+K: a few letters find Billing; Enter goes there.
                accessible.press("Control_L+k")
                x11.give_focus(harness.wait_until(lambda: harness.find_toplevel(palette_title), "the palette"))
                accessible.wait_for_focus(app, "text", "Find a screen, address or action", "the palette's field")
                accessible.type_text("bill")
                accessible.wait_for(app, "list item", "Billing, Screen", "Billing among the matches")
                accessible.press("Return")
                accessible.wait_for(app, "heading", "Billing", "the Billing screen")


if __name__ == "__main__":
    harness.main()
