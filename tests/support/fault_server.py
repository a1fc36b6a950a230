"""Serves the files of a directory by byte ranges, badly on purpose, for the tests of remote
archives. The first segment of the path says how; the rest names the file:

  /cut/NAME       every answer's body ends halfway through, the connection closed
  /wrongrange/... every 206 states a Content-Range one byte off the one asked for
  /busy/NAME      the first two requests of each path get 503, the later ones are served
  /changing/NAME  every request sees a new version of the file (a new ETag, other bytes)
  /good/NAME      served well: one range a request, ETag and If-Range honoured

Usage: fault_server.py PORT DIRECTORY
"""

import http.server
import os
import re
import sys
import threading

ROOT = sys.argv[2]
counts = {}
counts_lock = threading.Lock()


def parse_range(header, size):
    match = re.fullmatch(r"bytes=(\d*)-(\d*)", header or "")
    if not match or (not match.group(1) and not match.group(2)):
        return None
    if not match.group(1):
        first = max(0, size - int(match.group(2)))
        return first, size - 1
    first = int(match.group(1))
    last = min(size - 1, int(match.group(2))) if match.group(2) else size - 1
    return first, last


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        sys.stderr.write("%s %s\n" % (self.path, self.headers.get("Range")))

    def do_GET(self):
        parts = self.path.split("/", 2)
        if len(parts) < 3:
            return self.send_error(404)
        mode, name = parts[1], parts[2]
        path = os.path.join(ROOT, name)
        if not os.path.isfile(path):
            return self.send_error(404)
        with open(path, "rb") as f:
            data = f.read()
        with counts_lock:
            seen = counts.get(self.path, 0)
            counts[self.path] = seen + 1
        etag = '"v1"'
        if mode == "busy" and seen < 2:
            return self.send_error(503)
        if mode == "changing":
            etag = '"v%d"' % (seen + 1)
            data = data[:-1] + bytes([(data[-1] + seen) % 256]) if data else data
        wanted = parse_range(self.headers.get("Range"), len(data))
        if_range = self.headers.get("If-Range")
        if wanted is None or (if_range is not None and if_range != etag):
            return self.answer(200, data, etag, {})
        first, last = wanted
        if first > last:
            return self.answer(416, b"", etag, {"Content-Range": "bytes */%d" % len(data)})
        stated_first, stated_last = (first + 1, last + 1) if mode == "wrongrange" else (first, last)
        headers = {"Content-Range": "bytes %d-%d/%d" % (stated_first, stated_last, len(data))}
        return self.answer(206, data[first : last + 1], etag, headers, cut=(mode == "cut"))

    def answer(self, status, body, etag, headers, cut=False):
        self.send_response(status)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("ETag", etag)
        self.send_header("Accept-Ranges", "bytes")
        for key, value in headers.items():
            self.send_header(key, value)
        self.end_headers()
        if cut:
            self.wfile.write(body[: len(body) // 2])
            self.wfile.flush()
            self.close_connection = True
            return
        self.wfile.write(body)


server = http.server.ThreadingHTTPServer(("127.0.0.1", int(sys.argv[1])), Handler)
server.daemon_threads = True
server.serve_forever()
