#!/usr/bin/env python3
"""Writes the benchmark workloads under bench/work/, the same bytes for the same seed.

W1  one archive of 200,000 stored members, paths of 20 to 60 bytes (about 50 MB)
W2  20,000 archives of 10 stored members each, and the list file w2.list naming them
W3  one archive of 2,000 deflated members of about 1 MiB of incompressible data each
W4  one archive of 100,000 deflated members written with data descriptors
W5  a directory tree of 2,000 jars, 100 of them wars that each hold 50 jars in WEB-INF/lib

In W1 to W4 about one member name in ten ends in ".log", the only names that do, so the
expression "\\.log$" (the wildcard "*.log") selects about 10 %. In W5 one jar in fifty, at any
depth, holds the class RemoteLookup.class, found by W5's own filter. manifest.json records, per
workload, its files, its member count and how many names its filter selects; compare.py checks
every tool's output against those counts. With --quick every workload is small, for a smoke
test of the benchmark itself.
"""

import argparse
import io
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

# The sizes of each workload: the full ones and those of --quick.
SIZES = {
    "full": {"W1 members": 200_000, "W2 archives": 20_000, "W3 members": 2000,
             "W3 member bytes": 1 << 20, "W3 pool bytes": 64 << 20, "W4 members": 100_000,
             "W5 archives": 2000, "W5 wars": 100, "W5 jars in a war": 50},
    "quick": {"W1 members": 2000, "W2 archives": 200, "W3 members": 20,
              "W3 member bytes": 64 << 10, "W3 pool bytes": 1 << 20, "W4 members": 1000,
              "W5 archives": 40, "W5 wars": 4, "W5 jars in a war": 5},
}
W2_MEMBERS_EACH = 10
# W3 is left smaller when the disk would be left with less than this after writing it.
DISK_MARGIN = 4 << 30

# W5: the class looked for, where a jar holds it, and the filter that finds it.
W5_SELECTED_CLASS = "RemoteLookup.class"
W5_SELECTED_SHARE = 0.02
W5_FILTER = {"regex": r"/RemoteLookup\.class$", "glob": W5_SELECTED_CLASS}
VENDORS = "acme globex initech umbrella hooli vandelay wonka cyberdyne tyrell soylent".split()
PACKAGE_WORDS = ("core api util io net http json xml config cache event model service impl "
                 "internal spi codec concurrent security auth text format parser runtime "
                 "plugin client server").split()
CLASS_WORDS = ("Abstract Default Simple Base Http Json Xml Config Context Request Response "
               "Session Stream Buffer Reader Writer Parser Builder Factory Handler Manager "
               "Service Provider Registry Resolver Adapter Filter Listener Event Message "
               "Channel Codec Cache Pool Task Worker Lock Util Helper Support Exception "
               "Validator Converter Mapper Loader").split()
CLASS_MAGIC = b"\xca\xfe\xba\xbe\x00\x00\x00\x37"
# The extra field that the jar tool puts on a jar's first entry.
JAR_MAGIC_EXTRA = b"\xfe\xca\x00\x00"
MANIFEST_TEXT = b"Manifest-Version: 1.0\r\nCreated-By: 17.0.9 (Debian)\r\n\r\n"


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


def generate_w1(work, rng, sizes):
    members = sizes["W1 members"]
    pool = RandomPool(rng, 1 << 20)
    path = os.path.join(work, "w1.zip")
    with zipfile.ZipFile(path, "w") as archive:
        selected = write_members(archive, rng, members, 0,
                                 lambda r: pool.take(r, r.randint(0, 188)), zipfile.ZIP_STORED)
    return {"files": ["w1.zip"], "members": members, "selected": selected}


def write_list(work, name, paths):
    with open(os.path.join(work, name), "w") as listing:
        listing.write("".join(path + "\n" for path in paths))


def generate_w2(work, rng, sizes):
    pool = RandomPool(rng, 1 << 20)
    directory = os.path.join(work, "w2")
    os.makedirs(directory, exist_ok=True)
    names = []
    selected = 0
    for number in range(sizes["W2 archives"]):
        name = f"w2/a{number:05d}.zip"
        with zipfile.ZipFile(os.path.join(work, name), "w") as archive:
            selected += write_members(archive, rng, W2_MEMBERS_EACH, number * W2_MEMBERS_EACH,
                                      lambda r: pool.take(r, r.randint(0, 188)), zipfile.ZIP_STORED)
        names.append(name)
    write_list(work, "w2.list", names)
    return {"files": names, "list": "w2.list", "glob": "w2/*.zip",
            "members": len(names) * W2_MEMBERS_EACH, "selected": selected}


def w3_member_count(work, sizes):
    """All the members when the disk has room for them and a margin, else fewer."""
    free = shutil.disk_usage(work).free
    wanted = sizes["W3 members"] * sizes["W3 member bytes"]
    if free >= wanted + DISK_MARGIN:
        return sizes["W3 members"]
    return max(10, (free - DISK_MARGIN) // sizes["W3 member bytes"])


def generate_w3(work, rng, sizes):
    members = w3_member_count(work, sizes)
    member_bytes = sizes["W3 member bytes"]
    pool = RandomPool(rng, sizes["W3 pool bytes"])
    path = os.path.join(work, "w3.zip")
    spread = member_bytes // 10
    with zipfile.ZipFile(path, "w") as archive:
        selected = write_members(
            archive, rng, members, 0,
            lambda r: pool.take(r, r.randint(member_bytes - spread, member_bytes + spread)),
            zipfile.ZIP_DEFLATED, level=1)
    result = {"files": ["w3.zip"], "members": members, "selected": selected}
    if members < sizes["W3 members"]:
        result["scaled"] = f"{members} members instead of {sizes['W3 members']}: the disk was short"
    return result


class UnseekableStream:
    """A file seen through write alone, so zipfile puts the sizes in data descriptors."""

    def __init__(self, file):
        self.file = file

    def write(self, data):
        return self.file.write(data)

    def flush(self):
        self.file.flush()


def generate_w4(work, rng, sizes):
    members = sizes["W4 members"]
    pool = TextPool(rng, 1 << 20)
    path = os.path.join(work, "w4.zip")
    with open(path, "wb") as file, zipfile.ZipFile(UnseekableStream(file), "w") as archive:
        selected = write_members(archive, rng, members, 0,
                                 lambda r: pool.take(r, r.randint(100, 1000)), zipfile.ZIP_DEFLATED)
    return {"files": ["w4.zip"], "members": members, "selected": selected}


class Counts:
    """What W5's listings hold: every entry at any depth, the entries that are neither
    directories nor archives (what a content search lists), and the selected class."""

    def __init__(self):
        self.members = self.leaves = self.selected = 0

    def add(self, name, is_archive=False):
        self.members += 1
        self.leaves += not (name.endswith("/") or is_archive)
        self.selected += name.endswith("/" + W5_SELECTED_CLASS)


class Project:
    """A Java project: its group's package, its artifact name and version."""

    def __init__(self, rng):
        self.vendor = rng.choice(VENDORS)
        self.name = rng.choice(PACKAGE_WORDS) + rng.choice(["", "x", "4j", "kit", "lib"])
        self.artifact = f"{self.name}-{rng.choice(PACKAGE_WORDS)}"
        self.version = f"{rng.randint(1, 9)}.{rng.randint(0, 30)}.{rng.randint(0, 12)}"
        self.package = f"{rng.choice(['org', 'com', 'io'])}/{self.vendor}/{self.name}"

    def file_name(self, extension):
        return f"{self.artifact}-{self.version}{extension}"


def class_names(rng, package, count):
    """count class files below package, spread over its subpackages, with nested classes."""
    subpackages = [package] + [f"{package}/{rng.choice(PACKAGE_WORDS)}"
                               for _ in range(max(1, count // 12))]
    names = set()
    while len(names) < count:
        words = "".join(rng.choice(CLASS_WORDS) for _ in range(rng.randint(1, 3)))
        nested = rng.choice(["", "", "", "", "", "$1", "$Builder", "$Entry"])
        names.add(f"{rng.choice(subpackages)}/{words}{nested}.class")
    return sorted(names)


def with_directories(files):
    """The files with an entry for each directory before its first file, as jar writes them."""
    entries = []
    seen = set()
    for name in files:
        parts = name.split("/")[:-1]
        for depth in range(1, len(parts) + 1):
            directory = "/".join(parts[:depth]) + "/"
            if directory not in seen:
                seen.add(directory)
                entries.append(directory)
        entries.append(name)
    return entries


def jar_entries(rng, project, selected, prefix=""):
    """The entry names of a jar of a project's classes, or of a war's WEB-INF/classes."""
    count = min(600, int(rng.lognormvariate(3.4, 0.8)) + 3)
    classes = class_names(rng, prefix + project.package, count)
    if selected:
        classes.append(f"{prefix}{project.package}/lookup/{W5_SELECTED_CLASS}")
    resources = [f"{prefix}{project.package}/{word}.properties"
                 for word in rng.sample(PACKAGE_WORDS, rng.randint(0, 3))]
    maven = f"META-INF/maven/{project.package.replace('/', '.')}/{project.artifact}/"
    metadata = ["META-INF/MANIFEST.MF"]
    if rng.random() < 0.6:
        metadata += [maven + "pom.xml", maven + "pom.properties"]
    return with_directories(metadata) + with_directories(sorted(classes + resources))


class ArchiveWriter:
    """Writes a jar or war entry by entry: one date for all, deflated members, and stored or
    deflated inner archives. A streamed one is written as the jar tool writes, with the sizes
    in data descriptors, and deflates even its directories: a stored entry whose size follows
    its data could not be read by a reader that streams."""

    def __init__(self, rng, target, streamed):
        self.date_time = (rng.randint(2005, 2023), rng.randint(1, 12), rng.randint(1, 28),
                          rng.randint(0, 23), rng.randint(0, 59), rng.randint(0, 29) * 2)
        self.streamed = streamed
        self.archive = zipfile.ZipFile(UnseekableStream(target) if streamed else target, "w")
        self.first = True

    def add(self, name, data, compress_type=zipfile.ZIP_DEFLATED):
        info = zipfile.ZipInfo(name, date_time=self.date_time)
        is_directory = name.endswith("/")
        stored = is_directory or compress_type == zipfile.ZIP_STORED
        stored = stored and not self.streamed
        info.compress_type = zipfile.ZIP_STORED if stored else zipfile.ZIP_DEFLATED
        info.external_attr = (0o40755 << 16 | 0x10) if is_directory else 0o644 << 16
        if self.first:
            info.extra = JAR_MAGIC_EXTRA
            self.first = False
        self.archive.writestr(info, data)

    def close(self):
        self.archive.close()


def member_data(rng, pool, name):
    if name.endswith("/"):
        return b""
    if name.endswith(".class"):
        return CLASS_MAGIC + pool.take(rng, rng.randint(200, 3000))
    if name.endswith(".MF"):
        return MANIFEST_TEXT
    return pool.take(rng, rng.randint(40, 800))


def write_jar(rng, pool, target, project, streamed, counts):
    selected = rng.random() < W5_SELECTED_SHARE
    writer = ArchiveWriter(rng, target, streamed)
    for name in jar_entries(rng, project, selected):
        writer.add(name, member_data(rng, pool, name))
        counts.add(name)
    writer.close()


def write_war(rng, pool, target, jars, inner_stored, counts):
    """A web application: its own classes and pages, and jars in WEB-INF/lib, stored (as the
    build tools that write with sizes known leave them) or deflated and streamed (as jar)."""
    application = Project(rng)
    writer = ArchiveWriter(rng, target, streamed=not inner_stored)
    own = jar_entries(rng, application, False, prefix="WEB-INF/classes/")
    pages = with_directories(["WEB-INF/web.xml", "index.jsp", "static/css/site.css",
                              "static/js/site.js"])
    for name in dict.fromkeys(own + pages + ["WEB-INF/lib/"]):
        writer.add(name, member_data(rng, pool, name))
        counts.add(name)
    libraries = set()
    for _ in range(jars):
        project = Project(rng)
        name = "WEB-INF/lib/" + project.file_name(".jar")
        if name in libraries:
            continue
        libraries.add(name)
        inner = io.BytesIO()
        write_jar(rng, pool, inner, project, rng.random() < 0.25, counts)
        writer.add(name, inner.getvalue(),
                   zipfile.ZIP_STORED if inner_stored else zipfile.ZIP_DEFLATED)
        counts.add(name, is_archive=True)
    writer.close()
    return len(libraries)


def generate_w5(work, rng, sizes):
    """Jars in a repository's tree, one in four streamed, and wars among them that alternate
    between stored and deflated inner jars."""
    pool = TextPool(rng, 1 << 20)
    counts = Counts()
    stride = sizes["W5 archives"] // sizes["W5 wars"]
    paths = set()
    inner = 0
    for number in range(sizes["W5 archives"]):
        project = Project(rng)
        is_war = number % stride == 0
        if is_war:
            path = f"w5/deploy/{project.vendor}/{project.name}/{project.file_name('.war')}"
        else:
            path = (f"w5/repository/{project.package}/{project.artifact}/{project.version}/"
                    f"{project.file_name('.jar')}")
        if path in paths:
            path = path.replace(".", f"-{number}.", 1)
        paths.add(path)
        os.makedirs(os.path.join(work, os.path.dirname(path)), exist_ok=True)
        with open(os.path.join(work, path), "wb") as file:
            if is_war:
                inner += write_war(rng, pool, file, sizes["W5 jars in a war"],
                                   (number // stride) % 2 == 0, counts)
            else:
                write_jar(rng, pool, file, project, rng.random() < 0.25, counts)
    names = sorted(paths)
    write_list(work, "w5.list", names)
    return {"files": names, "list": "w5.list", "directory": "w5", "members": counts.members,
            "leaves": counts.leaves, "selected": counts.selected, "wars": sizes["W5 wars"],
            "inner archives": inner, "filter": W5_FILTER}


GENERATORS = {"W1": generate_w1, "W2": generate_w2, "W3": generate_w3, "W4": generate_w4,
              "W5": generate_w5}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--work",
                        default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "work"))
    parser.add_argument("--seed", type=int, default=20240501)
    parser.add_argument("--quick", action="store_true", help="small workloads, for a smoke test")
    parser.add_argument("--force", action="store_true", help="write workloads that exist again")
    parser.add_argument("workloads", nargs="*", default=sorted(GENERATORS))
    options = parser.parse_args()

    scale = "quick" if options.quick else "full"
    os.makedirs(options.work, exist_ok=True)
    manifest_path = os.path.join(options.work, "manifest.json")
    manifest = {}
    if os.path.exists(manifest_path):
        with open(manifest_path) as file:
            manifest = json.load(file)
    if manifest.get("seed") not in (None, options.seed) or manifest.get("scale", "full") != scale:
        manifest = {}
    manifest["seed"] = options.seed
    manifest["scale"] = scale
    for workload in options.workloads:
        if workload in manifest and not options.force:
            continue
        started = time.monotonic()
        # Each workload draws from its own generator, so one can be written again alone.
        rng = random.Random(f"{options.seed}-{workload}")
        manifest[workload] = GENERATORS[workload](options.work, rng, SIZES[scale])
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
