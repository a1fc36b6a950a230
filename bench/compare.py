#!/usr/bin/env python3
"""Runs talmo, its peers and the floor side by side on the workloads of generate.py.

    python3 bench/compare.py [--reps N] [--workloads W1 W3] [--talmo PATH]

Builds talmo (Release, in build-compare/) and the floor when needed, writes the workloads when
they are missing, installs missing peers with apt-get when it can (and reports those it could
not), then runs every command of a workload in turn, repetition after repetition, after one
warm-up run each. Each run's output goes through a pipe to this script; in the warm-up run the
script counts the names and checks them against the workload's manifest, and /usr/bin/time
measures the peak resident set. The table gives medians of the wall time,
the ratios of talmo to each command and the peak resident set of each; it is printed and
written into bench/RESULTS.md between the result markers.
"""

import argparse
import datetime
import fcntl
import json
import os
import platform
import re
import shlex
import shutil
import statistics
import subprocess
import sys
import time

BENCH = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(BENCH)
WORK = os.path.join(BENCH, "work")
BUILD = os.path.join(ROOT, "build-compare")
RESULTS = os.path.join(BENCH, "RESULTS.md")
BEGIN_MARK = "<!-- results:begin -->"
END_MARK = "<!-- results:end -->"

# The two jobs: the names one in ten ends with, and every name.
JOBS = {
    "filtered": {"regex": r"\.log$", "wildcard": "*.log", "expected": "selected"},
    "every name": {"regex": "^", "wildcard": "*", "expected": "members"},
}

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

PEER_PACKAGES = {"zipinfo": "unzip", "bsdtar": "libarchive-tools", "grep": "grep"}
# The floors the goal is measured against, and a variant that only explains a bound.
FLOORS = ("floor (mmap)", "floor (pread)")
LOCAL_HEADERS_FLOOR = "floor (mmap, local headers through the directory)"
TIME = "/usr/bin/time"
PIPE_SIZE = 1 << 20
# A line end right behind another: an empty line.
EMPTY_LINE = re.compile(rb"(?<=\n)\n")
# An archive without members, written into the work directory for the start-up rows.
EMPTY_ARCHIVE = "empty.zip"
# A command whose warm-up run takes longer than this is repeated fewer times, so that one
# command's runs of one job fit in about this many seconds times the repetitions asked for.
SLOW_RUN = 5.0


def log(text):
    print(text, file=sys.stderr, flush=True)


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
        sys.exit(f"{TIME} (package time) is needed to measure the peak memory")
    return set(missing)


def build_talmo():
    subprocess.run(["cmake", "-S", ROOT, "-B", BUILD, "-DCMAKE_BUILD_TYPE=Release",
                    "-DTALMO_BUILD_TESTS=OFF"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", BUILD, "-j4", "--target", "talmo"], check=True,
                   stdout=subprocess.DEVNULL)
    return os.path.join(BUILD, "talmo")


def build_floor():
    source = os.path.join(BENCH, "floor.cpp")
    binary = os.path.join(BUILD, "floor")
    if not os.path.exists(binary) or os.path.getmtime(binary) < os.path.getmtime(source):
        os.makedirs(BUILD, exist_ok=True)
        subprocess.run(["g++", "-O2", "-std=c++20", "-Wall", "-Wextra", source, "-o", binary],
                       check=True)
    return binary


def load_manifest(workloads):
    subprocess.run([sys.executable, os.path.join(BENCH, "generate.py"), *workloads], check=True)
    with open(os.path.join(WORK, "manifest.json")) as file:
        return json.load(file)


def shell(*words):
    """A command line run by sh; the caller quotes the words that need it."""
    return ["sh", "-c", " ".join(words)]


def commands(workload, entry, job, tools):
    """(label, argv) of every command of this job on this workload, talmo first."""
    regex, wildcard = JOBS[job]["regex"], JOBS[job]["wildcard"]
    if workload == "W2":
        listed = "@" + entry["list"]
        talmo_input, zipinfo_input = [listed], [entry["glob"]]
        bsdtar_list = f"xargs -n1 bsdtar -tf < {shlex.quote(entry['list'])}"
    else:
        talmo_input = zipinfo_input = [entry["archive"]]
        bsdtar_list = f"bsdtar -tf {shlex.quote(entry['archive'])}"
    rows = [
        ("talmo", [tools["talmo"], "-f", regex, *talmo_input]),
        ("floor (mmap)", [tools["floor"], *talmo_input]),
        ("floor (pread)", [tools["floor"], "--pread", *talmo_input]),
        ("zipinfo -1 with its wildcard", ["zipinfo", "-1", *zipinfo_input, wildcard]),
        ("zipinfo -1 | grep -E",
         shell("zipinfo", "-1", *map(shlex.quote, zipinfo_input), "|", "grep", "-E",
               shlex.quote(regex))),
        ("bsdtar -tf | grep -E", shell(bsdtar_list, "|", "grep", "-E", shlex.quote(regex))),
        ("python zipfile + re", [sys.executable, "-c", ZIPFILE_PEER, regex, *talmo_input]),
    ]
    if workload == "W4":
        # What reading the local headers costs beyond the directory, as talmo reads them.
        rows.insert(3, (LOCAL_HEADERS_FLOOR, [tools["floor"], "--local-headers", *talmo_input]))
    return rows


def needs(label):
    """The peer programs a command runs."""
    return {tool for tool in PEER_PACKAGES if tool in label}


def run_once(argv, peak_file=None):
    """Wall seconds of one run whose output is drained from a pipe and dropped. With peak_file
    the run is a checking one: the command runs under /usr/bin/time, which writes its peak
    resident set there, and the answer also gives the count of non-empty output lines.
    (The resident set that wait4 reports for a child of this script would include this
    script's own, which the child held until it started its program; and counting lines in
    Python would slow the drain of a command that writes much.)"""
    if peak_file is not None:
        argv = [TIME, "-f", "%M", "-o", peak_file, *argv]
    read_end, write_end = os.pipe()
    try:
        fcntl.fcntl(write_end, fcntl.F_SETPIPE_SZ, PIPE_SIZE)
    except OSError:
        pass
    started = time.perf_counter()
    process = subprocess.Popen(argv, cwd=WORK, stdout=write_end, stderr=subprocess.DEVNULL)
    os.close(write_end)
    lines = 0
    empty = 0
    # One buffer for every read; its first byte holds the last byte of the read before.
    buffer = bytearray(PIPE_SIZE + 1)
    buffer[0] = ord("\n")
    window = memoryview(buffer)[1:]
    while got := os.readv(read_end, [window]):
        if peak_file is None:
            continue
        lines += buffer.count(b"\n", 1, got + 1)
        # zipinfo writes empty lines between archives; those are not names.
        if buffer.find(b"\n\n", 0, got + 1) >= 0:
            empty += len(EMPTY_LINE.findall(buffer, 0, got + 1))
        buffer[0] = buffer[got]
    os.close(read_end)
    process.wait()
    elapsed = time.perf_counter() - started
    return elapsed, lines - empty


class Measurement:
    """One command's runs: their times, its peak memory and the names it printed."""

    def __init__(self, label, argv, expected):
        self.label, self.argv, self.expected = label, argv, expected
        self.times, self.peak, self.lines, self.reps = [], 0, None, 0
        self.missing = False

    def warm_up(self):
        """One run that fills the page cache, counts the names and measures the peak memory."""
        peak_file = os.path.join(WORK, "peak.txt")
        elapsed, self.lines = run_once(self.argv, peak_file)
        with open(peak_file) as file:
            self.peak = int(file.read().split()[-1])
        os.remove(peak_file)
        return elapsed

    def run(self):
        self.times.append(run_once(self.argv)[0])

    def median(self):
        return statistics.median(self.times)

    def output_ok(self):
        return self.expected is None or self.lines == self.expected


def workload_files(entry):
    """The files a workload's commands read."""
    if entry["archive"] is not None:
        return [entry["archive"]]
    with open(os.path.join(WORK, entry["list"])) as listing:
        return [entry["list"], *(line.rstrip("\n") for line in listing)]


def load_into_cache(files):
    """Reads the files through, so that the runs that follow find them in the page cache: this
    machine drops cached pages now and then, even with memory to spare."""
    buffer = bytearray(8 << 20)
    for name in files:
        descriptor = os.open(os.path.join(WORK, name), os.O_RDONLY)
        offset = 0
        while got := os.preadv(descriptor, [buffer], offset):
            offset += got
        os.close(descriptor)


def measure(title, rows, reps, files=()):
    """Every command warmed up once, then all run in turn reps times, the files read into the
    page cache before each round."""
    active = [row for row in rows if not row.missing]
    load_into_cache(files)
    for row in active:
        elapsed = row.warm_up()
        row.reps = reps if elapsed < SLOW_RUN else max(1, int(reps * SLOW_RUN / elapsed))
        if elapsed > reps * SLOW_RUN:
            # Minutes long: the files were already in the cache, so this run counts as the one.
            row.times.append(elapsed)
            row.reps = 0
        if not row.output_ok():
            log(f"{title}: {row.label} printed {row.lines} names, expected {row.expected}")
    for rep in range(reps):
        load_into_cache(files)
        # Each round starts with another command, so that none always runs first after the
        # files were read.
        for row in active[rep % len(active):] + active[:rep % len(active)]:
            if rep < row.reps:
                row.run()
        log(f"{title}: repetition {rep + 1} of {reps}")
    return rows


def measure_job(workload, entry, job, tools, missing, reps):
    """The rows of one job on one workload, measured."""
    expected = entry[JOBS[job]["expected"]]
    rows = []
    for label, argv in commands(workload, entry, job, tools):
        row = Measurement(label, argv, entry["members"] if label.startswith("floor") else expected)
        row.missing = bool(needs(label) & missing)
        rows.append(row)
    return measure(f"{workload} {job}", rows, reps, workload_files(entry))


def measure_startup(tools, missing, reps):
    """Each program started on an archive without members: the cost of starting."""
    with open(os.path.join(WORK, EMPTY_ARCHIVE), "wb") as file:
        file.write(b"PK\x05\x06" + bytes(18))
    # zipinfo says on standard output that the archive is empty: the lines are not checked.
    rows = [Measurement("talmo", [tools["talmo"], "-f", "x", EMPTY_ARCHIVE], None),
            Measurement("floor (mmap)", [tools["floor"], EMPTY_ARCHIVE], None),
            Measurement("zipinfo -1", ["zipinfo", "-1", EMPTY_ARCHIVE], None)]
    rows[2].missing = "zipinfo" in missing
    return measure("start-up", rows, reps)


def cell(text):
    """Text for a Markdown table cell, its "|" escaped."""
    return text.replace("|", "\\|")


def fmt_seconds(value):
    return f"{value * 1000:.1f} ms" if value < 1 else f"{value:.2f} s"


def job_table(title, rows):
    talmo = rows[0]
    lines = [f"#### {title}", "",
             "| command | median | talmo / command | peak RSS | runs | names |",
             "|---|---:|---:|---:|---:|---:|"]
    for row in rows:
        if row.missing:
            lines.append(f"| {cell(row.label)} | missing | | | | |")
            continue
        ratio = talmo.median() / row.median()
        check = "" if row.output_ok() else f" (expected {row.expected})"
        lines.append(f"| {cell(row.label)} | {fmt_seconds(row.median())} | {ratio:.2f} | "
                     f"{row.peak / 1024:.1f} MB | {len(row.times)} | {row.lines}{check} |")
    return lines


def verdict(ratio, goal):
    return "met" if ratio <= goal else "NOT met"


def goal_table(results):
    """The filtered job of each workload against the fastest peer and the faster floor."""
    lines = ["| workload | talmo | fastest peer | talmo / peer (goal ≤ 0.7) | floor | "
             "talmo / floor (goal ≤ 1.5) | talmo peak RSS |",
             "|---|---:|---|---:|---:|---:|---:|"]
    for workload, jobs in results.items():
        rows = jobs["filtered"]
        talmo = rows[0]
        peers = [row for row in rows[1:] if not row.label.startswith("floor") and not row.missing]
        floors = [row for row in rows if row.label in FLOORS]
        floor = min(floors, key=Measurement.median)
        floor_ratio = talmo.median() / floor.median()
        floor_kind = floor.label.removeprefix("floor (").removesuffix(")")
        if peers:
            peer = min(peers, key=Measurement.median)
            peer_ratio = talmo.median() / peer.median()
            peer_text = (f"{cell(peer.label)}, {fmt_seconds(peer.median())} | {peer_ratio:.2f} "
                         f"{verdict(peer_ratio, 0.7)}")
        else:
            peer_text = "every peer missing | "
        lines.append(
            f"| {workload} | {fmt_seconds(talmo.median())} | {peer_text} | "
            f"{fmt_seconds(floor.median())} ({floor_kind}) | "
            f"{floor_ratio:.2f} {verdict(floor_ratio, 1.5)} | {talmo.peak / 1024:.1f} MB |")
    return lines


def machine_text(reps):
    cpu = platform.processor() or platform.machine()
    try:
        with open("/proc/cpuinfo") as file:
            cpu = next(line.split(":", 1)[1].strip() for line in file
                       if line.startswith("model name"))
    except (OSError, StopIteration):
        pass
    return (f"Run of {datetime.date.today().isoformat()} on {os.cpu_count()} cores ({cpu}), "
            f"Linux {platform.release()}; medians of up to {reps} runs after one warm-up run "
            f"each, warm page cache, output through a pipe to the script.")


def workload_text(manifest, workloads):
    lines = ["| workload | archives | members | bytes | selected by the filter |",
             "|---|---:|---:|---:|---:|"]
    for workload in workloads:
        entry = manifest[workload]
        archives = 20_000 if workload == "W2" else 1
        lines.append(f"| {workload} | {archives:,} | {entry['members']:,} | "
                     f"{entry['bytes'] / 1e6:,.1f} MB | {entry['selected']:,} |")
        if "scaled" in entry:
            lines.append(f"| | {entry['scaled']} | | | |")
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


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--reps", type=int, default=9)
    parser.add_argument("--workloads", nargs="+", default=["W1", "W2", "W3", "W4"])
    parser.add_argument("--talmo", help="a talmo binary to use instead of building one")
    parser.add_argument("--no-install", action="store_true", help="report missing peers only")
    parser.add_argument("--no-write", action="store_true", help="leave RESULTS.md alone")
    options = parser.parse_args()

    missing = setup_peers(not options.no_install)
    tools = {"talmo": os.path.abspath(options.talmo) if options.talmo else build_talmo(),
             "floor": build_floor()}
    manifest = load_manifest(options.workloads)
    startup = measure_startup(tools, missing, options.reps)
    results = {}
    for workload in options.workloads:
        results[workload] = {job: measure_job(workload, manifest[workload], job, tools, missing,
                                              options.reps) for job in JOBS}
    sections = [machine_text(options.reps), "", *workload_text(manifest, options.workloads), "",
                "### Goals, filtered job", "", *goal_table(results), ""]
    for workload, jobs in results.items():
        for job, rows in jobs.items():
            sections += [*job_table(f"{workload}, {job}", rows), ""]
    sections += job_table("Start-up: an archive without members", startup)
    text = "\n".join(sections).rstrip()
    print(text)
    if not options.no_write:
        write_results(text)


if __name__ == "__main__":
    main()
