"""The main window of the real binary: its title, start size and size limits as the window
manager sees them, and that closing it ends the application."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

# dogtail refuses to start unless it believes accessibility is on.
os.environ["GTK_MODULES"] = "gail:atk-bridge"
os.environ.pop("NO_AT_BRIDGE", None)


class MainWindowTest(unittest.TestCase):
    def test_window_sizes_and_close(self):
        with harness.AppSession(harness.app_path(), accessible=True) as session:
            from dogtail import tree
            from dogtail.config import config
            from dogtail.predicate import GenericPredicate

            config.searchShowingOnly = False
            config.searchCutoffCount = int(harness.LIMIT / config.searchBackoffDuration)
            config.logDebugToStdOut = False
            config.logDebugToFile = False
            frame = tree.root.findChild(GenericPredicate(roleName="frame", name=harness.TITLE),
                                        recursive=True, retry=True)
            self.assertEqual(frame.name, harness.TITLE)

            window = harness.wait_until(harness.find_toplevel, "the main window on the display")
            harness.wait_until(lambda: harness.window_info(window)["map_state"] == "IsViewable",
                               "the main window to be mapped")
            info = harness.window_info(window)
            self.assertEqual((info["width"], info["height"]), (1280, 820))

            hints = harness.normal_hints(window)
            self.assertEqual(hints.get("minimum size"), (960, 640))
            self.assertNotIn("maximum size", hints)

            x11 = harness.X11()
            try:
                x11.request_close(window)
            finally:
                x11.close()
            self.assertEqual(session.wait_for_exit("its main window was closed"), 0)


if __name__ == "__main__":
    harness.main()
