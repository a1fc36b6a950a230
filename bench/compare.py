#!/usr/bin/env python3
"""Runs talmo, its peers and the floor side by side on the workloads of generate.py.

    python3 bench/compare.py [--reps N] [--workloads W1 W5] [--talmo PATH] [--no-cold]
    python3 bench/compare.py --quick [--talmo PATH]

Builds talmo (Release, in build-compare/) and the floor when needed, writes the workloads when
they are missing, installs missing peers with apt-get when it can (and reports those it could
not), then runs every command of a job in turn, repetition after repetition, after one warm-up
run each. Each run's output goes through a pipe to this script; in the warm-up run the script
counts the names and checks them against the workload's manifest, and /usr/bin/time measures
the peak resident set. Warm rounds read the workload's files into the page cache first; cold
rounds evict them (and only them) before each run. A talmo option that the binary does not
accept yet gets a row saying so. The tables give medians of the wall time, the ratios of talmo
to each command and the peak resident set of each, and a table of the goals; they are printed
and written into bench/RESULTS.md between the result markers.

--quick runs small workloads (in bench/work-quick/) twice each, installs nothing, writes no
results, and ends with status 1 when a command printed a wrong number of names: a smoke test
of the benchmark itself.
"""

import argparse
import ctypes
import ctypes.util
import datetime
import fcntl
import json
import mmap
import os
import platform
import re
import select
import shlex
import shutil
import signal
import statistics
import subprocess
import sys
import time
import zipfile

BENCH = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(BENCH)
BUILD = os.path.join(ROOT, "build-compare")
RESULTS = os.path.join(BENCH, "RESULTS.md")
BEGIN_MARK = "<!-- results:begin -->"
END_MARK = "<!-- results:end -->"
ALL_WORKLOADS = ["W1", "W2", "W3", "W4", "W5"]

# The filter of W1 to W4 (W5 brings its own in the manifest), and the job selecting every name.
DEFAULT_FILTER = {"regex": r"\.log$", "glob": "*.log"}
EVERY_NAME = {"regex": "^", "glob": "*"}
JOBS = ("filtered", "every name")

# Python's zipfile with re: argv[1] the expression, then archives or @list files.
ZIPFILE_PEER = r"""
import re, sys, zipfile
pattern = re.compile(sys.argv[1])
def archives(words):
    for word in words:
        if word.startswith("@"):
            with open(word[1:]) as listing:
                yield from (line.rstrip("\n") for line in listing)
        else:
            yield word
out = sys.stdout
for path in archives(sys.argv[2:]):
    with zipfile.ZipFile(path) as archive:
        out.writelines(name + "\n" for name in archive.namelist() if pattern.search(name))
"""

# Python's zipfile with re over a directory tree: argv[1] the expression, argv[2] the tree.
# Archives inside archives are read into memory and searched too, down to eight levels.
NESTED_ZIPFILE_PEER = r"""
import io, os, re, sys, zipfile
pattern = re.compile(sys.argv[1])
ARCHIVES = (".zip", ".jar", ".war", ".ear")
out = sys.stdout
def walk(archive, chain, depth):
    for info in archive.infolist():
        name = info.filename
        if pattern.search(name):
            out.write(chain + name + "\n")
        if depth < 8 and name.lower().endswith(ARCHIVES):
            try:
                with zipfile.ZipFile(io.BytesIO(archive.read(info))) as inner:
                    walk(inner, chain + name + "!/", depth + 1)
            except zipfile.BadZipFile:
                pass
for top, directories, files in os.walk(sys.argv[2]):
    directories.sort()
    for file in sorted(files):
        try:
            with zipfile.ZipFile(os.path.join(top, file)) as archive:
                walk(archive, "", 1)
        except zipfile.BadZipFile:
            pass
"""

# The script a shell user would write: $1 the tree, $2 the expression. zipinfo lists each
# archive found; the archives inside one are extracted with unzip and listed in one zipinfo.
FIND_UNZIP_PEER = r"""
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
find "$1" -type f \( -name '*.[jwe]ar' -o -name '*.zip' \) | while IFS= read -r archive; do
  zipinfo -1 "$archive" > "$scratch/names"
  cat "$scratch/names"
  if grep -q '\.[jwe]ar$' "$scratch/names"; then
    unzip -qq -o -j "$archive" '*.[jwe]ar' -d "$scratch/inner"
    zipinfo -1 "$scratch/inner/*"
    rm -rf "$scratch/inner"
  fi
done | grep -E "$2"
"""

# Each peer program and the Debian package that brings it.
PEER_PACKAGES = {"zipinfo": "unzip", "unzip": "unzip", "bsdtar": "libarchive-tools",
                 "grep": "grep", "ugrep": "ugrep", "find": "findutils"}
# The floors the goals are measured against, and a variant that only explains a bound.
FLOORS = ("floor (mmap)", "floor (pread)")
LOCAL_HEADERS_FLOOR = "floor (mmap, local headers through the directory)"
ZIPINFO_WILDCARD = "zipinfo -1 with its wildcard"
TIME = "/usr/bin/time"
PIPE_SIZE = 1 << 20
# A line end right behind another: an empty line.
EMPTY_LINE = re.compile(rb"(?<=\n)\n")
# An archive without members, for the start-up rows, and one whose single member the probe
# of a talmo option must list.
EMPTY_ARCHIVE = "empty.zip"
PROBE_ARCHIVE = "probe.zip"
PROBE_MEMBER = b"probe.txt"
NOT_BUILT = "not built yet"
# A command whose warm-up run takes longer than this is repeated fewer times, so that one
# command's runs of one job fit in about this many seconds times the repetitions asked for.
SLOW_RUN = 5.0
# A run is ended as hung when it takes this many times its warm-up run, and at least
# HUNG_AFTER_MINIMUM seconds; a warm-up run after WARM_UP_TIMEOUT, unless its command says less.
HUNG_FACTOR = 5
HUNG_AFTER_MINIMUM = 5.0
WARM_UP_TIMEOUT = 600.0
QUICK_WARM_UP_TIMEOUT = 20.0
WARM_UP_ATTEMPTS = 3
# Start-up is measured by this many runs of each command, spawned without a shell.
STARTUP_RUNS = 300
QUICK_STARTUP_RUNS = 20


def log(text):
    print(text, file=sys.stderr, flush=True)


class Command:
    """One row of a job: its label and argv, the names it should print, the peer programs it
    runs, the talmo options it needs, and a limit on its warm-up run when it is known to hang."""

    def __init__(self, label, argv, expected, tools=(), talmo_options=None, timeout=None,
                 to_null=False):
        self.label, self.argv, self.expected = label, argv, expected
        # Timed runs write to /dev/null: the program's own work, without the way of its bytes
        # through a pipe (the warm-up run still counts the names through the pipe).
        self.to_null = to_null
        self.tools = set(tools)
        self.talmo_options = talmo_options
        self.timeout = timeout or WARM_UP_TIMEOUT


def setup_peers(install):
    """The peers' programs that are missing after trying to install them."""
    missing = [tool for tool in PEER_PACKAGES if shutil.which(tool) is None]
    needed = [PEER_PACKAGES[tool] for tool in missing] + ([] if os.path.exists(TIME) else ["time"])
    if needed and install and shutil.which("apt-get") and os.geteuid() == 0:
        packages = sorted(set(needed))
        log(f"installing {' '.join(packages)}")
        environment = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
        subprocess.run(["apt-get", "update"], check=False, env=environment)
        subprocess.run(["apt-get", "install", "-y", *packages], check=False, env=environment)
        missing = [tool for tool in PEER_PACKAGES if shutil.which(tool) is None]
    for tool in missing:
        log(f"missing peer: {tool} (package {PEER_PACKAGES[tool]}); its rows say so")
    if not os.path.exists(TIME):
        log(f"{TIME} (package time) is missing: no peak memory is measured")
    return set(missing)


def build_talmo():
    subprocess.run(["cmake", "-S", ROOT, "-B", BUILD, "-DCMAKE_BUILD_TYPE=Release",
                    "-DTALMO_BUILD_TESTS=OFF"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", BUILD, "-j4", "--target", "talmo"], check=True,
                   stdout=subprocess.DEVNULL)
    return os.path.join(BUILD, "talmo")


def build_floor():
    """The floor, linked as talmo is by default (its C++ runtime static), so that starting
    either costs the same; built again when its source or this script is newer."""
    source = os.path.join(BENCH, "floor.cpp")
    binary = os.path.join(BUILD, "floor")
    newest = max(os.path.getmtime(source), os.path.getmtime(os.path.abspath(__file__)))
    if not os.path.exists(binary) or os.path.getmtime(binary) < newest:
        os.makedirs(BUILD, exist_ok=True)
        subprocess.run(["g++", "-O2", "-std=c++20", "-Wall", "-Wextra", "-static-libstdc++",
                        "-static-libgcc", source, "-o", binary], check=True)
    return binary


def load_manifest(work, workloads, quick):
    subprocess.run([sys.executable, os.path.join(BENCH, "generate.py"), "--work", work,
                    *(["--quick"] if quick else []), *workloads], check=True)
    with open(os.path.join(work, "manifest.json")) as file:
        return json.load(file)


def write_fixed_archives(work):
    """The archive without members and the probe archive, in the work directory."""
    with open(os.path.join(work, EMPTY_ARCHIVE), "wb") as file:
        file.write(b"PK\x05\x06" + bytes(18))
    with zipfile.ZipFile(os.path.join(work, PROBE_ARCHIVE), "w") as archive:
        archive.writestr(PROBE_MEMBER.decode(), b"probe\n")


class TalmoProbe:
    """Which of talmo's newer options the binary accepts: an option it accepts lists the probe
    archive's member with status 0; one it does not know ends in the usage text."""

    def __init__(self, talmo, work):
        self.talmo, self.work = talmo, work
        self.known = {}

    def accepts(self, options):
        key = tuple(options)
        if key not in self.known:
            result = subprocess.run([self.talmo, *options, "-f", "probe", PROBE_ARCHIVE],
                                    cwd=self.work, capture_output=True, timeout=60)
            self.known[key] = result.returncode == 0 and PROBE_MEMBER in result.stdout
            if not self.known[key]:
                log(f"talmo {' '.join(options)}: {NOT_BUILT}")
        return self.known[key]


def shell(*words):
    """A command line run by sh; the caller quotes the words that need it."""
    return ["sh", "-c", " ".join(words)]


def job_filter(entry, job):
    return EVERY_NAME if job == "every name" else entry.get("filter", DEFAULT_FILTER)


def job_expected(entry, job):
    return entry["members"] if job == "every name" else entry["selected"]


def archive_commands(workload, entry, job, tools):
    """The commands of a job on one archive or a list of archives, talmo first."""
    regex, wildcard = job_filter(entry, job)["regex"], job_filter(entry, job)["glob"]
    expected = job_expected(entry, job)
    if workload == "W2":
        listed = "@" + entry["list"]
        talmo_input, zipinfo_input = [listed], [entry["glob"]]
        bsdtar_list = f"xargs -n1 bsdtar -tf < {shlex.quote(entry['list'])}"
    else:
        talmo_input = zipinfo_input = [entry["archive"]]
        bsdtar_list = f"bsdtar -tf {shlex.quote(entry['archive'])}"
    talmo = tools["talmo"]
    rows = [Command("talmo", [talmo, "-f", regex, *talmo_input], expected)]
    # Options of talmo that these workloads measure, each beside the default.
    if workload == "W1" and job == "filtered":
        rows.append(Command("talmo -E", [talmo, "-E", "-f", regex, *talmo_input], expected,
                            talmo_options=["-E"]))
    if workload == "W1" and job == "every name":
        # The every-name job as ARCHIVE:MEMBER lines and as JSON Lines, whose summary is a line
        # more.
        rows.append(Command("talmo -p", [talmo, "-p", regex, *talmo_input], expected))
        rows.append(Command("talmo --json", [talmo, "--json", regex, *talmo_input], expected + 1,
                            talmo_options=["--json"]))
        # The same two with their output to /dev/null: the JSON lines are 4.6 times the bytes,
        # and their way through the pipe is a cost of the bytes, not of making them.
        rows.append(Command("talmo -p, to /dev/null", [talmo, "-p", regex, *talmo_input],
                            expected, to_null=True))
        rows.append(Command("talmo --json, to /dev/null", [talmo, "--json", regex, *talmo_input],
                            expected + 1, talmo_options=["--json"], to_null=True))
    if workload == "W2":
        rows.append(Command("talmo -j 1", [talmo, "-j", "1", "-f", regex, *talmo_input],
                            expected, talmo_options=["-j", "1"]))
    if workload == "W3":
        rows.append(Command("talmo -c", [talmo, "-c", "-f", regex, *talmo_input], expected,
                            talmo_options=["-c"]))
    members = entry["members"]
    rows += [
        Command("floor (mmap)", [tools["floor"], *talmo_input], members),
        Command("floor (pread)", [tools["floor"], "--pread", *talmo_input], members),
    ]
    if workload == "W4":
        # What reading the local headers costs beyond the directory, as talmo reads them.
        rows.append(Command(LOCAL_HEADERS_FLOOR, [tools["floor"], "--local-headers", *talmo_input],
                            members))
    rows += [
        Command(ZIPINFO_WILDCARD, ["zipinfo", "-1", *zipinfo_input, wildcard], expected,
                ["zipinfo"]),
        Command("zipinfo -1 | grep -E",
                shell("zipinfo", "-1", *map(shlex.quote, zipinfo_input), "|", "grep", "-E",
                      shlex.quote(regex)), expected, ["zipinfo", "grep"]),
        Command("bsdtar -tf | grep -E",
                shell(bsdtar_list, "|", "grep", "-E", shlex.quote(regex)), expected,
                ["bsdtar", "grep"]),
        Command("python zipfile + re", [sys.executable, "-c", ZIPFILE_PEER, regex, *talmo_input],
                expected),
    ]
    return rows


def tree_commands(entry, job, tools):
    """The commands of a job on a directory tree of archives holding archives, talmo first."""
    regex, glob = job_filter(entry, job)["regex"], job_filter(entry, job)["glob"]
    expected = job_expected(entry, job)
    tree = entry["directory"]
    ugrep = ["ugrep", "-z", "-r", "--zmax=2", "-l"]
    rows = [Command("talmo -r -N", [tools["talmo"], "-r", "-N", "-f", regex, tree], expected,
                    talmo_options=["-r", "-N"])]
    if job == "every name":
        # A content search lists the members that hold data: no directories, and for an
        # archive inside another, its members instead of itself.
        rows.append(Command("ugrep -z --zmax=2 -l ''", [*ugrep, "", tree], entry["leaves"],
                            ["ugrep"]))
    else:
        rows.append(Command("ugrep -z --zmax=2 -l '' | grep -E",
                            shell(*ugrep, "--format='%z%~'", "''", shlex.quote(tree), "|",
                                  "grep", "-E", shlex.quote(regex)), expected, ["ugrep", "grep"]))
        # Its glob selects the members to search by name. This ugrep (3.11) hangs now and
        # then on this form, and on most runs with more than one thread.
        rows.append(Command("ugrep -z --zmax=2 -l with its glob, one thread",
                            [*ugrep, "-J1", "-g", f"*.?ar,{glob}", "", tree], expected, ["ugrep"],
                            timeout=60))
    rows += [
        Command("find + zipinfo, unzip for inner jars | grep -E",
                ["sh", "-c", FIND_UNZIP_PEER, "sh", tree, regex], expected,
                ["find", "zipinfo", "unzip", "grep"]),
        Command("python zipfile + re, inner archives in memory",
                [sys.executable, "-c", NESTED_ZIPFILE_PEER, regex, tree], expected),
    ]
    return rows


def commands(workload, entry, job, tools):
    if "directory" in entry:
        return tree_commands(entry, job, tools)
    return archive_commands(workload, entry, job, tools)


class Hung(Exception):
    """A run that had not ended when its time was up, and was ended."""


def run_once(argv, work, timeout, check=False, peak_file=None):
    """Wall seconds of one run whose output is drained from a pipe and dropped. A checking run
    also answers the count of non-empty output lines (counting them in Python would slow the
    drain of a command that writes much, so timed runs do not), and with peak_file the command
    runs under /usr/bin/time, which writes its peak resident set there. (The resident set that
    wait4 reports for a child of this script would include this script's own, which the child
    held until it started its program.) A run still going after timeout seconds is ended, with
    all it started, and raises Hung."""
    if peak_file is not None:
        argv = [TIME, "-f", "%M", "-o", peak_file, *argv]
    read_end, write_end = os.pipe()
    try:
        fcntl.fcntl(write_end, fcntl.F_SETPIPE_SZ, PIPE_SIZE)
    except OSError:
        pass
    started = time.perf_counter()
    process = subprocess.Popen(argv, cwd=work, stdout=write_end, stderr=subprocess.DEVNULL,
                               start_new_session=True)
    os.close(write_end)
    lines = 0
    empty = 0
    # One buffer for every read; its first byte holds the last byte of the read before.
    buffer = bytearray(PIPE_SIZE + 1)
    buffer[0] = ord("\n")
    window = memoryview(buffer)[1:]
    deadline = started + timeout
    try:
        while True:
            remaining = deadline - time.perf_counter()
            if remaining <= 0 or not select.select([read_end], [], [], remaining)[0]:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()
                raise Hung()
            got = os.readv(read_end, [window])
            if not got:
                break
            if not check:
                continue
            lines += buffer.count(b"\n", 1, got + 1)
            # zipinfo writes empty lines between archives; those are not names.
            if buffer.find(b"\n\n", 0, got + 1) >= 0:
                empty += len(EMPTY_LINE.findall(buffer, 0, got + 1))
            buffer[0] = buffer[got]
    finally:
        os.close(read_end)
    process.wait()
    elapsed = time.perf_counter() - started
    return elapsed, lines - empty


def run_to_null(argv, work, timeout):
    """Wall seconds of one run whose output goes to /dev/null; a run still going after timeout
    seconds is ended, with all it started, and raises Hung."""
    started = time.perf_counter()
    with open(os.devnull, "wb") as null:
        process = subprocess.Popen(argv, cwd=work, stdout=null, stderr=subprocess.DEVNULL,
                                   start_new_session=True)
    # The end of the process is awaited through a pidfd: Popen.wait with a timeout polls, and
    # its sleeps would add up to half the run.
    pidfd = os.pidfd_open(process.pid)
    try:
        if not select.select([pidfd], [], [], timeout)[0]:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
            raise Hung()
    finally:
        os.close(pidfd)
    process.wait()
    return time.perf_counter() - started


class Measurement:
    """One command's runs, warm and cold: their times, its peak memory, the names it printed,
    and why it did not run if it did not."""

    def __init__(self, command, work, missing_tools, probe):
        self.command, self.work = command, work
        self.label, self.expected = command.label, command.expected
        self.times, self.cold_times = [], []
        self.hung = {False: 0, True: 0}
        self.peak, self.lines, self.reps, self.warm_up_seconds = None, None, 0, 0.0
        self.absent = None
        if command.tools & missing_tools:
            self.absent = "missing"
        elif command.talmo_options is not None and not probe.accepts(command.talmo_options):
            self.absent = NOT_BUILT

    def warm_up(self, timeout):
        """One run that fills the page cache, counts the names and measures the peak memory;
        false when every attempt hung."""
        peak_file = os.path.join(self.work, "peak.txt") if os.path.exists(TIME) else None
        for _ in range(WARM_UP_ATTEMPTS):
            try:
                self.warm_up_seconds, self.lines = run_once(
                    self.command.argv, self.work, min(timeout, self.command.timeout), True,
                    peak_file)
                break
            except Hung:
                self.hung[False] += 1
        else:
            self.absent = f"hung in {WARM_UP_ATTEMPTS} warm-up runs"
            return False
        if peak_file is not None:
            with open(peak_file) as file:
                self.peak = int(file.read().split()[-1])
            os.remove(peak_file)
        return True

    def run(self, cold):
        limit = max(HUNG_AFTER_MINIMUM, HUNG_FACTOR * self.warm_up_seconds)
        try:
            if self.command.to_null:
                seconds = run_to_null(self.command.argv, self.work, limit)
            else:
                seconds = run_once(self.command.argv, self.work, limit)[0]
            (self.cold_times if cold else self.times).append(seconds)
        except Hung:
            self.hung[cold] += 1

    def runs(self, cold=False):
        return self.cold_times if cold else self.times

    def median(self, cold=False):
        runs = self.runs(cold)
        return statistics.median(runs) if runs else None

    def output_ok(self):
        return self.expected is None or self.lines == self.expected


def workload_files(work, entry):
    """The files a workload's commands read, as paths."""
    names = [entry["archive"]] if entry["archive"] is not None else []
    if entry.get("list"):
        with open(os.path.join(work, entry["list"])) as listing:
            names = [entry["list"], *(line.rstrip("\n") for line in listing)]
    return [os.path.join(work, name) for name in names]


def load_into_cache(files):
    """Reads the files through, so that the runs that follow find them in the page cache: this
    machine drops cached pages now and then, even with memory to spare."""
    buffer = bytearray(8 << 20)
    for path in files:
        descriptor = os.open(path, os.O_RDONLY)
        offset = 0
        while got := os.preadv(descriptor, [buffer], offset):
            offset += got
        os.close(descriptor)


def evict_from_cache(files):
    """Drops the files' pages from the page cache, and only theirs (written back first, since
    the kernel keeps dirty pages)."""
    for path in files:
        descriptor = os.open(path, os.O_RDONLY)
        os.fsync(descriptor)
        os.posix_fadvise(descriptor, 0, 0, os.POSIX_FADV_DONTNEED)
        os.close(descriptor)


LIBC = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
LIBC.mmap.restype = ctypes.c_void_p
LIBC.mmap.argtypes = [ctypes.c_void_p, ctypes.c_size_t, ctypes.c_int, ctypes.c_int,
                      ctypes.c_int, ctypes.c_long]
LIBC.munmap.argtypes = [ctypes.c_void_p, ctypes.c_size_t]
LIBC.mincore.argtypes = [ctypes.c_void_p, ctypes.c_size_t, ctypes.c_char_p]
MAP_FAILED = ctypes.c_void_p(-1).value


def resident_bytes(files):
    """How many bytes of the files lie in the page cache (mincore over a mapping of each)."""
    page = mmap.PAGESIZE
    resident = 0
    for path in files:
        size = os.path.getsize(path)
        if size == 0:
            continue
        descriptor = os.open(path, os.O_RDONLY)
        address = LIBC.mmap(None, size, mmap.PROT_READ, mmap.MAP_SHARED, descriptor, 0)
        os.close(descriptor)
        if address in (None, MAP_FAILED):
            raise OSError(ctypes.get_errno(), f"mmap {path}")
        pages = (size + page - 1) // page
        vector = ctypes.create_string_buffer(pages)
        if LIBC.mincore(address, size, vector) != 0:
            raise OSError(ctypes.get_errno(), f"mincore {path}")
        LIBC.munmap(address, size)
        resident += sum(byte & 1 for byte in vector.raw) * page
    return min(resident, sum(os.path.getsize(path) for path in files))


class EvictionCheck:
    """What eviction does to one workload's files: the share left cached, and reading them all
    through just after eviction against reading them again."""

    def __init__(self, files):
        self.total = sum(os.path.getsize(path) for path in files)
        evict_from_cache(files)
        self.resident = resident_bytes(files)
        started = time.perf_counter()
        load_into_cache(files)
        self.cold_read = time.perf_counter() - started
        self.resident_after_read = resident_bytes(files)
        started = time.perf_counter()
        load_into_cache(files)
        self.warm_read = time.perf_counter() - started


def rotated(rows, rep):
    """The rows in the order of one round: each round starts with another command, so that
    none always runs first after the files were read or evicted."""
    return rows[rep % len(rows):] + rows[:rep % len(rows)]


def measure(title, rows, reps, files, cold, warm_up_timeout):
    """Every command warmed up once, then all run in turn reps times with the files read into
    the page cache before each round; then, when cold, reps rounds more with the files evicted
    before each run."""
    load_into_cache(files)
    active = []
    for row in rows:
        if row.absent is not None or not row.warm_up(warm_up_timeout):
            continue
        active.append(row)
        elapsed = row.warm_up_seconds
        row.reps = reps if elapsed < SLOW_RUN else max(1, int(reps * SLOW_RUN / elapsed))
        if elapsed > reps * SLOW_RUN:
            # Minutes long: the files were already in the cache, so this run counts as the one.
            row.times.append(elapsed)
            row.reps = 0
        if not row.output_ok():
            log(f"{title}: {row.label} printed {row.lines} names, expected {row.expected}")
    for rep in range(reps):
        load_into_cache(files)
        for row in rotated(active, rep):
            if rep < row.reps:
                row.run(cold=False)
        log(f"{title}: warm repetition {rep + 1} of {reps}")
    if not cold:
        return rows
    for rep in range(reps):
        for row in rotated(active, rep):
            if rep < row.reps:
                evict_from_cache(files)
                row.run(cold=True)
        log(f"{title}: cold repetition {rep + 1} of {reps}")
    return rows


def measure_job(work, workload, entry, job, context, reps):
    """The rows of one job on one workload, measured; cold too for the filtered job."""
    rows = [Measurement(command, work, context["missing"], context["probe"])
            for command in commands(workload, entry, job, context["tools"])]
    return measure(f"{workload} {job}", rows, reps, workload_files(work, entry),
                   context["cold"] and job == "filtered", context["warm-up timeout"])


class StartupRow:
    """One program started again and again on an archive without members."""

    def __init__(self, label, argv, missing=False):
        self.label, self.argv, self.absent = label, argv, "missing" if missing else None
        self.times, self.peak = [], None

    def median(self):
        return statistics.median(self.times)


def spawn_seconds(argv, quiet):
    """Wall seconds from spawning a program to reaping it, its output dropped."""
    started = time.perf_counter()
    pid = os.posix_spawn(argv[0], argv, os.environ,
                         file_actions=[(os.POSIX_SPAWN_DUP2, quiet, 1),
                                       (os.POSIX_SPAWN_DUP2, quiet, 2)])
    os.waitpid(pid, 0)
    return time.perf_counter() - started


def measure_startup(work, tools, missing, runs):
    """Each program started on an archive without members, runs times in turn without a shell
    or a pipe between, so that the time is the cost of starting; /bin/true shows what starting
    any dynamically linked program costs here."""
    empty = os.path.join(work, EMPTY_ARCHIVE)
    zipinfo = shutil.which("zipinfo")
    rows = [StartupRow("talmo", [tools["talmo"], "-f", "x", empty]),
            StartupRow("floor (mmap)", [tools["floor"], empty]),
            StartupRow("zipinfo -1", [zipinfo or "zipinfo", "-1", empty], "zipinfo" in missing),
            StartupRow("/bin/true", ["/bin/true"])]
    active = [row for row in rows if row.absent is None]
    for row in active:
        if os.path.exists(TIME):
            peak_file = os.path.join(work, "peak.txt")
            subprocess.run([TIME, "-f", "%M", "-o", peak_file, *row.argv],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            with open(peak_file) as file:
                row.peak = int(file.read().split()[-1])
            os.remove(peak_file)
    quiet = os.open(os.devnull, os.O_WRONLY)
    for _ in range(runs):
        for row in active:
            row.times.append(spawn_seconds(row.argv, quiet))
    os.close(quiet)
    log(f"start-up: {runs} runs each")
    return rows


def cell(text):
    """Text for a Markdown table cell, its "|" escaped."""
    return text.replace("|", "\\|")


def fmt_seconds(value):
    if value < 0.01:
        return f"{value * 1000:.2f} ms"
    return f"{value * 1000:.1f} ms" if value < 1 else f"{value:.2f} s"


def fmt_peak(peak):
    return "n/a" if peak is None else f"{peak / 1024:.1f} MB"


def ratio_text(talmo, row, cold=False):
    """talmo's median over the row's, or nothing when either has none."""
    if talmo is None or talmo.absent is not None or talmo.median(cold) is None:
        return ""
    return f"{talmo.median(cold) / row.median(cold):.2f}"


def runs_text(row, cold):
    """The number of timed runs, and of those ended as hung (the warm-up among the warm)."""
    hung = row.hung[cold]
    runs = len(row.runs(cold))
    return f"{runs} ({hung} hung, ended)" if hung else str(runs)


def job_table(title, rows, cold=False):
    talmo = rows[0]
    if cold:
        header = ["| command | median | talmo / command | runs |", "|---|---:|---:|---:|"]
    else:
        header = ["| command | median | talmo / command | peak RSS | runs | names |",
                  "|---|---:|---:|---:|---:|---:|"]
    lines = [f"#### {title}", "", *header]
    blanks = " |" * (2 if cold else 4)
    for row in rows:
        if row.absent is not None:
            lines.append(f"| {cell(row.label)} | {row.absent} |{blanks}")
            continue
        if row.median(cold) is None:
            reason = (f"not run cold ({fmt_seconds(row.warm_up_seconds)} a run)"
                      if cold and row.reps == 0 else "every run hung")
            lines.append(f"| {cell(row.label)} | {reason} |{blanks}")
            continue
        fields = [cell(row.label), fmt_seconds(row.median(cold)), ratio_text(talmo, row, cold)]
        if cold:
            fields.append(runs_text(row, cold))
        else:
            check = "" if row.output_ok() else f" (expected {row.expected})"
            fields += [fmt_peak(row.peak), runs_text(row, cold), f"{row.lines}{check}"]
        lines.append("| " + " | ".join(fields) + " |")
    return lines


def startup_table(rows):
    talmo = rows[0]
    lines = ["| command | median | talmo / command | peak RSS | runs |",
             "|---|---:|---:|---:|---:|"]
    for row in rows:
        if row.absent is not None:
            lines.append(f"| {cell(row.label)} | {row.absent} | | | |")
            continue
        lines.append(f"| {cell(row.label)} | {fmt_seconds(row.median())} | "
                     f"{talmo.median() / row.median():.2f} | {fmt_peak(row.peak)} | "
                     f"{len(row.times)} |")
    return lines


def verdict(ratio, goal):
    return "met" if ratio <= goal else "NOT met"


class Goals:
    """The goals' rows: what each compares, the measured value and whether it is met."""

    def __init__(self, results, startup):
        self.results, self.startup = results, startup
        self.lines = ["| issue | goal | measured | verdict |", "|---|---|---|---|"]

    def row(self, workload, job, label):
        rows = self.results.get(workload, {}).get(job, [])
        return next((row for row in rows if row.label == label), None)

    def add(self, source, goal, measured, outcome):
        self.lines.append(f"| {source} | {cell(goal)} | {cell(measured)} | {outcome} |")

    @staticmethod
    def problem(row, label, cold):
        """Why a row gives no median, or None."""
        if row is None:
            return f"{label}: no such row"
        if row.absent is not None:
            return f"{label}: {row.absent}"
        return f"{label}: no runs" if row.median(cold) is None else None

    def ratio(self, source, goal, workload, job, label, against, limit, cold=False, note=""):
        """A goal on the ratio of one row's median to another's."""
        if workload not in self.results:
            return
        row, base = self.row(workload, job, label), self.row(workload, job, against)
        problem = self.problem(row, label, cold) or self.problem(base, against, cold)
        if problem is not None:
            self.add(source, goal, problem, NOT_BUILT if NOT_BUILT in problem else "not measured")
            return
        value = row.median(cold) / base.median(cold)
        self.add(source, goal, f"{value:.2f} ({fmt_seconds(row.median(cold))} against "
                 f"{fmt_seconds(base.median(cold))}){note}", verdict(value, limit))

    def fastest(self, workload, job, prefix, cold=False):
        """The label of the fastest row whose label starts with prefix and that has runs."""
        rows = [row for row in self.results.get(workload, {}).get(job, [])
                if row.label.startswith(prefix) and row.absent is None and row.median(cold)]
        return min(rows, key=lambda row: row.median(cold)).label if rows else prefix

    def build(self, probe):
        threads = "" if probe.accepts(["-j", "1"]) else f"; -j {NOT_BUILT}"
        for workload in ("W1", "W2", "W4"):
            self.ratio("15", f"{workload} every name ≤ 1.2 × the pread floor", workload,
                       "every name", "talmo", "floor (pread)", 1.2)
        for workload, limit in (("W1", 0.5), ("W2", 0.5), ("W3", 1.0), ("W4", 0.5)):
            self.ratio("15", f"{workload} filtered ≤ {limit} × zipinfo's wildcard", workload,
                       "filtered", "talmo", ZIPINFO_WILDCARD, limit)
        if self.startup:
            talmo = self.startup[0].median()
            self.add("15", "start-up on an archive without members ≤ 0.4 ms",
                     fmt_seconds(talmo), verdict(talmo, 0.0004))
        self.ratio("15", "W2 filtered, warm, ≤ 0.35 × the single-thread pread floor", "W2",
                   "filtered", "talmo", "floor (pread)", 0.35, note=threads)
        self.ratio("15", "W2 filtered, cold, ≤ 0.3 × the single-thread pread floor", "W2",
                   "filtered", "talmo", "floor (pread)", 0.3, cold=True, note=threads)
        self.ratio("21", "W3 filtered, cold, ≤ 2 × zipinfo's wildcard", "W3", "filtered",
                   "talmo", ZIPINFO_WILDCARD, 2.0, cold=True)
        self.ratio("15", "W3 -c, warm, ≤ 0.7 × zipinfo's wildcard", "W3", "filtered",
                   "talmo -c", ZIPINFO_WILDCARD, 0.7)
        self.ratio("15", "W3 -c, cold, ≤ 0.7 × zipinfo's wildcard", "W3", "filtered",
                   "talmo -c", ZIPINFO_WILDCARD, 0.7, cold=True)
        for workload in ("W1", "W3"):
            row = self.row(workload, "filtered", "talmo")
            if row is not None and row.peak is not None:
                self.add("15", f"{workload} peak memory a few MB (taken as ≤ 5 MB)",
                         fmt_peak(row.peak), verdict(row.peak, 5 * 1024))
        self.ratio("14", "W1 filtered, -E ≤ 1.5 × the default syntax", "W1", "filtered",
                   "talmo -E", "talmo", 1.5)
        self.ratio("20", "W1 every name, --json ≤ 1.5 × -p", "W1", "every name", "talmo --json",
                   "talmo -p", 1.5)
        self.ratio("20", "the same, both to /dev/null (the making of the lines alone)", "W1",
                   "every name", "talmo --json, to /dev/null", "talmo -p, to /dev/null", 1.5)
        ugrep = self.fastest("W5", "filtered", "ugrep")
        self.ratio("13", "W5 filtered, talmo -r -N ≤ 0.3 × ugrep", "W5", "filtered",
                   "talmo -r -N", ugrep, 0.3, note=f"; against {ugrep}")
        return self.lines


def machine_text(reps, load_before, load_after, cold):
    cpu = platform.processor() or platform.machine()
    try:
        with open("/proc/cpuinfo") as file:
            cpu = next(line.split(":", 1)[1].strip() for line in file
                       if line.startswith("model name"))
    except (OSError, StopIteration):
        pass
    kinds = "warm and cold page cache" if cold else "warm page cache"
    return (f"Run of {datetime.date.today().isoformat()} on {os.cpu_count()} cores ({cpu}), "
            f"Linux {platform.release()}; medians of up to {reps} runs after one warm-up run "
            f"each, {kinds}, output through a pipe to the script (but in the rows that say "
            f"\"to /dev/null\"). The machine is shared: load "
            f"average {load_before:.1f} at the start, {load_after:.1f} at the end.")


def workload_text(work, manifest, workloads):
    lines = ["| workload | archives | members | bytes | selected by the filter |",
             "|---|---:|---:|---:|---:|"]
    for workload in workloads:
        entry = manifest[workload]
        archives = len(workload_files(work, entry)) - (1 if entry.get("list") else 0)
        if "wars" in entry:
            archives = (f"{archives:,} ({entry['wars']:,} wars holding "
                        f"{entry['inner archives']:,} jars)")
        else:
            archives = f"{archives:,}"
        lines.append(f"| {workload} | {archives} | {entry['members']:,} | "
                     f"{entry['bytes'] / 1e6:,.1f} MB | {entry['selected']:,} |")
        if "scaled" in entry:
            lines.append(f"| | {entry['scaled']} | | | |")
    return lines


def eviction_text(checks):
    lines = ["| workload | bytes | in the page cache after eviction | read after eviction | "
             "read again |", "|---|---:|---:|---:|---:|"]
    for workload, check in checks.items():
        lines.append(f"| {workload} | {check.total / 1e6:,.1f} MB | "
                     f"{100 * check.resident / max(1, check.total):.1f} % | "
                     f"{fmt_seconds(check.cold_read)} | {fmt_seconds(check.warm_read)} |")
    return lines


def write_results(text):
    body = f"{BEGIN_MARK}\n{text}\n{END_MARK}"
    if os.path.exists(RESULTS):
        with open(RESULTS) as file:
            old = file.read()
        if BEGIN_MARK in old and END_MARK in old:
            head, rest = old.split(BEGIN_MARK, 1)
            body = head + body + rest.split(END_MARK, 1)[1]
    with open(RESULTS, "w") as file:
        file.write(body if body.endswith("\n") else body + "\n")


def report(work, manifest, options, results, startup, checks, probe, loads):
    sections = [machine_text(options.reps, *loads, options.cold), "",
                *workload_text(work, manifest, options.workloads), "",
                "### Goals", "", *Goals(results, startup).build(probe), "",
                "### Warm page cache", ""]
    for workload, jobs in results.items():
        for job, rows in jobs.items():
            sections += [*job_table(f"{workload}, {job}", rows), ""]
    if options.cold:
        sections += ["### Cold: the workload's files evicted before each run", "",
                     *eviction_text(checks), ""]
        for workload, jobs in results.items():
            sections += [*job_table(f"{workload}, filtered, cold", jobs["filtered"], cold=True), ""]
    sections += ["### Start-up: an archive without members", "", *startup_table(startup)]
    return "\n".join(sections).rstrip()


def wrong_counts(results):
    """The rows that ran and printed a number of names other than expected."""
    return [f"{workload} {job}: {row.label} printed {row.lines}, expected {row.expected}"
            for workload, jobs in results.items() for job, rows in jobs.items() for row in rows
            if row.absent is None and row.lines is not None and not row.output_ok()]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--reps", type=int)
    parser.add_argument("--workloads", nargs="+", choices=ALL_WORKLOADS, default=ALL_WORKLOADS)
    parser.add_argument("--talmo", help="a talmo binary to use instead of building one")
    parser.add_argument("--no-cold", dest="cold", action="store_false", help="warm runs only")
    parser.add_argument("--no-install", action="store_true", help="report missing peers only")
    parser.add_argument("--no-write", action="store_true", help="leave RESULTS.md alone")
    parser.add_argument("--quick", action="store_true",
                        help="small workloads, two runs each: a smoke test of this script")
    options = parser.parse_args()
    if options.reps is None:
        options.reps = 2 if options.quick else 9
    work = os.path.join(BENCH, "work-quick" if options.quick else "work")

    loads = [os.getloadavg()[0]]
    missing = setup_peers(not (options.no_install or options.quick))
    tools = {"talmo": os.path.abspath(options.talmo) if options.talmo else build_talmo(),
             "floor": build_floor()}
    manifest = load_manifest(work, options.workloads, options.quick)
    write_fixed_archives(work)
    probe = TalmoProbe(tools["talmo"], work)
    context = {"tools": tools, "missing": missing, "probe": probe, "cold": options.cold,
               "warm-up timeout": QUICK_WARM_UP_TIMEOUT if options.quick else WARM_UP_TIMEOUT}
    startup = measure_startup(work, tools, missing,
                              QUICK_STARTUP_RUNS if options.quick else STARTUP_RUNS)
    results, checks = {}, {}
    for workload in options.workloads:
        entry = manifest[workload]
        if options.cold:
            checks[workload] = EvictionCheck(workload_files(work, entry))
        results[workload] = {job: measure_job(work, workload, entry, job, context, options.reps)
                             for job in JOBS}
    loads.append(os.getloadavg()[0])
    text = report(work, manifest, options, results, startup, checks, probe, loads)
    print(text)
    if not (options.no_write or options.quick):
        write_results(text)
    wrong = wrong_counts(results)
    for line in wrong:
        log(f"wrong number of names: {line}")
    if options.quick and wrong:
        sys.exit(1)


if __name__ == "__main__":
    main()
