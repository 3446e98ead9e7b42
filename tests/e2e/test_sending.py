"""The sending journey, as a user walks it through the accessibility bus: import a campaign's
recipients from a CSV file, send it and read the totals; then find the campaign in Sent mail and
read why the refused recipient failed. What reached the service is checked on the stand-in."""

import os
import shutil
import sqlite3
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

os.environ["GTK_MODULES"] = "gail:atk-bridge"
os.environ.pop("NO_AT_BRIDGE", None)

from test_notifications import sign_in  # noqa: E402

RECIPIENTS_CSV = (b"Name,Email\n"
                  b"Juma Mushi,juma.mushi@arushahotels.co.tz\n"
                  b"Mariam Said,mariam.said@bounce.test\n"
                  b"Juma again,JUMA.MUSHI@arushahotels.co.tz\n")


class SendingJourney(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="quillhaven-e2e-home-")
        self.files = tempfile.mkdtemp(prefix="quillhaven-e2e-files-")

    def tearDown(self):
        shutil.rmtree(self.home, ignore_errors=True)
        shutil.rmtree(self.files, ignore_errors=True)

    def test_campaign_from_a_csv_file_then_its_delivery_details(self):
        import accessible

        csv = os.path.join(self.files, "customers.csv")
        with open(csv, "wb") as f:
            f.write(RECIPIENTS_CSV)
        with harness.Standin(harness.standin_path()) as standin:
            sign_in(self.home)
            with harness.AppSession(harness.app_path(), accessible=True, home=self.home):
                app = accessible.application()
                accessible.wait_for(app, "label", "Inbox", "the Inbox")

                accessible.click(accessible.wait_for(app, "link", "Bulk send"))
                accessible.wait_for(app, "heading", "Campaign details", "the bulk send screen")
                accessible.wait_for(app, "push button", "Send to 0 recipients", showing=False)
                accessible.click(accessible.wait_for(app, "push button", "Import recipients…"))
                chooser = accessible.wait_for(app, "file chooser", None, "the file chooser")
                accessible.type_location(chooser, csv, accept="Import")
                accessible.wait_for(app, None, "· 2 unique addresses", "the imported recipients")
                accessible.set_text(accessible.wait_for(app, "text", "Subject", showing=False), "Sampuli ya msimu mpya")
                accessible.set_text(accessible.wait_for(app, "text", "Message", showing=False), "Habari, sampuli zimefika.")
                accessible.click(accessible.wait_for(app, "push button", "Send to 2 recipients", showing=False))
                accessible.wait_for(app, "heading", "Campaign submitted", "the campaign totals", showing=False)
                for name, value in (("Recipients", "2"), ("Accepted", "1"), ("Failed", "1")):
                    shown = [n.queryText().getText(0, -1) for n in accessible.find_all(app, "label", name, showing=False)]
                    self.assertIn(value, shown, name)
                with sqlite3.connect(os.path.join(standin.folder, "standin.db")) as db:
                    stored = db.execute(
                        "SELECT r.recipient, e.status FROM outbound_emails e JOIN outbound_recipients r "
                        "ON r.email_id = e.id WHERE e.subject = ? AND e.category = 'bulk' ORDER BY r.recipient",
                        ("Sampuli ya msimu mpya",)).fetchall()
                self.assertEqual(stored, [("juma.mushi@arushahotels.co.tz", "sent"),
                                          ("mariam.said@bounce.test", "failed")])

                accessible.click(accessible.wait_for(app, "link", "Sent mail"))
                accessible.wait_for(app, "heading", "Delivery history", "the sent mail screen")
                accessible.click(accessible.wait_for(app, "push button", "Sampuli ya msimu mpya, Failed"))
                accessible.wait_for(app, None, "Delivery details · Sampuli ya msimu mpya", "the delivery details",
                                    showing=False)
                accessible.wait_for(app, None, "Delivery error: RECIPIENT_REJECTED", showing=False)
                accessible.wait_for(app, None, lambda name: name.startswith("550 5.1.2"), "the server's reason",
                                    showing=False)


if __name__ == "__main__":
    harness.main()
