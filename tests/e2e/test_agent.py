"""The help-agent journey, as a user walks it through the accessibility bus: open the Quillhaven
Agent, choose a suggested question, read the stand-in agent's reply, and have it read aloud. The
reading goes to a private PulseAudio server with a null sink, where the test sees the playback
stream appear, and disappear once the screen is left; without a sound server, "Listen" says so in
the error line."""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

os.environ["GTK_MODULES"] = "gail:atk-bridge"
os.environ.pop("NO_AT_BRIDGE", None)

from test_notifications import sign_in  # noqa: E402

NO_AUDIO = "No audio output is available on this computer, so the reply cannot be read aloud."


class SoundServer:
    """A PulseAudio server of the test's own that plays into a null sink; `running` is False when
    the machine has no pulseaudio."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="quillhaven-sound-")
        self.socket = os.path.join(self.folder, "native")
        self.process = None

    def __enter__(self):
        program = shutil.which("pulseaudio")
        if program:
            env = dict(os.environ, XDG_RUNTIME_DIR=self.folder, HOME=self.folder)
            self.process = subprocess.Popen(
                [program, "--daemonize=no", "--exit-idle-time=-1", "-n", "--disable-shm=yes",
                 "--use-pid-file=no", "--load=module-null-sink",
                 "--load=module-native-protocol-unix socket=%s auth-anonymous=1" % self.socket],
                env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            harness.wait_until(lambda: os.path.exists(self.socket), "the sound server")
        return self

    def __exit__(self, *exc):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=10)
        shutil.rmtree(self.folder, ignore_errors=True)
        return False

    @property
    def running(self):
        return self.process is not None and self.process.poll() is None

    @property
    def address(self):
        return "unix:" + self.socket

    def playing(self):
        """The playback streams the server is playing now."""
        listed = subprocess.run(["pactl", "--server", self.address, "list", "short", "sink-inputs"],
                                capture_output=True, text=True, check=True).stdout
        return [line for line in listed.splitlines() if line.strip()]


class AgentJourney(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="quillhaven-e2e-home-")

    def tearDown(self):
        shutil.rmtree(self.home, ignore_errors=True)

    def ask_and_listen(self, sound):
        import accessible

        app = accessible.application()
        accessible.wait_for(app, "label", "Inbox", "the Inbox")
        accessible.click(accessible.wait_for(app, "link", "Quillhaven Agent"))
        accessible.wait_for(app, "label", "Your email setup assistant · English and Swahili", "the agent screen")
        voice = accessible.wait_for(app, "push button", "Start voice input")
        self.assertFalse(voice.getState().contains(__import__("pyatspi").STATE_SENSITIVE))

        accessible.click(accessible.wait_for(app, "push button", "How do I set up receiving DNS?"))
        accessible.wait_for(app, "label", lambda name: "add the MX record" in name, "the agent's reply",
                            showing=False)
        accessible.wait_for(app, "label", "How do I set up receiving DNS?", "the question in the list",
                            showing=False)
        self.assertEqual(accessible.find_all(app, "push button", "How do I set up receiving DNS?"), [])

        listen = accessible.find_all(app, "push button", "Read response aloud", showing=False)
        self.assertEqual(len(listen), 2)  # the greeting's and the reply's
        accessible.click(listen[-1])
        return app

    def test_ask_a_suggested_question_and_listen_to_the_reply(self):
        import accessible

        with harness.Standin(harness.standin_path()), SoundServer() as sound:
            sign_in(self.home)
            try:
                # With a sound server (where the machine has pulseaudio): the reply plays, and
                # stops once the screen is left.
                if sound.running:
                    os.environ["PULSE_SERVER"] = sound.address
                    with harness.AppSession(harness.app_path(), accessible=True, home=self.home):
                        app = self.ask_and_listen(sound)
                        harness.wait_until(lambda: sound.playing(), "the reply being read aloud")
                        self.assertEqual(accessible.find_all(app, "alert", NO_AUDIO), [])
                        accessible.click(accessible.wait_for(app, "link", "Inbox"))
                        harness.wait_until(lambda: not sound.playing(), "the reading to stop")

                # Without one, "Listen" says so in the error line, which "Dismiss" clears.
                os.environ["PULSE_SERVER"] = "unix:" + os.path.join(self.home, "no-sound-server")
                with harness.AppSession(harness.app_path(), accessible=True, home=self.home):
                    app = self.ask_and_listen(None)
                    accessible.wait_for(app, "alert", NO_AUDIO, "the no-audio line")
                    accessible.click(accessible.wait_for(app, "push button", "Dismiss"))
                    harness.wait_until(lambda: not accessible.find_all(app, "alert", NO_AUDIO), "the line to clear")
            finally:
                os.environ.pop("PULSE_SERVER", None)


if __name__ == "__main__":
    harness.main()
