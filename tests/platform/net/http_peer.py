#!/usr/bin/env python3
"""A small HTTP peer for the HTTP client's tests, on 127.0.0.1 with a free port written to
<state>/port. Paths:
  /echo            the request's method, headers and body as JSON
  /redirect?to=X   302 to X (relative or absolute);  /redirect307?to=X  307 to X
  /hits            how often /target was requested;  /target  counts and answers "target"
  /gzip            a gzip-compressed JSON body
  /set-cookie      sets session=abc;  /cookie  answers the Cookie header
  /charset?cs=C    "café ￥" in charset C, declared; cs=none declares nothing (UTF-8 bytes)
  /slow?s=N        answers after N seconds
"""
import gzip
import json
import os
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit

hits = 0
lock = threading.Lock()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        sys.stderr.write(fmt % args + "\n")

    def answer(self, status, body, content_type="application/json", extra=()):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for key, value in extra:
            self.send_header(key, value)
        self.end_headers()
        self.wfile.write(body)

    def handle_any(self):
        global hits
        url = urlsplit(self.path)
        query = {k: v[0] for k, v in parse_qs(url.query).items()}
        length = int(self.headers.get("Content-Length", "0") or 0)
        body = self.rfile.read(length).decode("utf-8", "replace")
        if url.path == "/echo":
            doc = {"method": self.command, "headers": dict(self.headers.items()), "body": body}
            self.answer(200, json.dumps(doc).encode())
        elif url.path in ("/redirect", "/redirect307"):
            self.answer(302 if url.path == "/redirect" else 307, b"moved", "text/plain", [("Location", query["to"])])
        elif url.path == "/target":
            with lock:
                hits += 1
            self.answer(200, json.dumps({"method": self.command, "body": body}).encode())
        elif url.path == "/hits":
            self.answer(200, str(hits).encode(), "text/plain")
        elif url.path == "/gzip":
            self.answer(200, gzip.compress(b'{"result":"ok"}'), "application/json", [("Content-Encoding", "gzip")])
        elif url.path == "/set-cookie":
            self.answer(200, b"set", "text/plain", [("Set-Cookie", "session=abc; Path=/")])
        elif url.path == "/cookie":
            self.answer(200, self.headers.get("Cookie", "").encode(), "text/plain")
        elif url.path == "/charset":
            cs = query.get("cs", "none")
            text = "café ￥"
            if cs == "none":
                self.answer(200, text.encode("utf-8"), "text/plain")
            else:
                self.answer(200, text.encode(cs), "text/plain; charset=" + cs)
        elif url.path == "/slow":
            time.sleep(float(query.get("s", "1")))
            self.answer(200, b"late", "text/plain")
        else:
            self.answer(404, b"", "text/plain")

    do_GET = handle_any
    do_POST = handle_any


def main():
    state = sys.argv[1]
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    with open(os.path.join(state, "port.tmp"), "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(os.path.join(state, "port.tmp"), os.path.join(state, "port"))
    server.serve_forever()


if __name__ == "__main__":
    main()
