"""The mail journey, as a user walks it through the accessibility bus: pick an address, open an
unread message (the bell's count drops by one), save its attachment, reply; compose from a
template with an attachment and find it in Sent mail with its delivery details; create, edit and
delete a template. What reached the service is
checked on the stand-in."""

import json
import os
import re
import shutil
import sqlite3
import sys
import tempfile
import unittest
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

os.environ["GTK_MODULES"] = "gail:atk-bridge"
os.environ.pop("NO_AT_BRIDGE", None)

from test_notifications import sign_in  # noqa: E402

DELIVERY_NOTE = b"Delivery note KC-1042\nBags: 2\nSigned: R. Said\n"


def service(state, method, path, body=None):
    with open(state) as f:
        token = json.load(f).get("quillhaven_token", "")
    request = urllib.request.Request("http://127.0.0.1:%d%s" % (harness.Standin.PORT, path), method=method,
                                     data=json.dumps(body).encode() if body is not None else None,
                                     headers={"Authorization": "Bearer " + token, "Content-Type": "application/json"})
    with urllib.request.urlopen(request, timeout=10) as answer:
        return json.loads(answer.read())


def unread_count(app, accessible):
    bell = accessible.wait_for(app, None, lambda name: name.endswith(" unread emails"), "the bell with a count")
    return int(re.match(r"(\d+)", bell.name).group(1))


class MailJourney(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="quillhaven-e2e-home-")
        self.files = tempfile.mkdtemp(prefix="quillhaven-e2e-files-")

    def tearDown(self):
        shutil.rmtree(self.home, ignore_errors=True)
        shutil.rmtree(self.files, ignore_errors=True)

    def test_read_save_reply_compose_and_templates(self):
        import accessible

        with harness.Standin(harness.standin_path()) as standin:
            state = sign_in(self.home)
            with harness.AppSession(harness.app_path(), accessible=True, home=self.home):
                app = accessible.application()
                accessible.wait_for(app, "label", "Inbox", "the Inbox")
                before = unread_count(app, accessible)

                # Pick the support address and open the unread message with attachments.
                accessible.choose(accessible.wait_for(app, "combo box", "Choose inbox address"),
                                  "support@kilimacoffee.co.tz")
                accessible.select(accessible.wait_for(
                    app, None, "rehema.said@yahoo.com, Re: Order #KC-1042 arrived damaged", "the unread message"))
                accessible.wait_for(app, "heading", "Re: Order #KC-1042 arrived damaged", "the reader")
                harness.wait_until(lambda: unread_count(app, accessible) == before - 1, "the bell to drop by one")

                # Save the text attachment through the save dialog and compare the bytes.
                accessible.click(accessible.wait_for(app, "push button",
                                                     lambda name: name.startswith("delivery-note.txt, ")))
                dialog = accessible.wait_for(app, "file chooser", None, "the save dialog")
                target = os.path.join(self.files, "note.txt")
                accessible.set_text(accessible.wait_for(dialog, "text", None, "the file name field"), target)
                accessible.click(accessible.wait_for(dialog, "push button", "Save"))
                harness.wait_until(lambda: os.path.exists(target) and open(target, "rb").read() == DELIVERY_NOTE,
                                   "the attachment saved byte for byte")

                # Reply.
                reply = accessible.wait_for(app, "text", "Reply to rehema.said@yahoo.com...", "the reply box")
                accessible.set_text(reply, "Pole sana! A new bag goes out tomorrow.")
                accessible.click(accessible.wait_for(app, "push button", "Send reply"))
                accessible.wait_for(app, None, "Your reply was accepted for delivery.", "the reply to be sent")

                # Compose from a template, with an attachment.
                attachment = os.path.join(self.files, "price-list.csv")
                with open(attachment, "wb") as f:
                    f.write(b"grade,price_tzs\nAA,24000\nAB,21000\n")
                accessible.click(accessible.wait_for(app, "push button", "Compose email"))
                compose = accessible.wait_for(app, "dialog", "Compose email", "the compose dialog")
                accessible.set_text(accessible.wait_for(compose, "text", "To"), "juma.mushi@arushahotels.co.tz")
                accessible.choose(accessible.wait_for(compose, "combo box", "Start from a template"),
                                  "Monthly price list")
                accessible.set_text(accessible.wait_for(compose, "text", "name"), "Juma")
                accessible.set_text(accessible.wait_for(compose, "text", "month"), "March")
                accessible.click(accessible.wait_for(compose, "push button", "Choose files…", showing=False))
                chooser = accessible.wait_for(app, "file chooser", None, "the file chooser")
                accessible.type_location(chooser, attachment)
                accessible.wait_for(compose, "push button", "Remove price-list.csv", "the chosen file in the list",
                                    showing=False)
                accessible.click(accessible.wait_for(compose, "push button", "Send email"))
                harness.wait_until(lambda: not accessible.find_all(app, "dialog", "Compose email"),
                                   "the dialog to close after sending")
                sent = service(state, "GET", "/api/outbound/emails?per_page=1")["data"][0]
                self.assertEqual(sent["subject"], "Kilima Coffee price list – March")
                with sqlite3.connect(os.path.join(standin.folder, "standin.db")) as db:
                    attached = db.execute("SELECT filename, size FROM outbound_attachments WHERE email_id = ?",
                                          (sent["id"],)).fetchall()
                self.assertEqual(attached, [("price-list.csv", os.path.getsize(attachment))])

                # The message just sent is in Sent mail, with its delivery details.
                accessible.click(accessible.wait_for(app, "link", "Sent mail"))
                accessible.wait_for(app, "heading", "Delivery history", "the sent mail screen")
                accessible.click(accessible.wait_for(app, "push button", "Kilima Coffee price list – March, Accepted"))
                accessible.wait_for(app, None, "Delivery details · Kilima Coffee price list – March",
                                    "the delivery details", showing=False)

                # Templates: create, edit, delete.
                accessible.click(accessible.wait_for(app, "link", "Templates"))
                accessible.wait_for(app, "heading", "Saved templates", "the templates screen")
                accessible.click(accessible.wait_for(app, "push button", "New template"))
                accessible.set_text(accessible.wait_for(app, "text", "Template name"), "Delivery delay")
                accessible.set_text(accessible.wait_for(app, "text", "Subject"), "Your order {{order_number}}")
                accessible.set_text(accessible.wait_for(app, "text", "Plain-text body"),
                                    "Habari {{name}}, your order is one day late.")
                accessible.click(accessible.wait_for(app, "push button", "Create template"))
                accessible.wait_for(app, None, "Template created.", "the template to be created")
                accessible.click(accessible.wait_for(app, "push button", "Edit Delivery delay"))
                accessible.set_text(accessible.wait_for(app, "text", "Template name"), "Delivery delayed")
                accessible.click(accessible.wait_for(app, "push button", "Save changes"))
                accessible.wait_for(app, None, "Template updated.", "the template to be updated")
                accessible.click(accessible.wait_for(app, "push button", "Delete Delivery delayed"))
                question = accessible.wait_for(app, "alert", None, "the delete confirmation")
                accessible.click(accessible.wait_for(question, "push button", "OK"))
                accessible.wait_for(app, None, "Template deleted.", "the template to be deleted")
                names = [t["name"] for t in service(state, "GET", "/api/outbound/templates")["data"]]
                self.assertNotIn("Delivery delayed", names)
                self.assertNotIn("Delivery delay", names)


if __name__ == "__main__":
    harness.main()
