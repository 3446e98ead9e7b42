"""The developer tools journey, as a user walks it through the accessibility bus: issue a sandbox
SMTP password, send a message to the sandbox with curl and find it in the sandbox inbox; add a
webhook for a receiving address, have mail arrive there, see the signed event reach a loopback
receiver and the delivery show in the tab, and check its signature with the secret."""

import hashlib
import hmac
import http.server
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

os.environ["GTK_MODULES"] = "gail:atk-bridge"
os.environ.pop("NO_AT_BRIDGE", None)

from test_notifications import sign_in  # noqa: E402

SECRET = "kahawa ya asubuhi ☕"
SUBJECT = "Ankara ya Machi – ☕"


class Receiver:
    """A loopback HTTP endpoint that records what is posted to it."""

    def __init__(self):
        self.posts = []
        receiver = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
                receiver.posts.append((dict(self.headers), body))
                self.send_response(200)
                self.send_header("Content-Length", "0")
                self.end_headers()

            def log_message(self, *args):
                pass

        self.server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.server.shutdown()
        self.server.server_close()
        return False

    @property
    def url(self):
        return "http://127.0.0.1:%d/quillhaven-hook" % self.server.server_address[1]


def api(state, path):
    with open(state) as f:
        token = json.load(f)["quillhaven_token"]
    request = urllib.request.Request("http://127.0.0.1:%d%s" % (harness.Standin.PORT, path),
                                     headers={"Authorization": "Bearer " + token})
    with urllib.request.urlopen(request, timeout=10) as answer:
        return json.loads(answer.read())["data"]


def tile_value(app, caption):
    """The value of a labelled tile: the label named after the caption that is not the caption."""
    import accessible

    def find():
        for node in accessible.find_all(app, "label", caption):
            text = node.queryText().getText(0, -1)
            if text != caption:
                return text
        return None
    return harness.wait_until(find, "the %s tile" % caption)


class DevelopersJourney(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="quillhaven-e2e-home-")

    def tearDown(self):
        shutil.rmtree(self.home, ignore_errors=True)

    def test_sandbox_mail_and_a_signed_webhook(self):
        import accessible

        with harness.Standin(harness.standin_path()) as standin, Receiver() as receiver:
            state = sign_in(self.home)
            with harness.AppSession(harness.app_path(), accessible=True, home=self.home):
                app = accessible.application()
                accessible.wait_for(app, "label", "Inbox", "the Inbox")

                # The sandbox: a new password, then mail sent with curl.
                accessible.click(accessible.wait_for(app, None, "Developers", "the Developers group"))
                accessible.click(accessible.wait_for(app, "link", "Sandbox", "the Sandbox link"))
                accessible.wait_for(app, "heading", "SMTP sandbox", "the sandbox tab")
                accessible.wait_for(app, "label", "No sandbox messages received.", "the empty sandbox inbox")
                accessible.click(accessible.wait_for(app, "push button", "Regenerate SMTP credentials"))
                question = accessible.wait_for(app, "alert", None, "the confirmation")
                accessible.click(accessible.wait_for(question, "push button", "OK"))
                password = tile_value(app, "Password")
                port = tile_value(app, "Port")
                username = tile_value(app, "Username")
                accessible.wait_for(app, "push button", "Copy new password")
                accessible.wait_for(app, None, "Sandbox SMTP credentials regenerated.", showing=False)

                mail = os.path.join(self.home, "mail.eml")
                with open(mail, "wb") as f:
                    f.write(("From: dev@example.co.tz\r\nTo: tester@example.com\r\n"
                             "Subject: =?UTF-8?Q?Ankara_ya_Machi_=E2=80=93_=E2=98=95?=\r\n\r\n"
                             "Sent through the sandbox.\r\n").encode())
                sent = subprocess.run(["curl", "-sS", "--url", "smtp://127.0.0.1:" + port,
                                       "--mail-from", "dev@example.co.tz", "--mail-rcpt", "tester@example.com",
                                       "--user", username + ":" + password, "-T", mail],
                                      capture_output=True, text=True, timeout=60)
                self.assertEqual(sent.returncode, 0, sent.stderr)
                # The tab loads again when it is chosen again; the password goes with that.
                accessible.click(accessible.wait_for(app, "page tab", "API keys"))
                accessible.wait_for(app, "heading", "Create an API key", "the API keys tab")
                accessible.click(accessible.wait_for(app, "page tab", "Sandbox"))
                accessible.wait_for(app, None, SUBJECT, "the caught message", showing=False)
                self.assertFalse(accessible.find_all(app, "push button", "Copy new password", showing=False))

                # A webhook for the first receiving address, and mail arriving there.
                accessible.click(accessible.wait_for(app, "page tab", "Webhooks"))
                accessible.wait_for(app, "heading", "Connect an inbox webhook", "the webhooks tab")
                accessible.wait_for(app, "label", "No webhooks for this receiving address.")
                accessible.set_text(accessible.wait_for(app, "text", "Endpoint URL"), receiver.url)
                accessible.set_text(accessible.wait_for(app, "text", "Signing secret"), SECRET)
                accessible.click(accessible.wait_for(app, "push button", "Add webhook"))
                accessible.wait_for(app, None, "Webhook added.", "the webhook added", showing=False)
                accessible.wait_for(app, "label", receiver.url, "the endpoint listed", showing=False)

                address = api(state, "/api/inbound/addresses")[0]["id"]
                standin.control("/__standin/deliver", {"address_id": address, "from_addr": "buyer@example.com",
                                                       "subject": "Order 2041"})
                headers, body = harness.wait_until(lambda: receiver.posts and receiver.posts[0],
                                                   "the signed event at the receiver")
                expected = "sha256=" + hmac.new(SECRET.encode(), body, hashlib.sha256).hexdigest()
                self.assertEqual(headers.get("X-Quillhaven-Signature"), expected)
                self.assertEqual(json.loads(body)["data"]["message"]["subject"], "Order 2041")

                accessible.click(accessible.wait_for(app, "push button", "View deliveries", showing=False))
                accessible.wait_for(app, "label", "delivered · HTTP 200 · attempt 1", "the delivery in the tab",
                                    showing=False)
                accessible.click(accessible.wait_for(app, "push button", "Verify signature", showing=False))
                check = accessible.wait_for(app, "password text", "Secret to check the signature with", showing=False)
                accessible.set_text(check, SECRET + "!")
                accessible.wait_for(app, None, "The signature does not match this secret.", showing=False)
                accessible.set_text(check, SECRET)
                accessible.wait_for(app, None, "The signature matches this secret.", showing=False)


if __name__ == "__main__":
    harness.main()
