"""merivo-host --serve driven through its HTTP requests, as the page sends them, on the dialog probe module
(tests/e2e/dialog_probe, a test fixture, not the add-on). No browser is needed.

  server_api_test.py --host merivo-host --probe dialog_probe.so --project DIR --work DIR
"""

import argparse
import json
import os
import socket
import subprocess
import sys
import threading
import unittest
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from hostrun import ServedHost  # noqa: E402

ARGS = None


def dialog_of(state):
    """What a refusal must leave alone: the open dialogs and the host's menu and service."""
    return json.dumps({"open": state["open"], "dialog": state["dialog"], "host": state.get("host"),
                       "waiting": state["waiting"]}, sort_keys=True)


class ServedTest(unittest.TestCase):
    def setUp(self):
        self.host = ServedHost(ARGS.host, ARGS.probe, ARGS.project, os.path.join(ARGS.work, self.id().split(".")[-1]))
        self.addCleanup(self.host.close)
        self.host.wait_until_ready()

    def ok(self, action, body=None, **kwargs):
        status, answer = self.host.post(action, body, **kwargs)
        self.assertEqual(status, 200, f"{action} {body}: {answer.get('error')}")
        return answer["state"]

    def refused(self, status, message, action, body=None, **kwargs):
        """The request is refused with that status and a message holding `message`, and changes nothing."""
        before = self.host.state()
        got, answer = self.host.post(action, body, **kwargs)
        self.assertEqual(got, status, f"{action} {body}: {answer}")
        self.assertIn(message, answer.get("error", ""))
        self.assertEqual(dialog_of(self.host.state()), dialog_of(before), f"{action} {body} changed the state")
        return answer


class Guards(ServedTest):
    """Requests that did not come from the served page are refused before they reach the session."""

    def test_requests_from_elsewhere_are_refused(self):
        h = self.host
        port = h.port
        cases = [
            ("another host name", "GET", "/", None, {"Host": f"attacker.example:{port}"}, 403, "Host header"),
            ("another port", "GET", "/", None, {"Host": f"127.0.0.1:{port + 1}"}, 403, "Host header"),
            ("a state request without the token", "GET", "/api/state", None, {"X-Merivo-Tab": "tab-1"}, 403, "token"),
            ("a post from another site", "POST", "/api/menu", b'{"item":1}',
             {"Origin": "http://attacker.example", "Content-Type": "application/json", "X-Merivo-Token": h.token,
              "X-Merivo-Tab": "tab-1"}, 403, "another site"),
            ("a post of a form", "POST", "/api/menu", b"item=1",
             {"Content-Type": "application/x-www-form-urlencoded", "X-Merivo-Token": h.token, "X-Merivo-Tab": "tab-1"},
             415, "JSON"),
            ("a wrong token", "POST", "/api/menu", b'{"item":1}',
             {"Content-Type": "application/json", "X-Merivo-Token": "0" * 32, "X-Merivo-Tab": "tab-1"}, 403, "token"),
            ("no tab", "POST", "/api/menu", b'{"item":1}',
             {"Content-Type": "application/json", "X-Merivo-Token": h.token}, 400, "tab"),
        ]
        before = h.state()
        for name, method, path, body, headers, status, message in cases:
            with self.subTest(name):
                got, text = h.raw(method, path, body, headers)
                self.assertEqual(got, status, text)
                self.assertIn(message, json.loads(text)["error"])
        self.assertEqual(dialog_of(h.state()), dialog_of(before))
        self.assertNotIn("service 32620 kind", h.transcript())

    def test_only_the_printed_address_opens_the_page(self):
        h = self.host
        cases = [
            # name, path, status, whether the page holds the token
            ("no token", "/", 403, False),
            ("a wrong token", "/?token=" + "0" * 32, 403, False),
            ("a token one character short", "/?token=" + h.token[:-1], 403, False),
            ("the printed address", "/?token=" + h.token, 200, True),
        ]
        for name, path, status, holds in cases:
            with self.subTest(name):
                got, page = h.raw("GET", path, headers={"Host": f"localhost:{h.port}"})
                self.assertEqual(got, status)
                self.assertEqual(h.token in page, holds)
                if not holds:
                    self.assertIn("?token=", page)  # how to get in
                    self.assertNotIn("page.js", page)
        status, script = h.raw("GET", "/page.js")
        self.assertEqual(status, 200)
        self.assertNotIn(h.token, script)


class Trickle:
    """A raw connection that sends `head` at once and then one byte every `every` seconds (none when None), as a
    slow or hostile client does, until the server answers or drops it."""

    def __init__(self, port, head, every=0.2):
        self.sock = socket.create_connection(("127.0.0.1", port))
        self.sock.sendall(head)
        self.stop = threading.Event()
        self.thread = None
        if every is not None:
            self.thread = threading.Thread(target=self._send, args=(every,), daemon=True)
            self.thread.start()

    def _send(self, every):
        while not self.stop.wait(every):
            try:
                self.sock.send(b"x")
            except OSError:
                return

    def answer(self, seconds):
        """The status line of the server's answer, "" when the server ends the connection without one, or None
        when nothing comes within `seconds` (the server is still reading what the client sends)."""
        self.sock.settimeout(seconds)
        data = b""
        try:
            while b"\r\n" not in data:
                chunk = self.sock.recv(4096)
                if not chunk:
                    break
                data += chunk
        except socket.timeout:
            return None
        except ConnectionResetError:
            pass
        return data.split(b"\r\n")[0].decode("latin-1")

    def still_open(self):
        self.sock.setblocking(False)
        try:
            return self.sock.recv(1, socket.MSG_PEEK) != b""
        except BlockingIOError:
            return True
        except OSError:
            return False
        finally:
            self.sock.setblocking(True)

    def close(self):
        self.stop.set()
        self.sock.close()
        if self.thread:
            self.thread.join()


class Bounds(ServedTest):
    """No client can make the server read without end or hold it: what is refused is refused before its body is
    read, and slow clients are dropped while the page goes on."""

    # A client's wait for an answer that must come while its body still trickles in.
    ANSWER_SECONDS = 20

    def head(self, lines, action="menu"):
        return (f"POST /api/{action} HTTP/1.1\r\nHost: 127.0.0.1:{self.host.port}\r\n" + "".join(
            f"{line}\r\n" for line in lines) + "\r\n").encode()

    def test_refused_before_the_body_is_read(self):
        h = self.host
        page = ["Content-Type: application/json", f"X-Merivo-Token: {h.token}", "X-Merivo-Tab: tab-1"]
        cases = [
            # name, header lines, first bytes of the body (the rest trickles), status
            ("a body over the limit", page + ["Content-Length: 419430400"], b"", "413"),
            ("a chunked body over the limit", page + ["Transfer-Encoding: chunked"],
             b"100000\r\n" + b"x" * 70000, "413"),
            ("a body without the token", ["Content-Type: application/json", "X-Merivo-Tab: tab-1",
                                          "Content-Length: 1000"], b"", "403"),
            ("a body with a wrong token", ["Content-Type: application/json", "X-Merivo-Token: " + "0" * 32,
                                           "X-Merivo-Tab: tab-1", "Transfer-Encoding: chunked"], b"400\r\n", "403"),
            ("a body from another site", page + ["Origin: http://attacker.example", "Content-Length: 1000"], b"",
             "403"),
            ("a body of a form", ["Content-Type: text/plain", f"X-Merivo-Token: {h.token}", "X-Merivo-Tab: tab-1",
                                  "Content-Length: 1000"], b"", "415"),
            ("a length and chunks", page + ["Content-Length: 10", "Transfer-Encoding: chunked"], b"", "400"),
        ]
        before = dialog_of(h.state())
        for name, lines, first, status in cases:
            with self.subTest(name):
                client = Trickle(h.port, self.head(lines) + first)
                try:
                    answer = client.answer(self.ANSWER_SECONDS)
                finally:
                    client.close()
                self.assertIsNotNone(answer, "no answer while the body was still coming: the server reads it")
                self.assertEqual(answer.split(" ")[1:2], [status], answer)
        self.assertEqual(dialog_of(h.state()), before)
        # A chunked body within the limit is taken.
        client = Trickle(h.port, self.head(page + ["Transfer-Encoding: chunked"], "take-over") + b"2\r\n{}\r\n0\r\n\r\n",
                         every=None)
        try:
            self.assertEqual(client.answer(self.ANSWER_SECONDS), "HTTP/1.1 200 OK")
        finally:
            client.close()

    def test_slow_clients_do_not_hold_the_server(self):
        h = self.host
        head = f"GET /api/state HTTP/1.1\r\nHost: 127.0.0.1:{h.port}\r\nX-Slow: ".encode()
        # Clients that send their head a byte at a time, and clients that connect and send nothing.
        slow = [Trickle(h.port, head, every=0.5) for _ in range(6)] + [Trickle(h.port, b"", every=None)
                                                                      for _ in range(6)]
        try:
            # Another client is answered while they are all still connected...
            self.assertIn("open", h.state())
            self.assertTrue(all(client.still_open() for client in slow))
            # ...and each of them is dropped in the end, though the first ones keep sending.
            for client in slow:
                self.assertIsNotNone(client.answer(60), "the server still waits for a slow client")
        finally:
            for client in slow:
                client.close()
        self.assertIn("open", h.state())


class Downloads(ServedTest):
    """The files of the data folder can be downloaded with the token, and nothing else can."""

    REPORT = "Links by Cost Entry.csv"

    def setUp(self):
        super().setUp()
        data = os.path.join(self.host.project, "Merivo Data")
        self.files = {self.REPORT: "\ufeffName;Kostengruppe\r\nWall A;Außenwände\r\n".encode("utf-8"),
                      "Changes.csv": b"\xef\xbb\xbfWhen;What\r\n", "notes.txt": b"not a report"}
        for name, data_bytes in self.files.items():
            with open(os.path.join(data, name), "wb") as f:
                f.write(data_bytes)
        self.secret = os.path.join(self.host.project, "secret.csv")
        with open(self.secret, "w") as f:
            f.write("SECRET-OUTSIDE")
        os.symlink(self.secret, os.path.join(data, "Link Problems.csv"))

    def get(self, path, token=True):
        return self.host.response("GET", path + (f"?token={self.host.token}" if token else ""))

    def test_a_file_of_the_data_folder(self):
        for side, name in [("cost", self.REPORT), ("ava", "Changes.csv"), ("cost", "notes.txt")]:
            with self.subTest(f"{side} {name}"):
                status, headers, data = self.get(f"/files/{side}/" + urllib.parse.quote(name))
                self.assertEqual(status, 200)
                self.assertEqual(data, self.files[name])
                disposition = headers["Content-Disposition"]
                self.assertTrue(disposition.startswith(f'attachment; filename="{name}"'), disposition)
        # The page is offered the report's files that are there (not the link out of the folder).
        status, answer = self.host.request("GET", "/api/files")
        self.assertEqual(status, 200)
        self.assertEqual(answer["downloads"], [{"side": "cost", "label": "the data folder of both sides",
                                                "files": [self.REPORT, "Changes.csv"]}])

    def test_nothing_else(self):
        outside = urllib.parse.quote(self.secret, safe="")
        cases = [
            # name, path, whether the token goes with it, status
            ("no token", "/files/cost/Changes.csv", False, 403),
            ("up a folder", "/files/cost/../secret.csv", True, 400),
            ("up a folder, encoded", "/files/cost/..%2Fsecret.csv", True, 400),
            ("up a folder, all encoded", "/files/cost/%2e%2e%2fsecret.csv", True, 400),
            ("a backslash", "/files/cost/..%5Csecret.csv", True, 400),
            ("an absolute path", "/files/cost/" + outside, True, 400),
            ("an absolute path after the side", "/files/cost//etc/passwd", True, 400),
            ("the folder itself", "/files/cost/", True, 400),
            ("a dot", "/files/cost/.", True, 400),
            ("a link out of the folder", "/files/cost/Link%20Problems.csv", True, 404),
            ("a file that is not there", "/files/cost/Missing.csv", True, 404),
            ("another folder", "/files/project/secret.csv", True, 404),
        ]
        for name, path, token, status in cases:
            with self.subTest(name):
                got, _, data = self.get(path, token)
                self.assertEqual(got, status, data)
                self.assertNotIn(b"SECRET", data)


class BadInput(ServedTest):
    """Bad input from the page gets a clear error and changes nothing."""

    def test_while_no_dialog_is_open(self):
        self.refused(409, "needs an open dialog, and none is open", "event", {"event": "click", "item": 1})
        self.refused(409, "no dialog is open", "event", {"event": "click", "item": 1, "dialog": 700})
        self.refused(409, "nothing waits for an answer", "answer", {"button": 1})
        self.refused(400, "longer than the 255 UTF-16 units", "service", {"kind": 1, "text": "x" * 256})
        self.refused(409, "menu 32500 is not registered", "menu", {"item": 1})

    def test_on_an_open_dialog(self):
        state = self.ok("service", {"kind": 1, "text": "dialog"})
        self.assertEqual(state["dialog"]["id"], 700)
        cases = [
            # name, status, message, action, body
            ("unknown item", 409, "dialog 700 has no item 99", "event", {"event": "click", "item": 99}),
            ("item number out of range", 400, "'item' must be a whole number from 1 to 32767", "event",
             {"event": "click", "item": 40000}),
            ("pop-up entry out of range", 409, "the pop-up has no such entry", "event",
             {"event": "set-value", "item": 7, "value": 9}),
            ("row out of range", 409, "the list has no such row", "event", {"event": "click-row", "item": 6, "row": 5}),
            ("row 0 clicked", 400, "'row' of a click", "event", {"event": "click-row", "item": 6, "row": 0}),
            ("a disabled item", 409, "item 11 is disabled", "event", {"event": "click", "item": 11}),
            ("a hidden item", 409, "item 12 is hidden", "event", {"event": "click", "item": 12}),
            ("a text into a number field", 409, "not a number", "event", {"event": "set-text", "item": 9, "text": "x"}),
            ("a real number that is no number", 400, "finite number", "event",
             {"event": "set-real", "item": 10, "value": "1e999"}),
            ("a control character", 400, "control character", "event",
             {"event": "set-text", "item": 4, "text": "a\nb"}),
            ("an unknown event", 400, "unknown event 'drag'", "event", {"event": "drag", "item": 4}),
            ("a dialog no longer open", 409, "dialog 700 is open now, not dialog 703", "event",
             {"event": "click", "item": 1, "dialog": 703}),
            ("the menu inside a dialog", 409, "'menu' cannot be given while dialog 700 is open", "menu", {"item": 1}),
            ("an answer nobody asked for", 409, "nothing waits for an answer", "answer", {"button": 1}),
            ("an unknown request", 404, "unknown request 'drop'", "drop", {}),
        ]
        for name, status, message, action, body in cases:
            with self.subTest(name):
                self.refused(status, message, action, body)
        with self.subTest("malformed JSON"):
            before = self.host.state()
            status, answer = self.host.request("POST", "/api/event", raw_body='{"event": "click", "item": ')
            self.assertEqual(status, 400)
            self.assertIn("not JSON", answer["error"])
            self.assertEqual(dialog_of(self.host.state()), dialog_of(before))
        # The dialog still takes what it offers.
        state = self.ok("event", {"event": "click", "item": 1, "dialog": 700})
        self.assertIsNone(state["dialog"])
        self.assertEqual(state["host"]["lastService"]["text"],
                         "dialog=1 rows=2 popup=1 flag=0 count=0 real=0 text=")

    def test_a_second_tab(self):
        self.ok("service", {"kind": 1, "text": "dialog"})
        status, answer = self.host.request("GET", "/api/state", tab="tab-2")
        self.assertEqual(status, 409)
        self.assertTrue(answer["otherTab"])
        self.assertIn("open in another browser tab", answer["error"])
        self.assertNotIn("state", answer)
        self.refused(409, "open in another browser tab", "event", {"event": "click", "item": 1}, tab="tab-2")
        # Taken over, the session answers the second tab, and the first is told.
        self.assertEqual(self.ok("take-over", {}, tab="tab-2")["dialog"]["id"], 700)
        status, answer = self.host.request("GET", "/api/state", tab="tab-1")
        self.assertEqual(status, 409)
        self.assertTrue(answer["otherTab"])
        self.assertIsNone(self.ok("event", {"event": "click", "item": 2}, tab="tab-2")["dialog"])


class TheAddOnsMenu(unittest.TestCase):
    """On the add-on's own module: the page offers the menu's items, and only those."""

    def test_menu_items(self):
        host = ServedHost(ARGS.host, ARGS.addon, ARGS.project, os.path.join(ARGS.work, "menu_items"))
        self.addCleanup(host.close)
        host.wait_until_ready()
        menu = host.state()["host"]["menu"]
        self.assertEqual([(item["number"], item["text"]) for item in menu["items"]],
                         [(1, "Cost Mode"), (2, "AVA Mode"), (3, "Link Report")])
        before = dialog_of(host.state())
        status, answer = host.post("menu", {"item": 4})
        self.assertEqual(status, 400)
        self.assertIn("menu 32500 has no item 4 (it has 3)", answer["error"])
        self.assertEqual(dialog_of(host.state()), before)
        status, answer = host.post("menu", {"item": 2})
        self.assertEqual(status, 200, answer)
        items = answer["state"]["host"]["menu"]["items"]
        self.assertEqual([item["checked"] for item in items], [False, True, False])
        self.assertEqual(answer["state"]["host"]["mode"], 2)
        # The report is a command: its alert says where the files are, and
        # afterwards no item but the mode's carries a check mark.
        status, answer = host.post("menu", {"item": 3})
        self.assertEqual(status, 200, answer)
        self.assertEqual(answer["state"]["waiting"], "alert")
        self.assertEqual(answer["state"]["question"]["id"], 32507)
        self.assertIn("Link Problems.csv, lines: ", answer["state"]["question"]["text"])
        status, answer = host.post("answer", {"button": 1})
        self.assertEqual(status, 200, answer)
        items = answer["state"]["host"]["menu"]["items"]
        self.assertEqual([item["checked"] for item in items], [False, True, False])
        self.assertEqual(answer["state"]["host"]["mode"], 2)
        self.assertEqual(host.end(), 0)


class Questions(ServedTest):
    """Alerts, open-file and folder dialogs wait on the page for their answer."""

    def test_an_alert(self):
        self.ok("service", {"kind": 1, "text": "dialog"})
        state = self.ok("event", {"event": "click", "item": 13})
        self.assertEqual(state["waiting"], "alert")
        self.assertEqual(state["question"],
                         {"kind": "alert", "id": 701, "text": "Keep the rows?", "buttons": ["Keep", "Drop", "Later"],
                          "defaultButton": 1, "cancelButton": 3})
        self.refused(409, "the alert waits for its answer first", "event", {"event": "click", "item": 1})
        self.refused(400, "alert 701 has no button 4 (it has 3)", "answer", {"button": 4})
        self.refused(400, "the alert waits for a button", "answer", {"cancel": True})
        state = self.ok("answer", {"button": 1})
        self.assertEqual(state["waiting"], "command")
        self.assertNotIn("question", state)
        items = {item["number"]: item for item in state["dialog"]["items"]}
        self.assertTrue(items[12]["shown"])
        self.assertEqual(state["dialog"]["status"], "asked 1")

    def test_open_file_then_folder(self):
        state = self.ok("service", {"kind": 1, "text": "file folder"})
        self.assertEqual(state["waiting"], "file")
        question = state["question"]
        self.assertEqual((question["kind"], question["title"]), ("file", "Probe file"))
        self.assertEqual(question["types"], [{"description": "Text files", "extension": "txt"}])
        self.assertIn("listdata.txt", question["candidates"])
        self.assertNotIn("project.ini", question["candidates"])
        self.refused(400, "no file 'missing.txt'", "answer", {"path": "missing.txt"})
        self.refused(400, "'project.ini' is not of the offered file types", "answer", {"path": "project.ini"})
        self.refused(400, "a path or cancel, not a button", "answer", {"button": 1})
        state = self.ok("answer", {"path": "listdata.txt"})
        self.assertEqual(state["waiting"], "folder")
        self.assertEqual(state["question"]["preset"], "preset")
        self.assertIn("Merivo Data", state["question"]["candidates"])
        self.refused(400, "no folder 'Nowhere'", "answer", {"path": "Nowhere"})
        outside = os.path.dirname(self.host.project)
        self.refused(400, "is an absolute path", "answer", {"path": outside})
        self.refused(400, "is outside the project folder", "answer", {"path": ".."})
        self.refused(400, "is outside the project folder", "answer", {"path": "Merivo Data/../.."})
        state = self.ok("answer", {"path": "Merivo Data"})
        self.assertEqual(state["host"]["lastService"]["text"], "file=listdata.txt; folder=Merivo Data")

    def test_cancelled(self):
        self.ok("service", {"kind": 1, "text": "file"})
        state = self.ok("answer", {"cancel": True})
        self.assertEqual(state["host"]["lastService"]["text"], "file=cancel")


class SameAsAScript(ServedTest):
    """The page's requests are the session commands a script gives: both end the same way."""

    COMMANDS = [
        ("set-text 4 Roof", "event", {"event": "set-text", "item": 4, "text": "Roof"}),
        ("click 5", "event", {"event": "click", "item": 5}),
        ("click-row 6 3", "event", {"event": "click-row", "item": 6, "row": 3}),
        ("click 11", "event", {"event": "click", "item": 11}),
        ("select 6 1", "event", {"event": "select", "item": 6, "row": 1}),
        ("set-value 7 3", "event", {"event": "set-value", "item": 7, "value": 3}),
        ("click 8", "event", {"event": "click", "item": 8}),
        ("set-text 9 12", "event", {"event": "set-text", "item": 9, "text": "12"}),
        ("set-real 10 2.5", "event", {"event": "set-real", "item": 10, "value": 2.5}),
        ("set-text 4 \"a \\\"quoted\\\" \\\\ name \"", "event",
         {"event": "set-text", "item": 4, "text": 'a "quoted" \\ name '}),
        ("close", "event", {"event": "close"}),
    ]

    def test_page_and_script_agree(self):
        self.ok("service", {"kind": 1, "text": "dialog"})
        for _, action, body in self.COMMANDS:
            state = self.ok(action, body)
        page_text = state["host"]["lastService"]["text"]
        self.assertEqual(self.host.end(), 0)

        script = os.path.join(self.host.work, "same.session")
        with open(script, "w", encoding="utf-8") as f:
            f.write("service 1 dialog\n" + "".join(f"  {line}\n" for line, _, _ in self.COMMANDS))
        run = subprocess.run([ARGS.host, "--module", ARGS.probe, "--project", self.host.project, "--script", script],
                             capture_output=True, text=True, timeout=60)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        self.assertIn(f"HandleServiceCall -> 0, text '{page_text}'", run.stdout)
        self.assertEqual(page_text, 'dialog=3 rows=2 popup=3 flag=1 count=12 real=2.5 text=a "quoted" \\ name ')


class Ending(ServedTest):
    def test_end_from_the_page(self):
        self.ok("service", {"kind": 1, "text": "dialog"})
        self.assertEqual(self.host.end(), 0)
        log = self.host.transcript()
        self.assertIn("dialog 700: end of input, the dialog manager clicks item 2 'Cancel'", log)
        self.assertIn("UnloadAddOn -> 0", log)
        self.assertTrue(log.rstrip().endswith("exit 0"), log[-300:])

    def test_a_failed_request_counts_as_a_failed_command(self):
        self.ok("service", {"kind": 1, "text": "dialog"})
        self.host.post("event", {"event": "click", "item": 99})
        self.assertEqual(self.host.end(), 1)

    def test_interrupt(self):
        self.ok("service", {"kind": 1, "text": "alert"})
        self.assertEqual(self.host.interrupt(), 0)
        log = self.host.transcript()
        self.assertIn("no answer given, the last button 2 'No'", log)
        self.assertIn("UnloadAddOn -> 0", log)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--addon", required=True)
    parser.add_argument("--project", required=True)
    parser.add_argument("--work", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
