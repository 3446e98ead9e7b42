"""The sign-in road, as a user walks it: start on the entry page, land on the sign-in screen,
sign in with the demo account, reach the Inbox; start again and still be signed in; lose the
session on the service and be sent back to sign in."""

import json
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

os.environ["GTK_MODULES"] = "gail:atk-bridge"
os.environ.pop("NO_AT_BRIDGE", None)

DEMO_EMAIL = "demo@quillhaven.co.tz"
DEMO_PASSWORD = "quillhaven-demo"


def stored_state(home):
    path = os.path.join(home, "xdg_config_home", "quillhaven", "state.json")
    if not os.path.exists(path):
        return {}
    with open(path) as f:
        return json.load(f)


class SignInJourney(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="quillhaven-e2e-home-")

    def tearDown(self):
        shutil.rmtree(self.home, ignore_errors=True)

    def test_sign_in_stay_signed_in_and_expiry(self):
        import accessible

        with harness.Standin(harness.standin_path()) as standin:
            with harness.AppSession(harness.app_path(), accessible=True, home=self.home):
                app = accessible.application()
                # Entry page, then the Inbox sends a user without a session to sign in.
                accessible.wait_for(app, "label", "Welcome to Quillhaven", "the sign-in screen")
                identifier = accessible.wait_for(app, "text", None, "the identifier field")
                password = accessible.wait_for(app, "password text", None, "the password field")
                accessible.set_text(identifier, DEMO_EMAIL)
                accessible.set_text(password, DEMO_PASSWORD)
                accessible.click(accessible.wait_for(app, "push button", "Sign in"))
                accessible.wait_for(app, "label", "Inbox", "the Inbox after signing in")
                state = stored_state(self.home)
                self.assertTrue(state.get("quillhaven_token"))
                self.assertTrue(state.get("quillhaven_refresh_token"))
                self.assertEqual(os.stat(os.path.join(self.home, "xdg_config_home", "quillhaven",
                                                      "state.json")).st_mode & 0o777, 0o600)

            # A restart keeps the session: the Inbox again, no sign-in screen.
            with harness.AppSession(harness.app_path(), accessible=True, home=self.home):
                app = accessible.application()
                accessible.wait_for(app, "label", "Inbox", "the Inbox after a restart")
                self.assertFalse(accessible.find_all(app, "label", "Welcome to Quillhaven"))

            # The service ends every session: the next start is sent back to sign in.
            standin.control("/__standin/expire-tokens", {"refresh": True})
            with harness.AppSession(harness.app_path(), accessible=True, home=self.home):
                app = accessible.application()
                accessible.wait_for(app, "label", "Welcome to Quillhaven", "the sign-in screen after expiry")
                harness.wait_until(lambda: "quillhaven_token" not in stored_state(self.home),
                                   "the stored session to be cleared")


if __name__ == "__main__":
    harness.main()
