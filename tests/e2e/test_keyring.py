"""Where the session lives on a desktop with a keyring (a real gnome-keyring-daemon on the
test's bus): signing in puts the tokens into the keyring and nothing into the state file, a
restart finds them there, tokens an older start left in the file move into the keyring, and
signing out removes them."""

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

APP_ID = "tz.co.quillhaven.Workspace"
DEMO_EMAIL = "demo@quillhaven.co.tz"
DEMO_PASSWORD = "quillhaven-demo"


def state_path(home):
    return os.path.join(home, "xdg_config_home", "quillhaven", "state.json")


def stored_state(home):
    if not os.path.exists(state_path(home)):
        return {}
    with open(state_path(home)) as f:
        return json.load(f)


def sign_in(app, accessible):
    accessible.wait_for(app, "label", "Welcome to Quillhaven", "the sign-in screen")
    accessible.set_text(accessible.wait_for(app, "text", None, "the identifier field"), DEMO_EMAIL)
    accessible.set_text(accessible.wait_for(app, "password text", None, "the password field"), DEMO_PASSWORD)
    accessible.click(accessible.wait_for(app, "push button", "Sign in"))
    accessible.wait_for(app, "label", "Inbox", "the Inbox after signing in")


class KeyringJourney(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="quillhaven-e2e-home-")

    def tearDown(self):
        shutil.rmtree(self.home, ignore_errors=True)

    def test_tokens_live_in_the_keyring(self):
        import accessible

        lookup = harness.KeyringDaemon.lookup
        with harness.KeyringDaemon() as keyring, harness.Standin(harness.standin_path()):
            with harness.AppSession(harness.app_path(), accessible=True, home=self.home, keyring=keyring):
                app = accessible.application()
                sign_in(app, accessible)
                token = harness.wait_until(lambda: lookup(APP_ID, "quillhaven_token"), "the token in the keyring")
                harness.wait_until(lambda: lookup(APP_ID, "quillhaven_refresh_token"), "the refresh token")
                self.assertNotIn("quillhaven_token", stored_state(self.home))
                self.assertNotIn("quillhaven_refresh_token", stored_state(self.home))

            # A restart reads the session from the keyring: straight to the Inbox, and the
            # account menu has no notice about unencrypted storage.
            with harness.AppSession(harness.app_path(), accessible=True, home=self.home, keyring=keyring):
                app = accessible.application()
                accessible.wait_for(app, "label", "Inbox", "the Inbox after a restart")
                self.assertFalse(accessible.find_all(app, "label", "Welcome to Quillhaven"))
                accessible.click(accessible.wait_for(app, None, "Account menu"))
                accessible.wait_for(app, "push button", "Sign out", "the account menu")
                self.assertFalse(accessible.find_all(app, "label", "Sign-in is stored unencrypted on this computer"))

            # A session an older start kept in the file moves into the keyring.
            state = stored_state(self.home)
            state.update(quillhaven_token=token, quillhaven_refresh_token="left-in-the-file")
            with open(state_path(self.home), "w") as f:
                json.dump(state, f)
            os.chmod(state_path(self.home), 0o600)
            with harness.AppSession(harness.app_path(), accessible=True, home=self.home, keyring=keyring):
                app = accessible.application()
                accessible.wait_for(app, "label", "Inbox", "the Inbox with the session from the file")
                harness.wait_until(lambda: lookup(APP_ID, "quillhaven_refresh_token") == "left-in-the-file",
                                   "the file's refresh token in the keyring")
                harness.wait_until(lambda: "quillhaven_token" not in stored_state(self.home),
                                   "the tokens to leave the file")
                self.assertNotIn("quillhaven_refresh_token", stored_state(self.home))

                # Signing out removes them from the keyring.
                accessible.click(accessible.wait_for(app, None, "Account menu"))
                accessible.click(accessible.wait_for(app, "push button", "Sign out"))
                accessible.wait_for(app, "label", "Welcome to Quillhaven", "the sign-in screen after signing out")
                harness.wait_until(lambda: lookup(APP_ID, "quillhaven_token") is None, "the token to leave the keyring")
                harness.wait_until(lambda: lookup(APP_ID, "quillhaven_refresh_token") is None,
                                   "the refresh token to leave the keyring")


if __name__ == "__main__":
    harness.main()
