#!/usr/bin/env python3
"""Peak memory of -N over archives that each hold a large deflated inner archive, with one
worker thread and with eight.

    python3 bench/inner_memory.py [--talmo PATH] [--reps N] [--archives N] [--inner-mb N]

Writes (once) bench/work/inner-memory/: ARCHIVES copies of an archive whose one member,
inner.zip, deflated, inflates to an archive of about INNER_MB megabytes (one stored member of
zeros, so the file stays about a thousandth of that). Then runs `talmo -j 8 -r -N -f zeros` and
`talmo -j 1 -r -N -f zeros` on the folder in turn, REPS times each, checks that both print the
same lines, one for each archive, and measures the peak resident set with /usr/bin/time. The
table goes into bench/RESULTS.md between its markers. Builds talmo (Release, build-compare/)
unless --talmo names one.
"""

import argparse
import os
import shutil
import statistics
import struct
import subprocess
import sys
import zlib

BENCH = os.path.dirname(os.path.abspath(__file__))
WORK = os.path.join(BENCH, "work", "inner-memory")
RESULTS = os.path.join(BENCH, "RESULTS.md")
BEGIN_MARK = "<!-- inner-memory:begin -->"
END_MARK = "<!-- inner-memory:end -->"
GOAL = 1.3
PIECE = 1 << 24


def local_header(name, method, crc, compressed, size):
    return (b"PK\x03\x04" + struct.pack("<HHHHHIIIHH", 20, 0, method, 0, 0, crc, compressed,
                                        size, len(name), 0) + name)


def central_directory(name, method, crc, compressed, size):
    record = (b"PK\x01\x02" + struct.pack("<HHHHHHIIIHHHHHII", 20, 20, 0, method, 0, 0, crc,
                                          compressed, size, len(name), 0, 0, 0, 0, 0, 0) + name)
    end = b"PK\x05\x06" + struct.pack("<HHHHIIH", 0, 0, 1, 1, len(record),
                                      len(local_header(name, 0, 0, 0, 0)) + compressed, 0)
    return record + end


def deflated_inner_archive(zeros):
    """The inner archive, deflated as it is written, and its CRC and size: nothing of its size
    is ever held."""
    name = b"zeros.bin"
    zero_crc = 0
    piece = bytes(PIECE)
    for done in range(0, zeros, PIECE):
        zero_crc = zlib.crc32(piece[:min(PIECE, zeros - done)], zero_crc)
    deflater = zlib.compressobj(9, zlib.DEFLATED, -15)
    parts = []
    crc = 0
    size = 0

    def feed(data):
        nonlocal crc, size
        crc = zlib.crc32(data, crc)
        size += len(data)
        parts.append(deflater.compress(data))

    feed(local_header(name, 0, zero_crc, zeros, zeros))
    for done in range(0, zeros, PIECE):
        feed(piece[:min(PIECE, zeros - done)])
    feed(central_directory(name, 0, zero_crc, zeros, zeros))
    parts.append(deflater.flush())
    return b"".join(parts), crc, size


def write_archives(count, inner_mb):
    stamp = os.path.join(WORK, f"made-{count}-{inner_mb}")
    if os.path.exists(stamp):
        return
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    deflated, crc, size = deflated_inner_archive(inner_mb * 1000 * 1000)
    name = b"inner.zip"
    archive = (local_header(name, 8, crc, len(deflated), size) + deflated +
               central_directory(name, 8, crc, len(deflated), size))
    for index in range(count):
        with open(os.path.join(WORK, f"a{index:02}.zip"), "wb") as file:
            file.write(archive)
    open(stamp, "w").close()


def run(talmo, threads):
    """The output and the peak resident set in bytes of one run over the folder."""
    argv = ["/usr/bin/time", "-f", "%M", talmo, "-j", str(threads), "-r", "-N", "-f", "zeros",
            WORK]
    done = subprocess.run(argv, capture_output=True, text=True, check=False)
    peak_kib = int(done.stderr.strip().splitlines()[-1])
    return done.stdout, done.returncode, peak_kib * 1024


def build_talmo():
    sys.path.insert(0, BENCH)
    import compare  # noqa: E402, the benchmark's own build of talmo

    return compare.build_talmo()


def write_results(text):
    body = f"{BEGIN_MARK}\n{text}\n{END_MARK}"
    with open(RESULTS) as file:
        old = file.read()
    if BEGIN_MARK in old and END_MARK in old:
        head, rest = old.split(BEGIN_MARK, 1)
        new = head + body + rest.split(END_MARK, 1)[1]
    else:
        new = old.rstrip("\n") + "\n\n" + body + "\n"
    with open(RESULTS, "w") as file:
        file.write(new)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--talmo")
    parser.add_argument("--reps", type=int, default=3)
    parser.add_argument("--archives", type=int, default=16)
    parser.add_argument("--inner-mb", type=int, default=900)
    options = parser.parse_args()
    talmo = options.talmo or build_talmo()
    write_archives(options.archives, options.inner_mb)
    peaks = {1: [], 8: []}
    outputs = {}
    for _ in range(options.reps):
        for threads in (8, 1):
            out, status, peak = run(talmo, threads)
            peaks[threads].append(peak)
            outputs.setdefault(threads, (out, status))
    lines = outputs[1][0].count("\n")
    same = outputs[1] == outputs[8] and lines == options.archives
    one = statistics.median(peaks[1])
    eight = statistics.median(peaks[8])
    ratio = eight / one
    text = "\n".join([
        f"{options.archives} archives, each one deflated inner archive of {options.inner_mb} MB "
        f"(`python3 bench/inner_memory.py`), `talmo -j N -r -N -f zeros`, median of "
        f"{options.reps} runs:",
        "",
        "| run | peak resident set |",
        "|---|---:|",
        f"| `-j 1` | {one / 1e6:,.0f} MB |",
        f"| `-j 8` | {eight / 1e6:,.0f} MB |",
        "",
        f"`-j 8` / `-j 1`: {ratio:.2f} (goal: at most {GOAL}); both print the same "
        f"{lines} lines, status {outputs[1][1]}: {'yes' if same else 'NO'}.",
    ])
    print(text)
    write_results(text)
    return 0 if same and ratio <= GOAL else 1


if __name__ == "__main__":
    sys.exit(main())
