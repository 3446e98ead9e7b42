"""The client in Swahili: started under LANG=sw_TZ.UTF-8 (a locale this test makes from the
system's locale sources), a handful of screens show the catalogue's texts, amounts are grouped as
Tanzania writes them; choosing English in the account menu is remembered and applies at the next
start."""

import gettext
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

os.environ["GTK_MODULES"] = "gail:atk-bridge"
os.environ.pop("NO_AT_BRIDGE", None)

from test_notifications import sign_in  # noqa: E402


def catalogue(app=None):
    """The Swahili catalogue of the build the application (by default the one under test) belongs to."""
    folder = os.path.dirname(os.path.abspath(app or harness.app_path()))
    while folder != "/" and not os.path.isdir(os.path.join(folder, "locale")):
        folder = os.path.dirname(folder)
    return gettext.translation("quillhaven", localedir=os.path.join(folder, "locale"), languages=["sw"])


def make_locale(folder):
    """sw_TZ.UTF-8 compiled into `folder` (for LOCPATH), without touching the system."""
    subprocess.run(["localedef", "--no-archive", "-i", "sw_TZ", "-f", "UTF-8", os.path.join(folder, "sw_TZ.UTF-8")],
                   check=True, capture_output=True)


class SwahiliJourney(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="quillhaven-e2e-home-")
        self.locales = tempfile.mkdtemp(prefix="quillhaven-e2e-locale-")
        make_locale(self.locales)

    def tearDown(self):
        shutil.rmtree(self.home, ignore_errors=True)
        shutil.rmtree(self.locales, ignore_errors=True)

    def test_screens_in_swahili_and_back_to_english(self):
        import accessible

        sw = catalogue().gettext
        self.assertEqual(sw("Inbox"), "Kikasha")  # the catalogue is the build's
        swahili = {"LC_ALL": None, "LANG": "sw_TZ.UTF-8", "LOCPATH": self.locales, "LANGUAGE": None}
        with harness.Standin(harness.standin_path()):
            state = sign_in(self.home)
            with harness.AppSession(harness.app_path(), accessible=True, home=self.home, env=swahili):
                app = accessible.application()
                # The Inbox and the workspace navigation.
                accessible.wait_for(app, "label", sw("Inbox"), "the Inbox heading in Swahili")
                accessible.wait_for(app, "list box", sw("Messages"), "the message list in Swahili")
                for name in ("Dashboard", "Domains", "Billing", "Templates"):
                    accessible.wait_for(app, "link", sw(name), "the %s link in Swahili" % name)
                accessible.wait_for(app, "push button", sw("Compose email"), "compose in Swahili")

                # Billing: its heading, and the balance grouped with commas.
                accessible.click(accessible.wait_for(app, "link", sw("Billing")))
                accessible.wait_for(app, "heading", sw("Billing"), "the Billing screen in Swahili")
                harness.wait_until(lambda: accessible.find_all(
                    app, None, lambda name: bool(re.fullmatch(r"\d{1,3}(,\d{3})* TZS", name or ""))),
                    "the balance as 12,500 TZS")

                # Domains and the DNS guide.
                accessible.click(accessible.wait_for(app, "link", sw("Domains")))
                accessible.wait_for(app, "heading", sw("Domains"), "the Domains screen in Swahili", showing=False)

                # The account menu offers the languages and says when the choice applies.
                accessible.click(accessible.wait_for(app, None, sw("Account menu"), "the account menu in Swahili"))
                accessible.wait_for(app, None, sw("Takes effect the next time Quillhaven starts."),
                                    "the note under the languages")
                english = accessible.wait_for(app, "radio button", "English")
                accessible.click(english)
                harness.wait_until(lambda: json.load(open(state)).get("language") == "en",
                                   "English stored as the language")

            # The next start is in English, whatever the locale says.
            with harness.AppSession(harness.app_path(), accessible=True, home=self.home, env=swahili):
                app = accessible.application()
                accessible.wait_for(app, "label", "Inbox", "the Inbox heading in English")
                accessible.wait_for(app, "link", "Billing", "the navigation in English")


if __name__ == "__main__":
    harness.main()
