"""talmo-dask against real Dask clusters on loopback, compared with one talmo byte for byte.

    python3 talmo_dask_test.py --talmo TALMO --talmo-dask TALMO_DASK [unittest arguments]

The comparisons run on the cluster whose scheduler TALMO_TEST_DASK_SCHEDULER names (.ci/run
starts one); the tests of faults start clusters of their own, so that the shared one stays
whole. Every process started here is stopped here. Exit status 77 (skipped) when Dask's
distributed is missing, or the shared cluster is not there, outside CI.
"""

import argparse
import logging
import os
import pty
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import warnings
import zipfile

SKIPPED = 77
UNDER_CI = os.environ.get("CI") == "true"
SHARED_SCHEDULER = os.environ.get("TALMO_TEST_DASK_SCHEDULER")
HTTP_BASE = os.environ.get("TALMO_TEST_HTTP")
HTTP_ROOT = os.environ.get("TALMO_TEST_SERVED")
ARCHIVES = 3000
# Dask serves health and metrics pages even without a dashboard, on every interface unless told.
LOOPBACK_PAGES = ["--dashboard-address", "127.0.0.1:0"]

TALMO = None
TALMO_DASK = None

try:
    import distributed
except ImportError:
    distributed = None
# The clients here would log the losses that the tests bring about.
logging.disable(logging.CRITICAL)
warnings.simplefilter("ignore", DeprecationWarning)


def run(command, env=None, stdin=None, timeout=300):
    """Status, stdout and stderr of a command, with TALMO unset unless env sets it."""
    environment = dict(os.environ)
    environment.pop("TALMO", None)
    environment.update(env or {})
    done = subprocess.run(command, env=environment, input=stdin, capture_output=True,
                          timeout=timeout, stdin=None if stdin is not None else subprocess.DEVNULL)
    return done.returncode, done.stdout, done.stderr


def talmo_dask(scheduler, talmo_args, options=(), talmo=None, **kwargs):
    return run([TALMO_DASK, "--scheduler", scheduler, "--talmo", talmo or TALMO, *options, "--",
                *talmo_args], **kwargs)


def addresses_hidden(lines):
    return [re.sub(r"tcp://127\.0\.0\.1:\d+", "ADDRESS", line) for line in lines]


def on_terminal(command, stream="stdout"):
    """Status, what reached the terminal that the stream (stdout or stderr) was, and what
    the other stream wrote."""
    terminal, side = pty.openpty()
    streams = {"stdout": subprocess.PIPE, "stderr": subprocess.PIPE, stream: side}
    process = subprocess.Popen(command, stdin=subprocess.DEVNULL, **streams)
    os.close(side)
    shown = []
    reader = threading.Thread(target=read_terminal, args=(terminal, shown))
    reader.start()
    out, err = process.communicate(timeout=300)
    reader.join()
    os.close(terminal)
    return process.returncode, b"".join(shown), err if stream == "stdout" else out


def read_terminal(terminal, shown):
    """What comes to the terminal's side, until the last writer closes it."""
    while True:
        try:
            data = os.read(terminal, 65536)
        except OSError:
            return
        if not data:
            return
        shown.append(data)


def write_zip(path, members):
    with zipfile.ZipFile(path, "w") as archive:
        for name in members:
            archive.writestr(name, b"x" * (len(name) % 7))


class ArchiveSet:
    """ARCHIVES small archives and a list of them, with missing names, damaged and non-ZIP
    files and archives that only some patterns select, in a directory all workers see."""

    def __init__(self, directory):
        self.directory = directory
        self.tree = os.path.join(directory, "tree")
        names = []
        for index in range(ARCHIVES):
            path = os.path.join(directory, "a%04d.jar" % index)
            names.append(path)
            if index % 211 == 5:
                names.append(os.path.join(directory, "missing%d.jar" % index))
            if index % 173 == 7:
                with open(path, "wb") as out:
                    out.write(b"no archive at all\n")
                continue
            members = ["META-INF/MANIFEST.MF", "org/acme/Mod%d.class" % index]
            if index % 3 == 0:
                members.append("docs/readme%d.txt" % (index % 10))
            write_zip(path, members)
            if index % 157 == 11:
                with open(path, "r+b") as damaged:
                    damaged.truncate(os.path.getsize(path) - 30)
        self.names = names + self._remote_names()
        self.list = os.path.join(directory, "archives.list")
        with open(self.list, "w") as out:
            out.writelines(name + "\n" for name in self.names)
        self._write_tree()

    def _remote_names(self):
        """URLs of some of the archives, from the loopback HTTP server, when there is one."""
        if not (HTTP_BASE and HTTP_ROOT):
            if UNDER_CI:
                raise AssertionError("under CI the tests read URLs: TALMO_TEST_HTTP and "
                                     "TALMO_TEST_SERVED name the server and what it serves")
            return []
        served = tempfile.mkdtemp(prefix="talmo-dask-test-", dir=HTTP_ROOT)
        os.chmod(served, 0o755)  # for the server's own user
        urls = []
        for index in range(0, ARCHIVES, 10):
            name = "a%04d.jar" % index
            shutil.copy(os.path.join(self.directory, name), served)
            urls.append("%s/%s/%s" % (HTTP_BASE.rstrip("/"), os.path.basename(served), name))
        urls.append("%s/%s/missing.jar" % (HTTP_BASE.rstrip("/"), os.path.basename(served)))
        self.served = served
        return urls

    def _write_tree(self):
        for sub in ("b", "a/deep", "c"):
            os.makedirs(os.path.join(self.tree, sub))
        for index, place in enumerate(("a/x.zip", "a/deep/y.war", "b/z.jar", "c/note.txt",
                                       "top.zip")):
            path = os.path.join(self.tree, place)
            if place.endswith(".txt"):
                with open(path, "w") as out:
                    out.write("not an archive\n")
            else:
                write_zip(path, ["org/acme/Mod%d.class" % index, "docs/readme.txt"])

    def remove(self):
        if getattr(self, "served", None):
            shutil.rmtree(self.served, ignore_errors=True)


class LoopbackCluster:
    """A scheduler and workers of its own on loopback, each in a process group of its own so
    that a worker is killed with the talmo it runs; all stopped by stop()."""

    def __init__(self, directory):
        self.directory = directory
        self.scheduler_file = os.path.join(directory, "scheduler-%d.json" % id(self))
        self.processes = []
        self.scheduler = self._start(["scheduler", "--host", "127.0.0.1", "--port", "0",
                                      "--no-dashboard", *LOOPBACK_PAGES,
                                      "--scheduler-file", self.scheduler_file])
        self.address = self._scheduler_address()
        self.client = distributed.Client(self.address, timeout=30, set_as_default=False)

    def _start(self, words, env=None):
        environment = dict(os.environ)
        environment.update(env or {})
        log = open(os.path.join(self.directory, "dask-%d.log" % len(self.processes)), "wb")
        process = subprocess.Popen([shutil.which("dask") or "/usr/bin/dask", *words],
                                   stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                   env=environment, start_new_session=True)
        log.close()
        self.processes.append(process)
        return process

    def _scheduler_address(self):
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            try:
                with open(self.scheduler_file) as info:
                    import json
                    return json.load(info)["address"]
            except (OSError, ValueError):
                time.sleep(0.1)
        raise RuntimeError("the scheduler did not start")

    def add_worker(self, path=None, threads=1):
        """A worker without a nanny, so that killing it loses it for good."""
        env = {"PATH": path} if path is not None else None
        count = len(self.client.scheduler_info()["workers"]) + 1
        worker = self._start(["worker", "--host", "127.0.0.1", *LOOPBACK_PAGES,
                              "--nthreads", str(threads), "--no-nanny", "--no-dashboard",
                              "--scheduler-file", self.scheduler_file], env)
        self.client.wait_for_workers(count, timeout=60)
        return worker

    def kill(self, process):
        os.killpg(process.pid, signal.SIGKILL)
        process.wait()

    def stop(self):
        self.client.close()
        for process in reversed(self.processes):
            if process.poll() is None:
                os.killpg(process.pid, signal.SIGTERM)
        for process in self.processes:
            try:
                process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()


class Scratch(unittest.TestCase):
    """A temporary directory, removed at the end."""

    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="talmo-dask-test-")
        self.addCleanup(shutil.rmtree, self.scratch, True)

    def archives(self):
        archives = ArchiveSet(self.scratch)
        self.addCleanup(archives.remove)
        return archives

    def own_cluster(self):
        cluster = LoopbackCluster(self.scratch)
        self.addCleanup(cluster.stop)
        return cluster

    def assertSameAsOneTalmo(self, scheduler, talmo_args, options=(), env=None, stdin=None):
        expected = run([TALMO, *talmo_args], env=env, stdin=stdin)
        got = talmo_dask(scheduler, talmo_args, options, env=env, stdin=stdin)
        self.assertEqual(got[0], expected[0], "status")
        self.assertEqual(got[2].decode(errors="replace"), expected[2].decode(errors="replace"))
        self.assertEqual(got[1], expected[1])
        return expected


@unittest.skipUnless(SHARED_SCHEDULER, "no TALMO_TEST_DASK_SCHEDULER")
class SameOutputTest(Scratch):
    """Whatever TALMO-ARGS say, talmo-dask writes what one talmo writes, and ends likewise."""

    def test_thousands_of_archives_in_every_mode(self):
        archives = self.archives()
        listed = "@" + archives.list
        rows = [
            (["-p", "Mod1[0-9]*\\.class$", listed], ()),
            (["Mod2[0-9]", listed], ("--chunk", "37")),
            (["-z", "readme[27]", listed], ()),
            (["-fv", "-j", "2", "readme", listed], ("--chunk", "1000")),
            (["-n", "-i", "^META-INF/,class$", listed], ()),
            (["nothing selects this", listed], ()),
            (["nothing selects this", *archives.names[:5]], ()),
            (["Mod", *archives.names[:5]], ()),
        ]
        if run([TALMO, "--json", "x", "@" + os.devnull])[1].startswith(b'{"type":"summary"'):
            rows.append((["--json", "-p", "Mod1[0-9]*\\.class$", listed], ()))
        for talmo_args, options in rows:
            with self.subTest(talmo_args=talmo_args, options=options):
                status = self.assertSameAsOneTalmo(SHARED_SCHEDULER, talmo_args, options)[0]
                sound = listed not in talmo_args
                self.assertEqual(status, (1 if "nothing" in talmo_args[0] else 0) if sound else 2)

    def test_words_read_as_talmo_reads_them(self):
        archives = self.archives()
        first = archives.names[:40]
        tree = archives.tree
        pattern_file = os.path.join(self.scratch, "patterns")
        with open(pattern_file, "w") as out:
            out.write("Mod1\\.class$\n\nreadme0\n")
        rows = [
            ("words and lists mixed", ["-p", "class$", first[0], "@" + archives.list, first[1]],
             None, None),
            ("a pattern after --", ["-f", "--", "-notthere", *first], None, None),
            ("a pattern after a lone -", ["-", "Mod1", *first], None, None),
            ("-j's count in its word", ["-pj2", "Mod", *first], None, None),
            ("long options, their values in the next word and after =",
             ["--paths", "--jobs", "2", "--ignore-case", "--jobs=3", "mod1", *first], None, None),
            ("--recursive, and a prefix of it that turns it over",
             ["--recursive", "-p", "--rec", "-r", "class$", tree, *first[:3]], None, None),
            ("-r over a tree, beside names", ["-r", "-p", "class$", first[0], tree, first[1]],
             None, None),
            ("-r from TALMO", ["-p", "class$", tree], {"TALMO": "r"}, None),
            ("-r turned over by TALMO", ["-r", "-p", "class$", tree], {"TALMO": "r"}, None),
            ("TALMO's listing mode", ["Mod", *first], {"TALMO": "fv"}, None),
            ("a #file pattern", ["-p", "#" + pattern_file, *first], None, None),
            ("a #file that is not there", ["-p", "#" + pattern_file + ".not", *first],
             None, None),
            ("a list on standard input", ["-p", "Mod", "@/dev/stdin"], None,
             "".join(name + "\n" for name in first).encode()),
            ("names a list cannot carry", ["-p", "Mod", "", "tab\tname.zip", first[0]],
             None, None),
            ("a list that is not there, and one that is a directory",
             ["-p", "Mod", first[0], "@" + archives.list + ".not", "@" + tree, first[1]],
             None, None),
            ("a directory without -r", ["-p", "Mod", tree, first[0]], None, None),
            ("a wildcard for a pattern", ["-p", "*.class", *first], None, None),
            ("an empty pattern", ["-p", "", *first], None, None),
            ("a bad expression", ["-p", "\\(", *first], None, None),
            ("an unknown option", ["-q", "x", *first], None, None),
            ("an unknown long option", ["--no-such-option", "x", *first], None, None),
            ("-j without its count", ["-p", "x", "-j"], None, None),
            ("the expression help", ["-h", "x", *first], None, None),
            ("no archive", ["-p", "Mod"], None, None),
            ("no pattern", ["-p"], None, None),
            ("no arguments", [], None, None),
        ]
        for title, talmo_args, env, stdin in rows:
            with self.subTest(title):
                self.assertSameAsOneTalmo(SHARED_SCHEDULER, talmo_args, ("--chunk", "7"),
                                          env=env, stdin=stdin)

    def test_a_progress_line_on_a_terminal(self):
        archives = self.archives()
        talmo_args = ["-p", "Mod1[0-9]*\\.class$", "@" + archives.list]
        expected = run([TALMO, *talmo_args])
        status, shown, out = on_terminal([TALMO_DASK, "--scheduler", SHARED_SCHEDULER, "--chunk",
                                          "20", "--talmo", TALMO, "--", *talmo_args], "stderr")
        shown = shown.replace(b"\r\n", b"\n")
        progress = re.compile(rb"(?:\r\x1b\[Ktalmo-dask: \d+/\d+ chunks, \d+ archives/s, "
                              rb"\d+ workers?(?:, \d+:\d\d left)?)+\r\x1b\[K")
        self.assertRegex(shown, progress)
        # Every progress line is erased: what stays is one talmo's standard error.
        self.assertEqual(progress.sub(b"", shown).decode(), expected[2].decode())
        self.assertEqual((status, out), expected[:2])

    def dying_talmo(self, victim, mark=None):
        """A talmo killed by a signal on the chunk that lists the victim: every time, or with a
        mark, only while the mark is not there (and it makes the mark)."""
        dying = os.path.join(self.scratch, "dying-talmo-%s" % ("once" if mark else "always"))
        once = '! [ -e "%s" ] && touch "%s" && ' % (mark, mark) if mark else ""
        with open(dying, "w") as out:
            out.write('#!/bin/sh\nfor last; do :; done\n'
                      'if [ "${last#@}" != "$last" ] && grep -qxF "%s" "${last#@}" && %s'
                      'true; then\n  kill -9 $$\nfi\nexec "%s" "$@"\n' % (victim, once, TALMO))
        os.chmod(dying, 0o755)
        return dying

    def test_the_last_round_cut_one_chunk_a_thread(self):
        # Past the last whole round of --chunk names a worker thread, one chunk a thread, so
        # that the threads end together; a list that is read once cannot be counted first.
        with distributed.Client(SHARED_SCHEDULER, timeout=30, set_as_default=False) as client:
            if sum(client.nthreads().values()) != 3:
                self.skipTest("the sizes below are those of three worker threads")
        archives = self.archives()
        sizes = os.path.join(self.scratch, "chunk sizes")
        counting = os.path.join(self.scratch, "counting-talmo")
        with open(counting, "w") as out:
            out.write('#!/bin/sh\nfor last; do :; done\ncase "$last" in @*) '
                      'wc -l <"${last#@}" >>"%s";; esac\nexec "%s" "$@"\n' % (sizes, TALMO))
        os.chmod(counting, 0o755)
        listed = "".join(name + "\n" for name in archives.names[:1000]).encode()
        rows = [
            ("1,000 names: 9 rounds of 100, then 100 names in three", 1000, [],
             [100] * 9 + [34, 34, 32]),
            ("250 names, less than one round", 250, [], [84, 84, 82]),
            ("1,000 names on standard input", 1000, ["@/dev/stdin"], [100] * 10),
        ]
        for title, count, list_word, expected_sizes in rows:
            with self.subTest(title):
                names = archives.names[:count]
                talmo_args = ["-p", "Mod1[0-9]*\\.class$", *(list_word or names)]
                stdin = listed if list_word else None
                expected = run([TALMO, *talmo_args], stdin=stdin)
                if os.path.exists(sizes):
                    os.remove(sizes)
                got = talmo_dask(SHARED_SCHEDULER, talmo_args, ("--chunk", "100"),
                                 talmo=counting, stdin=stdin)
                self.assertEqual(got, expected)
                with open(sizes) as logged:
                    cut = [int(line) for line in logged if int(line)]  # 0: the check's list
                self.assertEqual(sorted(cut, reverse=True), expected_sizes)

    def test_control_bytes_on_a_terminal(self):
        # ESC and DEL in names, shown in caret notation on a terminal as one talmo shows them.
        hostile = os.path.join(self.scratch, "hostile.zip")
        write_zip(hostile, ["evil\x1b[2Jname.txt", "del\x7f.txt", "plain.txt"])
        talmo_args = ["-p", "txt$", hostile, hostile]
        expected = on_terminal([TALMO, *talmo_args])
        got = on_terminal([TALMO_DASK, "--scheduler", SHARED_SCHEDULER, "--talmo", TALMO, "--",
                           *talmo_args])
        self.assertIn(b"evil^[[2Jname.txt", expected[1])
        self.assertEqual(got, expected)

    def test_a_chunk_whose_talmo_dies(self):
        archives = self.archives()
        names = archives.names
        talmo_args = ["-p", "Mod1[0-9]*\\.class$", "@" + archives.list]

        # Run again after dying once: the output is whole.
        mark = os.path.join(self.scratch, "died once")
        expected = run([TALMO, *talmo_args])
        with self.subTest("dies once"):
            got = talmo_dask(SHARED_SCHEDULER, talmo_args, ("--chunk", "100"),
                             talmo=self.dying_talmo(names[150], mark))
            self.assertTrue(os.path.exists(mark))
            self.assertEqual(got, expected)

        # Given up after --retries runs again: said in its place, the other chunks written.
        with self.subTest("always dies"):
            before, after = (run([TALMO, "-p", "Mod1[0-9]*\\.class$", *part])
                             for part in (names[:100], names[200:]))
            status, out, err = talmo_dask(SHARED_SCHEDULER, talmo_args,
                                          ("--chunk", "100", "--retries", "1"),
                                          talmo=self.dying_talmo(names[150]))
            self.assertEqual(out, before[1] + after[1])
            said = ("talmo-dask: 100 archives from %s not searched: talmo ended by signal 9\n"
                    % names[100])
            self.assertEqual(err.decode(), before[2].decode() + said + after[2].decode())
            self.assertEqual(status, 2)

    def test_a_listing_that_cannot_be_written(self):
        archives = self.archives()
        with open("/dev/full", "wb") as full:
            done = subprocess.run([TALMO_DASK, "--scheduler", SHARED_SCHEDULER, "--talmo", TALMO,
                                   "--", "-p", "Mod", *archives.names[:50]],
                                  stdin=subprocess.DEVNULL, stdout=full, stderr=subprocess.PIPE)
        self.assertEqual(done.returncode, 2)
        self.assertTrue(done.stderr.decode().endswith(
            "\ntalmo-dask: cannot write the listing: No space left on device\n"), done.stderr)

    def test_extraction_is_refused(self):
        for talmo_args, env in ((["-u", self.scratch, "x", "a.zip"], None),
                                (["-au" + self.scratch, "x", "a.zip"], None),
                                (["--extract=" + self.scratch, "x", "a.zip"], None),
                                (["x", "a.zip"], {"TALMO": "u"})):
            with self.subTest(talmo_args=talmo_args, env=env):
                status, out, err = talmo_dask(SHARED_SCHEDULER, talmo_args, env=env)
                self.assertEqual((status, out), (2, b""))
                self.assertRegex(err.decode(), r"\Atalmo-dask: -u \(extraction\) is not done on "
                                               r"a cluster[^\n]*\n\Z")


@unittest.skipUnless(distributed, "no Dask distributed")
class FaultTest(Scratch):
    """Faults of the cluster: a lost worker costs a rerun only; a worker that cannot run talmo
    and a scheduler that is gone are said, with status 2."""

    def slow_talmo(self, delay, version_said=None):
        """A talmo that takes delay seconds before each search, so that faults find chunks
        running; version_said, a talmo of another version."""
        path = os.path.join(self.scratch, "slow-talmo-%s" % (version_said or "right"))
        with open(path, "w") as out:
            out.write("#!/bin/sh\n")
            if version_said:
                out.write('[ "$1" = --version ] && { echo "%s"; exit 0; }\n' % version_said)
            out.write('[ "$1" = --version ] || sleep %s\nexec "%s" "$@"\n' % (delay, TALMO))
        os.chmod(path, 0o755)
        return path

    def start_slow_search(self, archives, cluster, chunk, delay):
        """One talmo's status, stdout and stderr, and talmo-dask started on the same search
        with a slow talmo."""
        talmo_args = ["-p", "Mod1[0-9]*\\.class$", "@" + archives.list]
        command = [TALMO_DASK, "--scheduler", cluster.address, "--chunk", str(chunk),
                   "--talmo", self.slow_talmo(delay), "--", *talmo_args]
        searching = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE)
        self.addCleanup(searching.kill)
        return run([TALMO, *talmo_args]), searching

    def test_a_worker_killed_while_its_chunks_run(self):
        archives = self.archives()
        cluster = self.own_cluster()
        workers = [cluster.add_worker() for _ in range(3)]
        expected, searching = self.start_slow_search(archives, cluster, chunk=40, delay=0.1)
        pids = cluster.client.run(os.getpid)
        victim = None
        deadline = time.monotonic() + 60
        while victim is None and time.monotonic() < deadline:
            for address, keys in cluster.client.processing().items():
                if keys and any(key.startswith("talmo-dask-") for key in keys):
                    victim = next(w for w in workers if w.pid == pids[address])
                    break
            time.sleep(0.2 if victim is None else 0)
        self.assertIsNotNone(victim, "no worker ran a chunk")
        # Some chunks done first, so that the loss falls in the middle of the run.
        time.sleep(1)
        self.assertIsNone(searching.poll(), "the run ended before a worker was lost")
        cluster.kill(victim)
        out, err = searching.communicate(timeout=300)
        self.assertEqual(err.decode(), expected[2].decode())
        self.assertEqual(out, expected[1])
        self.assertEqual(searching.returncode, expected[0])

    def test_workers_that_cannot_run_talmo(self):
        archives = self.archives()
        cluster = self.own_cluster()
        without, other, right = (os.path.join(self.scratch, name)
                                 for name in ("without-talmo", "other-talmo", "right-talmo"))
        for directory in (without, other, right):
            os.mkdir(directory)
        os.symlink(self.slow_talmo(0, version_said="talmo 0.1.0"), os.path.join(other, "talmo"))
        os.symlink(TALMO, os.path.join(right, "talmo"))
        for directory in (without, other):
            cluster.add_worker(path=directory + ":/usr/bin:/bin")
        bad_workers = ['talmo-dask: worker ADDRESS: talmo --version says "talmo 0.1.0", not '
                       '"talmo %s"' % self.version(),
                       "talmo-dask: worker ADDRESS: talmo is not on PATH"]
        talmo_args = ["-p", "Mod1[0-9]*\\.class$", "@" + archives.list]

        started = time.monotonic()
        status, out, err = talmo_dask(cluster.address, talmo_args, talmo="talmo")
        self.assertLess(time.monotonic() - started, 30)
        self.assertEqual((status, out), (2, b""))
        said = err.decode().split("\n")
        self.assertEqual(sorted(addresses_hidden(said[:2])), bad_workers)
        self.assertEqual(said[2:], ["talmo-dask: no worker can run talmo %s" % self.version(), ""])

        # With a worker that can, the search is done there, and each other worker said once.
        cluster.add_worker(path=right + ":/usr/bin:/bin")
        expected = run([TALMO, *talmo_args])
        status, out, err = talmo_dask(cluster.address, talmo_args, ("--chunk", "100"),
                                      talmo="talmo")
        said = err.decode().split("\n")
        self.assertEqual(sorted(addresses_hidden(said[:2])), bad_workers)
        self.assertEqual("\n".join(said[2:]), expected[2].decode())
        self.assertEqual(out, expected[1])
        self.assertEqual(status, 2)

    def version(self):
        return run([TALMO, "--version"])[1].decode().split()[1]

    def test_a_scheduler_that_stops(self):
        archives = self.archives()
        cluster = self.own_cluster()
        cluster.add_worker()
        expected, searching = self.start_slow_search(archives, cluster, chunk=20, delay=0.2)
        time.sleep(3)
        cluster.kill(cluster.scheduler)
        stopped = time.monotonic()
        out, err = searching.communicate(timeout=60)
        self.assertLess(time.monotonic() - stopped, 30)
        self.assertEqual(searching.returncode, 2)
        self.assertRegex(err.decode(), r"\A(talmo: [^\n]*\n)*talmo-dask: lost the scheduler at "
                                       r"tcp://127\.0\.0\.1:\d+\n\Z")
        # What was written is the start of one talmo's listing: whole chunks, in order.
        self.assertTrue(expected[1].startswith(out))
        self.assertGreater(len(out), 0)

    def test_a_scheduler_that_is_not_there(self):
        # The port stays bound without listening, so connections are refused and no scheduler
        # or worker that other tests start meanwhile can take it.
        with socket.socket() as held:
            held.bind(("127.0.0.1", 0))
            address = "tcp://127.0.0.1:%d" % held.getsockname()[1]
            started = time.monotonic()
            status, out, err = talmo_dask(address, ["-p", "x", "a.zip"])
        self.assertLess(time.monotonic() - started, 30)
        self.assertEqual((status, out), (2, b""))
        self.assertRegex(err.decode(), r"\Atalmo-dask: cannot reach the scheduler at %s: "
                                       r"[^\n]+\n\Z" % address)


@unittest.skipUnless(distributed, "no Dask distributed")
class WorkerThreadsTest(Scratch):
    """A worker of two threads runs two chunks at once, each talmo with half the threads that
    one talmo takes by default, unless TALMO-ARGS set -j."""

    def test_each_chunk_gets_its_share_of_the_threads(self):
        archives = self.archives()
        cluster = self.own_cluster()
        cluster.add_worker(threads=2)
        logged = os.path.join(self.scratch, "jobs")
        logging_talmo = os.path.join(self.scratch, "logging-talmo")
        with open(logging_talmo, "w") as out:
            # A chunk's run: its list is not empty, unlike the check's.
            out.write('#!/bin/sh\nfor last; do :; done\n'
                      'case "$last" in @*) [ -s "${last#@}" ] && echo "$1 $2" >>"%s";; esac\n'
                      'exec "%s" "$@"\n' % (logged, TALMO))
        os.chmod(logging_talmo, 0o755)
        files = [name for name in archives.names if "://" not in name][:300]
        urls = [name for name in archives.names if "://" in name]
        files_share = "-j %d" % (min(os.cpu_count(), 8) // 2 or 1)
        rows = [("files", files, [], files_share),
                ("-j set in TALMO-ARGS", files, ["-j", "3"], "-j 3"),
                ("--jobs set in TALMO-ARGS", files, ["--jobs=3"], "--jobs=3 -p")]
        if urls:
            rows.append(("URLs", urls, [], "-j 16"))
        for title, names, jobs, expected_start in rows:
            with self.subTest(title):
                talmo_args = [*jobs, "-p", "Mod1[0-9]*\\.class$", *names]
                if os.path.exists(logged):
                    os.remove(logged)
                expected = run([TALMO, *talmo_args])
                got = talmo_dask(cluster.address, talmo_args, ("--chunk", "40"),
                                 talmo=logging_talmo)
                self.assertEqual(got, expected)
                with open(logged) as runs:
                    starts = set(line.strip() for line in runs)
                self.assertEqual(starts, {expected_start})


def main():
    global TALMO, TALMO_DASK
    parser = argparse.ArgumentParser()
    parser.add_argument("--talmo", required=True)
    parser.add_argument("--talmo-dask", required=True)
    known, rest = parser.parse_known_args()
    TALMO, TALMO_DASK = os.path.abspath(known.talmo), os.path.abspath(known.talmo_dask)
    if distributed is None or not SHARED_SCHEDULER:
        missing = "Dask's distributed" if distributed is None else "TALMO_TEST_DASK_SCHEDULER"
        if UNDER_CI:
            print("talmo-dask's tests need %s under CI" % missing, file=sys.stderr)
            return 1
        if distributed is None:
            print("skipped: no %s" % missing, file=sys.stderr)
            return SKIPPED
    program = unittest.main(argv=[sys.argv[0], *rest], exit=False)
    result = program.result
    if not result.wasSuccessful():
        return 1
    return SKIPPED if result.testsRun == len(result.skipped) else 0


if __name__ == "__main__":
    sys.exit(main())
