"""Serves the files of a directory by byte ranges, badly on purpose, for the tests of remote
archives. The first segment of the path says how; the rest names the file:

  /cut/NAME       every answer's body ends halfway through, the connection closed
  /wrongrange/... every 206 states a Content-Range one byte off the one asked for
  /busy/NAME      the first two requests of each path get 503, the later ones are served
  /changing/NAME  every request sees a new version of the file (a new ETag, other bytes)
  /good/NAME      served well: one range a request, ETag and If-Range honoured
  /counted/KEY/NAME  served well after half a second, the requests in flight at once counted
                  under KEY
  /peak/KEY       the most requests under KEY that were in flight at once, as text
  /trickle/KEY/NAME  ranges ignored: the whole file (200) in pieces of 256 KiB a tenth of a
                  second apart; whether the client read it all is kept under KEY
  /sent/KEY       "complete" or "abandoned" for the answer under KEY once it is over (and
                  forgotten then), as text

Usage: fault_server.py PORT DIRECTORY
"""

import http.server
import os
import re
import sys
import threading
import time

ROOT = sys.argv[2]
counts = {}
counts_lock = threading.Lock()
in_flight = {}
peaks = {}
outcomes = {}
outcome_told = threading.Condition(counts_lock)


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
        if mode == "peak":
            with counts_lock:
                return self.answer(200, str(peaks.get(name, 0)).encode(), '"peak"', {})
        if mode == "sent":
            with counts_lock:
                outcome_told.wait_for(lambda: name in outcomes, timeout=20)
                said = outcomes.pop(name, "")
            return self.answer(200, said.encode(), '"sent"', {})
        if mode == "trickle":
            key, name = name.split("/", 1)
        if mode == "counted":
            key, name = name.split("/", 1)
            with counts_lock:
                in_flight[key] = in_flight.get(key, 0) + 1
                peaks[key] = max(peaks.get(key, 0), in_flight[key])
            time.sleep(0.5)
            with counts_lock:
                in_flight[key] -= 1
        path = os.path.join(ROOT, name)
        if not os.path.isfile(path):
            return self.send_error(404)
        with open(path, "rb") as f:
            data = f.read()
        with counts_lock:
            seen = counts.get(self.path, 0)
            counts[self.path] = seen + 1
        etag = '"v1"'
        if mode == "trickle":
            return self.trickle(key, data, etag)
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

    def trickle(self, key, data, etag):
        self.send_response(200)
        self.send_header("Content-Length", str(len(data)))
        self.send_header("ETag", etag)
        self.end_headers()
        piece = 256 * 1024
        try:
            for at in range(0, len(data), piece):
                self.wfile.write(data[at : at + piece])
                self.wfile.flush()
                time.sleep(0.1)
            outcome = "complete"
        except OSError:
            outcome = "abandoned"
            self.close_connection = True
        with counts_lock:
            outcomes[key] = outcome
            outcome_told.notify_all()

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


class Server(http.server.ThreadingHTTPServer):
    # Connections of a run on many threads come at once; a short backlog would hold some back
    # for a second.
    request_queue_size = 128


server = Server(("127.0.0.1", int(sys.argv[1])), Handler)
server.daemon_threads = True
server.serve_forever()
