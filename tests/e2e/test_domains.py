"""The domains journey, as a user walks it through the accessibility bus: open the demo's
verified domain and see what public DNS holds for its records, add a new domain and find its
card, follow the DNS guide there and back, and give the waiting "hello" mailbox its receiving
address. The stand-in's checks and the screen's own lookups ask the demo's dnsmasq."""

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


class DomainsJourney(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="quillhaven-e2e-home-")

    def tearDown(self):
        shutil.rmtree(self.home, ignore_errors=True)

    def test_domain_records_a_new_domain_and_a_mailbox_address(self):
        import accessible

        with harness.DemoDns() as dns, harness.Standin(harness.standin_path(), dns.standin_args) as standin:
            sign_in(self.home)
            with harness.AppSession(harness.app_path(), accessible=True, home=self.home):
                app = accessible.application()
                accessible.wait_for(app, "label", "Inbox", "the Inbox")

                accessible.click(accessible.wait_for(app, "link", "Domains"))
                accessible.wait_for(app, "heading", "Your domains", "the domains screen")
                accessible.click(accessible.wait_for(app, None, "kilimacoffee.co.tz", "the verified domain's card"))
                accessible.wait_for(app, "push button", "Copy MX value", "the MX record", showing=False)
                accessible.wait_for(app, "label", "Public DNS: Found", "the client's own lookup", showing=False)
                accessible.click(accessible.wait_for(app, None, "safarilogistics.co.tz", "the pending domain's card", showing=False))
                accessible.wait_for(app, "label", "Public DNS: Not found", "an unpublished record", showing=False)

                accessible.click(accessible.wait_for(app, "push button", "Add domain"))
                dialog = accessible.wait_for(app, "dialog", "Add a domain", "the add dialog")
                accessible.set_text(accessible.wait_for(dialog, "text", "Domain name"), "  Mbeya-Grocers.CO.TZ. ")
                accessible.click(accessible.wait_for(dialog, "push button", "Add domain"))
                harness.wait_until(lambda: not accessible.find_all(app, "dialog", "Add a domain"), "the dialog to close")
                accessible.wait_for(app, None, "mbeya-grocers.co.tz", "the new domain's card", showing=False)
                with sqlite3.connect(os.path.join(standin.folder, "standin.db")) as db:
                    stored = [row[0] for row in db.execute(
                        "SELECT domain FROM sending_domains UNION ALL SELECT domain FROM inbound_domains "
                        "UNION ALL SELECT domain FROM workspaces WHERE domain LIKE 'mbeya%'")]
                self.assertEqual(stored.count("mbeya-grocers.co.tz"), 3, stored)

                accessible.click(accessible.wait_for(app, "push button", "DNS setup guide"))
                accessible.wait_for(app, "heading", "Configure your domain DNS", "the guide")
                accessible.click(accessible.wait_for(app, "push button", "Back to domains"))
                accessible.wait_for(app, "heading", "Your domains", "the domains screen again")

                accessible.click(accessible.wait_for(app, "link", "Mailboxes"))
                accessible.wait_for(app, "heading", "Create a new address", "the mailboxes screen")
                accessible.wait_for(app, "label", "Receiving address needs setup", "the hello mailbox", showing=False)
                accessible.set_text(accessible.wait_for(app, "text", "Address name"), "Hello")
                accessible.click(accessible.wait_for(app, "push button", "Create mailbox"))
                harness.wait_until(lambda: not accessible.find_all(app, "label", "Receiving address needs setup",
                                                                   showing=False), "hello to receive")
                accessible.wait_for(app, "push button", "Remove hello", "the new address's remove button", showing=False)


if __name__ == "__main__":
    harness.main()
