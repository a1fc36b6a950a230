"""Remote archives beside the peers: talmo, zip.js, curl | bsdtar and Python's zipfile listing
archives that nginx serves behind a delaying proxy.

    python3 bench/remote_bench.py [--talmo PATH] [--jars N] [--w2 N] [--delay-ms MS] [--reps N]
    python3 bench/remote_bench.py --quick [--talmo PATH]

Two sets of archives: jars found on this machine (the JDK's, Maven's and the like; a few
hundred, chosen by sorted path) and W2's archives from bench/generate.py. nginx serves them on
loopback; bench/delay_proxy.py in front of it adds a round trip to every request. Each command
lists every name of every archive of a set; its wall time (median of --reps runs), the names it
printed, and from nginx's access log the requests and bytes it asked for per archive. The bytes
are set against what an exact listing must read: the first tail, the central directory and the
local headers with their names and extra fields, counted once where they overlap.

zip.js (npm's @zip.js/zip.js) is installed with npm into bench/work/node when it is missing.
--quick takes 20 archives of each set and one run of each command, writes nothing and ends with
status 1 when a command printed a wrong number of names.
"""

import argparse
import os
import re
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import urllib.request
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
import delay_proxy  # noqa: E402

RESULTS = os.path.join(HERE, "RESULTS.md")
BEGIN_MARK, END_MARK = "<!-- remote:begin -->", "<!-- remote:end -->"
TAIL_BYTES = 22 + 0xFFFF  # what talmo's first request asks for
IN_FLIGHT = 32  # talmo's transfers in flight with URLs, and zip.js's archives at once
LOG_LINE = re.compile(r"^(\S+) (\d+) (\d+)$")


def find_jars(count):
    """Up to count of this machine's jars, outside the work trees and the scratch directory
    (whose files come and go), chosen evenly by path."""
    found = subprocess.run(["find", "/", "-xdev", "(", "-path", "/proc", "-o", "-path", "/work",
                            "-o", "-path", "/tmp", ")", "-prune", "-o", "-name", "*.jar", "-type", "f", "-print"],
                           capture_output=True, text=True).stdout.split()
    readable = []
    for path in sorted(found):
        try:
            with zipfile.ZipFile(path) as archive:
                archive.infolist()
            readable.append(path)
        except (OSError, zipfile.BadZipFile, ValueError):
            continue
    step = max(1, len(readable) // count)
    return readable[::step][:count]


def w2_archives(work, count, quick):
    if not os.path.exists(os.path.join(work, "w2.list")):
        flags = ["--quick"] if quick else []
        subprocess.run([sys.executable, os.path.join(HERE, "generate.py"), "--work", work,
                        *flags, "W2"],
                       check=True, stdout=subprocess.DEVNULL)
    with open(os.path.join(work, "w2.list")) as listing:
        return [os.path.join(work, line.strip()) for line in listing][:count]


def part_headers(start, end, size):
    """The bytes nginx writes in front of one part of a multipart/byteranges answer for the
    bytes [start, end) of an archive of size bytes (its boundary has 20 digits)."""
    return len(f"\r\n--{'0' * 20}\r\nContent-Type: application/octet-stream\r\n"
               f"Content-Range: bytes {start}-{end - 1}/{size}\r\n\r\n")


def needed_bytes(path):
    """The bytes an exact listing reads: the first tail, the directory with its end records,
    and each local header with its name and extra field, counted once. Also the least that
    nginx sends for them when the local headers outside the tail and the directory come as the
    parts of multipart answers: each part's headers added, headers closer than those merged
    into one part."""
    size = os.path.getsize(path)
    with zipfile.ZipFile(path) as archive, open(path, "rb") as raw:
        held = min(archive.start_dir, max(0, size - TAIL_BYTES))
        headers = []
        for info in archive.infolist():
            raw.seek(info.header_offset)
            header = raw.read(30)
            name_length, extra_length = struct.unpack("<HH", header[26:30])
            headers.append((info.header_offset, info.header_offset + 30 + name_length +
                            extra_length))
        names = len(archive.infolist())
    total, floor = size - held, size - held
    parts = []
    for start, end in sorted(headers):
        end = min(end, held)
        if end <= start or (parts and end <= parts[-1][1]):
            continue
        start = max(start, parts[-1][1]) if parts else start
        total += end - start
        if parts and start - parts[-1][1] <= part_headers(start, end, size):
            parts[-1][1] = end
        else:
            parts.append([start, end])
    floor += sum(end - start for start, end in parts)
    if len(parts) > 1:
        floor += sum(part_headers(start, end, size) for start, end in parts)
    return total, names, floor


class Servers:
    """nginx serving one directory on loopback, and the delaying proxy in front of it."""

    def __init__(self, served, delay_ms):
        self.dir = tempfile.mkdtemp(prefix="talmo-remote-bench-")
        self.log = os.path.join(self.dir, "access.log")
        port = delay_proxy.free_port()
        user = "user root;" if os.geteuid() == 0 else ""
        with open(os.path.join(self.dir, "nginx.conf"), "w") as conf:
            conf.write(f"""{user}
daemon on;
worker_processes 4;
pid {self.dir}/nginx.pid;
error_log {self.dir}/error.log warn;
events {{ worker_connections 1024; }}
http {{
  log_format counted '$uri $status $body_bytes_sent';
  access_log {self.log} counted;
  client_body_temp_path {self.dir}/body;
  proxy_temp_path {self.dir}/proxy;
  fastcgi_temp_path {self.dir}/fastcgi;
  uwsgi_temp_path {self.dir}/uwsgi;
  scgi_temp_path {self.dir}/scgi;
  default_type application/octet-stream;
  keepalive_requests 100000;
  server {{ listen 127.0.0.1:{port}; root {served}; }}
}}
""")
        subprocess.run(["/usr/sbin/nginx", "-c", f"{self.dir}/nginx.conf", "-p", self.dir,
                        "-e", f"{self.dir}/error.log"], check=True)
        delay_proxy.wait_for_port(port)
        self.proxy, self.port = delay_proxy.start_proxy(port, delay_ms)

    def log_size(self):
        return os.path.getsize(self.log) if os.path.exists(self.log) else 0

    def requests_since(self, offset):
        """(uri, status, body bytes) of each request logged behind offset."""
        time.sleep(0.2)  # nginx logs a request once its answer is sent
        with open(self.log) as log:
            log.seek(offset)
            return [(m[1], int(m[2]), int(m[3])) for m in map(LOG_LINE.match, log) if m]

    def stop(self):
        self.proxy.terminate()
        self.proxy.wait()
        with open(f"{self.dir}/nginx.pid") as pid:
            os.kill(int(pid.read()), 15)
        time.sleep(0.2)
        shutil.rmtree(self.dir, ignore_errors=True)


def python_listing(list_file):
    """Python's zipfile over a file object whose every read is one range request."""

    class RangeFile:
        def __init__(self, url):
            self.url, self.position = url, 0
            answer = self._get("bytes=-1")
            self.size = int(answer.headers["Content-Range"].rsplit("/", 1)[1])

        def _get(self, byte_range):
            request = urllib.request.Request(self.url, headers={"Range": byte_range})
            with urllib.request.urlopen(request) as answer:
                answer.body = answer.read()
                return answer

        def seekable(self):
            return True

        def seek(self, offset, whence=0):
            self.position = {0: 0, 1: self.position, 2: self.size}[whence] + offset
            return self.position

        def tell(self):
            return self.position

        def read(self, count=-1):
            end = self.size if count is None or count < 0 else min(self.size,
                                                                    self.position + count)
            if end <= self.position:
                return b""
            body = self._get(f"bytes={self.position}-{end - 1}").body
            self.position += len(body)
            return body

    out = sys.stdout.buffer
    with open(list_file) as listing:
        for url in listing.read().split():
            with zipfile.ZipFile(RangeFile(url)) as archive:
                for name in archive.namelist():
                    out.write(name.encode("utf-8", "surrogateescape") + b"\n")


def ensure_zipjs(node_dir):
    if os.path.exists(os.path.join(node_dir, "node_modules", "@zip.js", "zip.js")):
        return True
    if shutil.which("npm") is None:
        return False
    os.makedirs(node_dir, exist_ok=True)
    subprocess.run(["npm", "install", "--prefix", node_dir, "@zip.js/zip.js"],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return os.path.exists(os.path.join(node_dir, "node_modules", "@zip.js", "zip.js"))


def commands(talmo, list_file, node_dir, have_zipjs):
    rows = [
        ("talmo -f '^' (local headers)", [talmo, "-j", str(IN_FLIGHT), "-f", "^",
                                          "@" + list_file]),
        ("talmo -c -f '^' (directory)", [talmo, "-j", str(IN_FLIGHT), "-c", "-f", "^",
                                         "@" + list_file]),
    ]
    if have_zipjs:
        rows.append((f"zip.js HttpRangeReader, {IN_FLIGHT} in flight",
                     ["node", os.path.join(HERE, "zipjs_list.cjs"), node_dir, list_file,
                      str(IN_FLIGHT)]))
    rows.append(("Python zipfile over ranges, one at a time",
                 [sys.executable, os.path.abspath(__file__), "--python-list", list_file]))
    if shutil.which("bsdtar") and shutil.which("curl"):
        rows.append(("curl | bsdtar -tf -, one at a time",
                     ["sh", "-c", 'while read -r url; do curl -s "$url" | bsdtar -tf -; done',
                      "sh"]))
    return rows


def run(argv, list_file):
    """Wall seconds and the count of lines printed."""
    with open(list_file) as stdin:
        started = time.perf_counter()
        done = subprocess.run(argv, stdin=stdin, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL)
        elapsed = time.perf_counter() - started
    return elapsed, done.stdout.count(b"\n"), done.returncode


def measure_set(title, paths, served, servers, options, tools):
    """Lays the set out below served, writes its URL list, and measures every command."""
    set_dir = os.path.join(served, title)
    os.makedirs(set_dir, exist_ok=True)
    urls, needed, names, size, floor = [], 0, 0, 0, 0
    for index, path in enumerate(paths):
        link = f"{index:04d}-{os.path.basename(path)}"
        if not os.path.lexists(os.path.join(set_dir, link)):
            os.symlink(path, os.path.join(set_dir, link))
        urls.append(f"http://127.0.0.1:{servers.port}/{title}/{link}")
        need, count, least = needed_bytes(path)
        needed += need
        names += count
        floor += least
        size += os.path.getsize(path)
    list_file = os.path.join(served, f"{title}.list")
    with open(list_file, "w") as listing:
        listing.write("".join(url + "\n" for url in urls))
    rows = []
    for label, argv in commands(options.talmo, list_file, tools["node"], tools["zipjs"]):
        reps = 1 if options.quick or "bsdtar" in label or "Python" in label else options.reps
        times, lines, status, requests = [], None, 0, []
        for rep in range(reps):
            offset = servers.log_size()
            elapsed, lines, status = run(argv, list_file)
            times.append(elapsed)
            if rep == 0:
                requests = servers.requests_since(offset)
        rows.append({"label": label, "time": statistics.median(times), "runs": reps,
                     "lines": lines, "status": status, "requests": len(requests),
                     "bytes": sum(sent for _, _, sent in requests)})
        print(f"{title}: {label}: {rows[-1]['time'] * 1000:.0f} ms, {len(requests)} requests",
              file=sys.stderr)
    return {"title": title, "archives": len(paths), "needed": needed, "names": names,
            "size": size, "floor": floor, "rows": rows}


def cell(text):
    return text.replace("|", "\\|")


def fmt_ms(seconds):
    return f"{seconds * 1000:,.0f} ms"


def set_table(result):
    n = result["archives"]
    talmo = result["rows"][0]["time"]
    lines = [f"#### {result['title']}: {n} archives, {result['names']:,} names, "
             f"{result['size'] / 1e6:,.1f} MB; an exact listing reads "
             f"{result['needed'] / n / 1024:,.1f} KiB an archive; with the headers of "
             f"multipart answers' parts, at least {result['floor'] / n / 1024:,.1f} KiB "
             f"({result['floor'] / result['needed']:.2f} times)", "",
             "| command | time | talmo / command | requests an archive | KiB an archive | "
             "bytes / needed | names |", "|---|---:|---:|---:|---:|---:|---:|"]
    for row in result["rows"]:
        check = "" if row["lines"] == result["names"] else f" (expected {result['names']:,})"
        lines.append(f"| {cell(row['label'])} | {fmt_ms(row['time'])} | {talmo / row['time']:.3f} | "
                     f"{row['requests'] / n:.2f} | {row['bytes'] / n / 1024:,.1f} | "
                     f"{row['bytes'] / result['needed']:.2f} | {row['lines']:,}{check} |")
    return "\n".join(lines)


def goals_table(results):
    lines = ["| goal | set | measured | met |", "|---|---|---|---|"]

    def add(goal, result, value, limit):
        lines.append(f"| {cell(goal)} | {result['title']} | {value:.2f} | "
                     f"{'yes' if value <= limit else 'no'} |")

    for result in results:
        rows = {row["label"].split(" ")[0] + (" -c" if " -c " in row["label"] else ""): row
                for row in result["rows"]}
        n = result["archives"]
        default, central = rows["talmo"], rows["talmo -c"]
        if result["title"] == "jars":
            add("-c requests an archive ≤ 1.1", result, central["requests"] / n, 1.1)
            add("default requests an archive ≤ 3", result, default["requests"] / n, 3)
        add("default bytes / needed ≤ 1.2", result, default["bytes"] / result["needed"], 1.2)
        if "zip.js" in rows:
            add("-c time / zip.js's ≤ 0.5", result, central["time"] / rows["zip.js"]["time"],
                0.5)
        add("default time / -c's ≤ 2", result, default["time"] / central["time"], 2)
        for peer in ("curl", "Python"):
            if peer in rows:
                for row, name in ((default, "default"), (central, "-c")):
                    add(f"{name} time / {rows[peer]['label'].split(',')[0]} ≤ 0.1", result,
                        row["time"] / rows[peer]["time"], 0.1)
    return "\n".join(lines)


def report(results, options):
    load = os.getloadavg()[0]
    text = [f"{options.delay_ms:g} ms added to each round trip by bench/delay_proxy.py; nginx "
            f"on loopback, {IN_FLIGHT} archives in flight for talmo (`-j {IN_FLIGHT}`) and "
            f"zip.js; medians of {options.reps} runs (one of the one-at-a-time peers); load "
            f"average {load:.1f} at the end. Requests and bytes from nginx's access log of the "
            f"first run.", ""]
    for result in results:
        text += [set_table(result), ""]
    text += ["Goals:", "", goals_table(results)]
    return "\n".join(text)


def write_results(text):
    with open(RESULTS) as file:
        old = file.read()
    body = f"{BEGIN_MARK}\n{text}\n{END_MARK}"
    if BEGIN_MARK in old:
        head, rest = old.split(BEGIN_MARK, 1)
        new = head + body + rest.split(END_MARK, 1)[1]
    else:
        new = old.rstrip("\n") + "\n\n## Remote archives\n\n" + body + "\n"
    with open(RESULTS, "w") as file:
        file.write(new)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--talmo", default=os.path.join(ROOT, "build", "talmo"))
    parser.add_argument("--jars", type=int, default=300)
    parser.add_argument("--w2", type=int, default=300)
    parser.add_argument("--delay-ms", type=float, default=20)
    parser.add_argument("--reps", type=int, default=3)
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--no-write", action="store_true")
    parser.add_argument("--python-list", help=argparse.SUPPRESS)
    options = parser.parse_args()
    if options.python_list:
        python_listing(options.python_list)
        return 0
    if options.quick:
        options.jars = options.w2 = 20
        options.reps = 1
    work = os.path.join(HERE, "work-quick" if options.quick else "work")
    node_dir = os.path.join(HERE, "work", "node")
    tools = {"node": node_dir, "zipjs": not options.quick and ensure_zipjs(node_dir)}
    served = os.path.join(work, "remote")
    shutil.rmtree(served, ignore_errors=True)
    os.makedirs(served)
    sets = [("jars", find_jars(options.jars)), ("w2", w2_archives(work, options.w2,
                                                                   options.quick))]
    servers = Servers(served, options.delay_ms)
    try:
        results = [measure_set(title, paths, served, servers, options, tools)
                   for title, paths in sets if paths]
    finally:
        servers.stop()
    text = report(results, options)
    print(text)
    wrong = [row["label"] for result in results for row in result["rows"]
             if row["lines"] != result["names"] or row["status"] != 0]
    if not options.quick and not options.no_write:
        write_results(text)
    return 1 if options.quick and wrong else 0


if __name__ == "__main__":
    sys.exit(main())
