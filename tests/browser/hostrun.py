"""merivo-host --serve on a copy of a project, and requests to it as the page sends them."""

import http.client
import json
import os
import re
import shutil
import signal
import subprocess
import time

START_SECONDS = 20
END_SECONDS = 30


class ServedHost:
    """One merivo-host --serve process; its transcript goes to WORK/host.log."""

    def __init__(self, host, module, project, work, extra_args=()):
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(work)
        self.work = work
        self.project = os.path.join(work, "project")
        shutil.copytree(project, self.project)
        self.log_path = os.path.join(work, "host.log")
        self.log = open(self.log_path, "w")
        self.process = subprocess.Popen(
            [host, "--module", module, "--project", self.project, "--serve", "0", *extra_args],
            stdout=self.log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        # The printed address carries the session's token.
        self.url = self._wait_for_url()
        match = re.search(r":(\d+)/\?token=([0-9a-f]{32})$", self.url)
        self.port, self.token = int(match.group(1)), match.group(2)
        status, page = self.raw("GET", "/?token=" + self.token)
        if status != 200 or f'name="merivo-token" content="{self.token}"' not in page:
            raise RuntimeError(f"the page does not carry the token (status {status})")

    def wait_until_ready(self, tab="tab-1"):
        """The server answers before the session has drawn its first state: waits for it (as `tab`,
        which then owns the session)."""
        deadline = time.monotonic() + START_SECONDS
        while time.monotonic() < deadline:
            if "open" in self.state(tab=tab):
                return
            time.sleep(0.05)
        raise RuntimeError("merivo-host published no state:\n" + self.transcript())

    def _wait_for_url(self):
        deadline = time.monotonic() + START_SECONDS
        while time.monotonic() < deadline:
            match = re.search(r"the page is at (http://127\.0\.0\.1:\d+/\?token=[0-9a-f]+)", self.transcript())
            if match:
                return match.group(1)
            if self.process.poll() is not None:
                ended = self.process.returncode
                raise RuntimeError(f"merivo-host ended ({ended}) before serving:\n{self.transcript()}")
            time.sleep(0.05)
        raise RuntimeError("merivo-host printed no URL:\n" + self.transcript())

    def transcript(self):
        self.log.flush()
        with open(self.log_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def raw(self, method, path, body=None, headers=None):
        """A request with exactly these headers (and Host unless given); answers (status, text)."""
        status, _, data = self.response(method, path, body, headers)
        return status, data.decode("utf-8", errors="replace")

    def response(self, method, path, body=None, headers=None):
        """As raw(); answers (status, headers, bytes)."""
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=90)
        try:
            connection.request(method, path, body=body, headers=headers or {})
            response = connection.getresponse()
            return response.status, response.headers, response.read()
        finally:
            connection.close()

    def request(self, method, path, body=None, tab="tab-1", token=None, headers=None, raw_body=None):
        """A request as the page sends it; answers (status, JSON answer)."""
        sent = {"X-Merivo-Token": self.token if token is None else token}
        if tab is not None:
            sent["X-Merivo-Tab"] = tab
        if body is not None or raw_body is not None:
            sent["Content-Type"] = "application/json"
        sent.update(headers or {})
        data = raw_body if raw_body is not None else (json.dumps(body) if body is not None else None)
        status, text = self.raw(method, path, data.encode("utf-8") if isinstance(data, str) else data, sent)
        return status, json.loads(text)

    def post(self, action, body=None, **kwargs):
        return self.request("POST", "/api/" + action, {} if body is None else body, **kwargs)

    def state(self, **kwargs):
        status, answer = self.request("GET", "/api/state", **kwargs)
        if status != 200:
            raise AssertionError(f"state: {status} {answer}")
        return answer["state"]

    def end(self):
        """Ends the session from the page; answers the exit code of merivo-host."""
        status, answer = self.post("end")
        if status != 200 or not answer["state"]["ended"]:
            raise AssertionError(f"end: {status} {answer}")
        return self.wait()

    def wait(self):
        try:
            return self.process.wait(END_SECONDS)
        finally:
            self.log.flush()

    def interrupt(self):
        self.process.send_signal(signal.SIGINT)
        return self.wait()

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(END_SECONDS)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()
