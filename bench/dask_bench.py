#!/usr/bin/python3
"""talmo-dask through 1, 2 and 4 workers beside one talmo, on 2,000 remote archives.

    /usr/bin/python3 bench/dask_bench.py [--talmo PATH] [--archives N] [--delay-ms MS]
                                         [--workers 1 2 4] [--chunk N] [--reps N] [--local]
                                         [--worker-threads N]

Writes N small archives (20 members each) into a scratch directory, serves them with nginx on
loopback behind bench/delay_proxy.py, which adds DELAY ms to every round trip (each new
connection's and each request's), and times, median of REPS runs each: one talmo over the list
of URLs, and talmo-dask over the same list on a Dask cluster of its own with 1, 2 and 4 workers
(one thread each, every worker its own process whose talmo makes its own connections). Before timing, each command's output is
checked against one talmo's. The goals: 4 workers at most 0.3 times the time of 1, and
talmo-dask on 1 worker at most 1.2 times one talmo.

A talmo that does not read URLs yet (or --local) is timed on the archives as local files, with
no delay: the figures then show talmo-dask's own cost, not the goals' workload.
Needs Debian's python3-distributed (this script's /usr/bin/python3) and nginx.
"""

import argparse
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
import zipfile

BENCH = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(BENCH)
sys.path.insert(0, BENCH)
from delay_proxy import free_port, start_proxy, wait_for_port  # noqa: E402
PATTERN = r"/Handler[0-9]*7\.class$"


# ---- the pieces a run starts -------------------------------------------------------------

def send(process, signal_number):
    """The signal to the process and, when it leads a process group, to the whole group."""
    try:
        if os.getpgid(process.pid) == process.pid:
            os.killpg(process.pid, signal_number)
        else:
            process.send_signal(signal_number)
    except ProcessLookupError:
        pass


class Processes:
    """Started processes, most in a process group of their own; all stopped at the end."""

    def __init__(self, directory):
        self.directory = directory
        self.started = []

    def start(self, command, env=None):
        log = open(os.path.join(self.directory, "process-%d.log" % len(self.started)), "wb")
        environment = dict(os.environ, **(env or {}))
        process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                   env=environment, start_new_session=True)
        log.close()
        self.started.append(process)
        return process

    def stop(self, processes=None):
        for process in processes or self.started:
            if process.poll() is None:
                send(process, signal.SIGTERM)
        for process in processes or self.started:
            try:
                process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                send(process, signal.SIGKILL)
                process.wait()


def write_archives(directory, count):
    names = []
    for index in range(count):
        name = "lib%04d.jar" % index
        with zipfile.ZipFile(os.path.join(directory, name), "w") as archive:
            archive.writestr("META-INF/MANIFEST.MF", b"Manifest-Version: 1.0\n")
            for member in range(19):
                archive.writestr("org/acme/m%d/Handler%d.class" % (index % 50, member), b"x" * 64)
        names.append(name)
    return names


def start_http(processes, served, delay_ms):
    """nginx over the directory, and the proxy in front of it: the proxy's base URL."""
    http_port = free_port()
    conf = os.path.join(processes.directory, "nginx.conf")
    with open(conf, "w") as out:
        out.write("daemon off; worker_processes 4; pid %s/nginx.pid;\n"
                  "error_log %s/nginx-error.log;\n"
                  "events { worker_connections 4096; }\n"
                  "http { access_log off; keepalive_requests 100000;\n"
                  "  client_body_temp_path %s; proxy_temp_path %s; fastcgi_temp_path %s;\n"
                  "  uwsgi_temp_path %s; scgi_temp_path %s;\n"
                  "  server { listen 127.0.0.1:%d; root %s; } }\n"
                  % ((processes.directory,) * 7 + (http_port, served)))
    processes.start(["nginx", "-p", processes.directory, "-c", conf])
    wait_for_port(http_port)
    proxy, proxy_port = start_proxy(http_port, delay_ms)
    processes.started.append(proxy)
    return "http://127.0.0.1:%d" % proxy_port


def start_cluster(processes, workers, talmo_dir, threads):
    scheduler_file = os.path.join(processes.directory, "scheduler-%d.json" % workers)
    dask = shutil.which("dask") or "/usr/bin/dask"
    started = [processes.start([dask, "scheduler", "--host", "127.0.0.1", "--port", "0",
                                "--no-dashboard", "--dashboard-address", "127.0.0.1:0",
                                "--scheduler-file", scheduler_file])]
    path = talmo_dir + os.pathsep + os.environ.get("PATH", "")
    for _ in range(workers):
        started.append(processes.start([dask, "worker", "--host", "127.0.0.1",
                                        "--dashboard-address", "127.0.0.1:0",
                                        "--nthreads", str(threads), "--no-nanny",
                                        "--no-dashboard", "--scheduler-file", scheduler_file],
                                       env={"PATH": path}))
    deadline = time.monotonic() + 60
    while not os.path.exists(scheduler_file) and time.monotonic() < deadline:
        time.sleep(0.1)
    with open(scheduler_file) as info:
        address = json.load(info)["address"]
    import distributed
    with distributed.Client(address, timeout=60) as client:
        client.wait_for_workers(workers, timeout=60)
    return address, started


def timed(command, expected):
    began = time.monotonic()
    done = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True)
    elapsed = time.monotonic() - began
    if expected is not None and (done.returncode, done.stdout, done.stderr) != expected:
        raise RuntimeError("%s wrote other than one talmo (status %d): %s"
                           % (command[0], done.returncode, done.stderr[-500:]))
    return elapsed, (done.returncode, done.stdout, done.stderr)


def median_time(command, expected, reps):
    timed(command, expected)
    return statistics.median(timed(command, expected)[0] for _ in range(reps))


def reads_urls(talmo, base):
    done = subprocess.run([talmo, "-z", "MANIFEST", base + "/lib0000.jar"],
                          stdin=subprocess.DEVNULL, capture_output=True)
    return done.returncode == 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--talmo", default=os.path.join(ROOT, "build", "talmo"))
    parser.add_argument("--talmo-dask", default=os.path.join(ROOT, "contrib", "talmo-dask"))
    parser.add_argument("--archives", type=int, default=2000)
    parser.add_argument("--delay-ms", type=float, default=20)
    parser.add_argument("--workers", type=int, nargs="+", default=[1, 2, 4])
    parser.add_argument("--chunk", type=int, default=200)
    parser.add_argument("--reps", type=int, default=3)
    parser.add_argument("--worker-threads", type=int, default=1,
                        help="chunks a worker runs at once (default 1)")
    parser.add_argument("--local", action="store_true")
    arguments = parser.parse_args()
    talmo = os.path.abspath(arguments.talmo)
    scratch = tempfile.mkdtemp(prefix="talmo-dask-bench-")
    os.chmod(scratch, 0o755)
    processes = Processes(scratch)
    try:
        served = os.path.join(scratch, "served")
        os.mkdir(served)
        names = write_archives(served, arguments.archives)
        remote, base = False, None
        if not arguments.local:
            base = start_http(processes, served, arguments.delay_ms)
            remote = reads_urls(talmo, base)
        where = [base + "/" + name if remote else os.path.join(served, name) for name in names]
        archive_list = os.path.join(scratch, "archives.list")
        with open(archive_list, "w") as out:
            out.writelines(name + "\n" for name in where)
        talmo_args = ["-p", PATTERN, "@" + archive_list]

        one_talmo = [talmo, *talmo_args]
        expected = timed(one_talmo, None)[1]
        rows = [("one talmo", median_time(one_talmo, expected, arguments.reps))]
        for workers in arguments.workers:
            address, cluster = start_cluster(processes, workers, os.path.dirname(talmo),
                                             arguments.worker_threads)
            command = [arguments.talmo_dask, "--scheduler", address, "--chunk",
                       str(arguments.chunk), "--talmo", talmo, "--", *talmo_args]
            rows.append(("talmo-dask, %d worker%s" % (workers, "" if workers == 1 else "s"),
                         median_time(command, expected, arguments.reps)))
            processes.stop(cluster)
        report(rows, arguments, remote)
    finally:
        processes.stop()
        shutil.rmtree(scratch, ignore_errors=True)
    return 0


def report(rows, arguments, remote):
    kind = ("remote archives, %g ms added to each round trip" % arguments.delay_ms if remote
            else "local archives (this talmo reads no URLs), no delay")
    print("%d %s; chunks of %d, %d at a time on each worker; median of %d runs\n"
          % (arguments.archives, kind, arguments.chunk, arguments.worker_threads, arguments.reps))
    print("| command | seconds |")
    print("|---|---:|")
    times = dict(rows)
    for name, seconds in rows:
        print("| %s | %.2f |" % (name, seconds))
    one = times.get("talmo-dask, 1 worker")
    four = times.get("talmo-dask, 4 workers")
    print()
    if one and four:
        print("4 workers / 1 worker: %.2f (goal at most 0.3)" % (four / one))
    if one:
        print("talmo-dask on 1 worker / one talmo: %.2f (goal at most 1.2)"
              % (one / times["one talmo"]))


if __name__ == "__main__":
    sys.exit(main())
