#!/usr/bin/env python3
"""Writes the benchmark workloads under bench/work/, the same bytes for the same seed.

W1  one archive of 200,000 stored members, paths of 20 to 60 bytes (about 50 MB)
W2  20,000 archives of 10 stored members each, and the list file w2.list naming them
W3  one archive of 2,000 deflated members of about 1 MiB of incompressible data each
W4  one archive of 100,000 deflated members written with data descriptors

About one member name in ten ends in ".log", the only names that do, so the expression
"\\.log$" (the wildcard "*.log") selects about 10 %. manifest.json records, per workload,
its files, its member count and how many names that expression selects; compare.py checks
every tool's output against those counts.
"""

import argparse
import json
import os
import random
import shutil
import sys
import time
import zipfile

SELECTED_EXTENSION = ".log"
OTHER_EXTENSIONS = [".txt", ".dat", ".bin", ".cfg", ".csv", ".xml", ".json", ".html", ".md"]
LETTERS = "abcdefghijklmnopqrstuvwxyz0123456789_-"
WORDS = ("alpha beta gamma delta record entry table index value block stream header "
         "archive member offset length buffer window signal packet frame vector matrix "
         "report listing option pattern search result cursor anchor").split()

W3_MEMBER_BYTES = 1 << 20
W3_MEMBERS = 2000
# W3 is left smaller when the disk would be left with less than this after writing it.
DISK_MARGIN = 4 << 30


def member_name(rng, index, selected):
    """A path of 20 to 60 bytes, unique through its index, ending in its extension."""
    extension = SELECTED_EXTENSION if selected else rng.choice(OTHER_EXTENSIONS)
    tail = f"_{index:06d}{extension}"
    length = rng.randint(20, 60)
    head = []
    for position in range(length - len(tail)):
        if position > 0 and head[-1] != "/" and rng.random() < 0.12:
            head.append("/")
        else:
            head.append(rng.choice(LETTERS))
    return "".join(head) + tail


def member_info(rng, name, compress_type):
    date_time = (rng.randint(1990, 2023), rng.randint(1, 12), rng.randint(1, 28),
                 rng.randint(0, 23), rng.randint(0, 59), rng.randint(0, 29) * 2)
    info = zipfile.ZipInfo(name, date_time=date_time)
    info.compress_type = compress_type
    info.external_attr = 0o644 << 16
    return info


class RandomPool:
    """Incompressible bytes, sliced at random offsets from one seeded block."""

    def __init__(self, rng, size):
        self.block = rng.randbytes(size)

    def take(self, rng, length):
        start = rng.randrange(len(self.block) - length + 1)
        return self.block[start:start + length]


class TextPool:
    """Compressible text, sliced from one seeded run of words."""

    def __init__(self, rng, size):
        words = []
        total = 0
        while total < size:
            word = rng.choice(WORDS)
            words.append(word)
            total += len(word) + 1
        self.text = " ".join(words).encode()

    def take(self, rng, length):
        start = rng.randrange(len(self.text) - length + 1)
        return self.text[start:start + length]


def write_members(archive, rng, count, first_index, data_of, compress_type, level=None):
    """Adds count members; answers how many of their names end in the selected extension."""
    selected = 0
    for index in range(first_index, first_index + count):
        is_selected = rng.random() < 0.1
        selected += is_selected
        info = member_info(rng, member_name(rng, index, is_selected), compress_type)
        archive.writestr(info, data_of(rng), compresslevel=level)
    return selected


def generate_w1(work, rng):
    pool = RandomPool(rng, 1 << 20)
    path = os.path.join(work, "w1.zip")
    with zipfile.ZipFile(path, "w") as archive:
        selected = write_members(archive, rng, 200_000, 0,
                                 lambda r: pool.take(r, r.randint(0, 188)), zipfile.ZIP_STORED)
    return {"files": ["w1.zip"], "members": 200_000, "selected": selected}


def generate_w2(work, rng):
    pool = RandomPool(rng, 1 << 20)
    directory = os.path.join(work, "w2")
    os.makedirs(directory, exist_ok=True)
    names = []
    selected = 0
    for number in range(20_000):
        name = f"w2/a{number:05d}.zip"
        with zipfile.ZipFile(os.path.join(work, name), "w") as archive:
            selected += write_members(archive, rng, 10, number * 10,
                                      lambda r: pool.take(r, r.randint(0, 188)), zipfile.ZIP_STORED)
        names.append(name)
    with open(os.path.join(work, "w2.list"), "w") as listing:
        listing.write("".join(name + "\n" for name in names))
    return {"files": names, "list": "w2.list", "glob": "w2/*.zip", "members": 200_000,
            "selected": selected}


def w3_member_count(work):
    """All 2,000 members when the disk has room for them and a margin, else fewer."""
    free = shutil.disk_usage(work).free
    wanted = W3_MEMBERS * W3_MEMBER_BYTES
    if free >= wanted + DISK_MARGIN:
        return W3_MEMBERS
    return max(10, (free - DISK_MARGIN) // W3_MEMBER_BYTES)


def generate_w3(work, rng):
    members = w3_member_count(work)
    pool = RandomPool(rng, 64 << 20)
    path = os.path.join(work, "w3.zip")
    spread = W3_MEMBER_BYTES // 10
    with zipfile.ZipFile(path, "w") as archive:
        selected = write_members(
            archive, rng, members, 0,
            lambda r: pool.take(r, r.randint(W3_MEMBER_BYTES - spread, W3_MEMBER_BYTES + spread)),
            zipfile.ZIP_DEFLATED, level=1)
    result = {"files": ["w3.zip"], "members": members, "selected": selected}
    if members < W3_MEMBERS:
        result["scaled"] = f"{members} members instead of {W3_MEMBERS}: the disk was short"
    return result


class UnseekableStream:
    """A file seen through write alone, so zipfile puts the sizes in data descriptors."""

    def __init__(self, file):
        self.file = file

    def write(self, data):
        return self.file.write(data)

    def flush(self):
        self.file.flush()


def generate_w4(work, rng):
    pool = TextPool(rng, 1 << 20)
    path = os.path.join(work, "w4.zip")
    with open(path, "wb") as file, zipfile.ZipFile(UnseekableStream(file), "w") as archive:
        selected = write_members(archive, rng, 100_000, 0,
                                 lambda r: pool.take(r, r.randint(100, 1000)), zipfile.ZIP_DEFLATED)
    return {"files": ["w4.zip"], "members": 100_000, "selected": selected}


GENERATORS = {"W1": generate_w1, "W2": generate_w2, "W3": generate_w3, "W4": generate_w4}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--work",
                        default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "work"))
    parser.add_argument("--seed", type=int, default=20240501)
    parser.add_argument("--force", action="store_true", help="write workloads that exist again")
    parser.add_argument("workloads", nargs="*", default=sorted(GENERATORS))
    options = parser.parse_args()

    os.makedirs(options.work, exist_ok=True)
    manifest_path = os.path.join(options.work, "manifest.json")
    manifest = {}
    if os.path.exists(manifest_path):
        with open(manifest_path) as file:
            manifest = json.load(file)
    if manifest.get("seed") not in (None, options.seed):
        manifest = {}
    manifest["seed"] = options.seed
    for workload in options.workloads:
        if workload in manifest and not options.force:
            continue
        started = time.monotonic()
        # Each workload draws from its own generator, so one can be written again alone.
        rng = random.Random(f"{options.seed}-{workload}")
        manifest[workload] = GENERATORS[workload](options.work, rng)
        files = manifest[workload].pop("files")
        manifest[workload]["bytes"] = sum(os.path.getsize(os.path.join(options.work, name))
                                          for name in files)
        manifest[workload]["archive"] = files[0] if len(files) == 1 else None
        with open(manifest_path, "w") as file:
            json.dump(manifest, file, indent=1)
        print(f"{workload}: {manifest[workload]['members']} members, "
              f"{manifest[workload]['bytes'] / 1e6:.1f} MB, {time.monotonic() - started:.0f} s",
              file=sys.stderr)


if __name__ == "__main__":
    main()
