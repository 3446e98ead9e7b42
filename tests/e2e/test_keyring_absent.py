"""On a desktop whose Secret Service does not answer, the session stays in the state file
(mode 0600) and the account menu says so the first time it opens after each start."""

import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

os.environ["GTK_MODULES"] = "gail:atk-bridge"
os.environ.pop("NO_AT_BRIDGE", None)

NOTICE = "Sign-in is stored unencrypted on this computer"


class UnencryptedNotice(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="quillhaven-e2e-home-")

    def tearDown(self):
        shutil.rmtree(self.home, ignore_errors=True)

    def open_menu(self, app, accessible):
        accessible.click(accessible.wait_for(app, None, "Account menu"))
        return accessible.wait_for(app, "push button", "Sign out", "the account menu")

    def close_menu(self, app, accessible):
        accessible.click(accessible.wait_for(app, None, "Account menu"))
        harness.wait_until(lambda: not accessible.find_all(app, "push button", "Sign out"), "the menu to close")

    def test_notice_once_per_start(self):
        import accessible
        from test_keyring import sign_in

        with harness.Standin(harness.standin_path()):
            for start in range(2):
                with harness.AppSession(harness.app_path(), accessible=True, home=self.home):
                    app = accessible.application()
                    if start == 0:
                        sign_in(app, accessible)
                    else:
                        accessible.wait_for(app, "label", "Inbox", "the Inbox after a restart")
                    self.open_menu(app, accessible)
                    accessible.wait_for(app, "label", NOTICE, "the notice in the account menu")
                    self.close_menu(app, accessible)
                    self.open_menu(app, accessible)
                    self.assertFalse(accessible.find_all(app, "label", NOTICE))
                    self.close_menu(app, accessible)


if __name__ == "__main__":
    harness.main()
