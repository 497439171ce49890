#!/usr/bin/python3
"""How many Locust users one worker process holds: starts a standalone devserver on free loopback
ports (its own cores), publishes a package for it, runs one headless Locust process of the
locustfile pinned to one core with the users asked for, and reads that process's CPU from
/proc/PID/stat over the run, the way Locust's own monitor does (a sample every 5 s) and over the
steady window once every user plays.

    tools/locust/measure_worker.py --users 2000 --spawn-rate 50 --seconds 240
    tools/locust/measure_worker.py --users 400 --perf out/locust/perf.data   # and a profile

It prints one line per 5 s sample and a summary: the users, the CPU of the worker process (mean
over the steady window and the highest 5-s sample after the spawn), whether Locust printed its
CPU warning, Locust's requests and failures against the devserver's count, and the accounts the
devserver's store holds. Any failure Locust counted, a client that failed, or counts that differ
make the exit status 1: a figure measured on a failing run is not a figure.
"""

import argparse
import csv
import json
import os
import re
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    """User and system CPU of a process and all its threads, in seconds."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--build", default=os.path.join(ROOT, "build", "release"))
    ap.add_argument("--users", type=int, required=True)
    ap.add_argument("--spawn-rate", type=float, default=50)
    ap.add_argument("--seconds", type=int, default=180, help="Locust's -t")
    ap.add_argument("--minutes", type=float, default=10,
                    help="game minutes of a session (10: no user ends a session in a short run)")
    ap.add_argument("--think", type=float, default=0.5, help="game seconds between two looks of the autoplay")
    ap.add_argument("--fps", type=int, default=10, help="frames per game second of each client")
    ap.add_argument("--burst", type=int, default=4, help="frames a client runs back to back per step")
    ap.add_argument("--worker-core", default="8", help="taskset CPU list of the Locust process")
    ap.add_argument("--server-cores", default="9-11", help="taskset CPU list of the devserver")
    ap.add_argument("--store", choices=("memory", "file"), default="memory")
    ap.add_argument("--perf", default="", help="also record a perf profile of the Locust process here")
    ap.add_argument("--perf-seconds", type=int, default=20)
    ap.add_argument("--keep", action="store_true", help="keep the temporary folder")
    args = ap.parse_args()
    build = os.path.abspath(args.build)
    tmp = tempfile.mkdtemp(prefix="sizzle-locust-measure-")
    procs = []
    ok = True
    try:
        key = os.path.join(tmp, "keys", "update-sign.key")
        subprocess.run([os.path.join(build, "apps", "pack", "sizzlewick-pack"), "--assets",
                        os.path.join(ROOT, "assets"), "--out", os.path.join(tmp, "package"), "--sign-key", key,
                        "--make-dev-key", "--update-root", os.path.join(tmp, "files"), "--quiet"], check=True)
        store_dir = ":memory:" if args.store == "memory" else os.path.join(tmp, "store")
        dev = subprocess.Popen(["taskset", "-c", args.server_cores,
                                os.path.join(build, "apps", "devserver", "sizzlewick-devserver"), "--settings",
                                os.path.join(ROOT, "assets", "settings", "dev.toml"), "--data-dir", store_dir,
                                "--game-port", "0", "--general-port", "0", "--files-port", "0",
                                "--files-root", os.path.join(tmp, "files"), "--quiet"],
                               stdout=subprocess.PIPE, stderr=open(os.path.join(tmp, "devserver.log"), "w"),
                               text=True)
        procs.append(dev)
        urls = {}
        for _ in range(3):
            line = dev.stdout.readline().split()
            if len(line) != 2:
                sys.exit("the devserver did not print its addresses")
            urls[line[0]] = line[1]
        token = dev.stdout.readline().split()[-1]
        ports = {k: re.search(r":(\d+)", v).group(1) for k, v in urls.items()}
        with open(os.path.join(ROOT, "assets", "settings", "dev.toml")) as f:
            settings = f.read()
        for default, which in (("18630", "game"), ("18631", "general"), ("18632", "files")):
            settings = settings.replace("127.0.0.1:" + default, "127.0.0.1:" + ports[which])
        settings_file = os.path.join(tmp, "settings.toml")
        with open(settings_file, "w") as f:
            f.write(settings)

        env = dict(os.environ)
        env.update({
            "SIZZLEWICK_MODULE_DIR": os.path.join(build, "python"),
            "SIZZLEWICK_SETTINGS": settings_file,
            "SIZZLEWICK_PACKAGE": os.path.join(tmp, "package"),
            "SIZZLEWICK_UPDATE_KEY": key + ".pub",
            "SIZZLEWICK_DATA_DIR": os.path.join(tmp, "devices"),
            "SIZZLEWICK_MINUTES": str(args.minutes),
            "SIZZLEWICK_THINK": str(args.think),
            "SIZZLEWICK_FPS": str(args.fps),
            "SIZZLEWICK_BURST": str(args.burst),
        })
        log_path = os.path.join(tmp, "locust.log")
        worker = subprocess.Popen(["taskset", "-c", args.worker_core, "/usr/bin/locust", "-f",
                                   os.path.join(HERE, "locustfile.py"), "--headless", "-u", str(args.users),
                                   "-r", str(args.spawn_rate), "-t", "%ds" % args.seconds, "--only-summary",
                                   "--csv", os.path.join(tmp, "locust")],
                                  env=env, cwd=tmp, stdout=open(log_path, "w"), stderr=subprocess.STDOUT)
        procs.append(worker)
        spawn_seconds = args.users / args.spawn_rate
        # Every user plays once the spawn is over and the last ones have booted (a boot takes a
        # few device seconds on the real clock).
        steady_from = spawn_seconds + 15
        steady_to = args.seconds - 5
        samples = []
        started = time.monotonic()
        last_t, last_cpu = started, 0.0
        perf = None
        print("users %d, spawn %.0f/s (%.0f s), steady window %.0f..%.0f s" %
              (args.users, args.spawn_rate, spawn_seconds, steady_from, steady_to), flush=True)
        while worker.poll() is None:
            time.sleep(5)
            try:
                cpu = cpu_seconds(worker.pid)
            except OSError:
                break
            now = time.monotonic()
            at = now - started
            share = (cpu - last_cpu) / (now - last_t)
            samples.append((at, share, cpu, now))
            last_t, last_cpu = now, cpu
            print("  %5.0f s  CPU %5.1f %% of a core" % (at, share * 100), flush=True)
            if args.perf and perf is None and at >= steady_from:
                perf = subprocess.Popen(["perf", "record", "-g", "-F", "499", "-o", args.perf, "-p",
                                         str(worker.pid), "--", "sleep", str(args.perf_seconds)],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        worker.wait()
        if perf:
            perf.wait()
        steady = [s for s in samples if steady_from <= s[0] <= steady_to]
        if len(steady) >= 2:
            mean = (steady[-1][2] - steady[0][2]) / (steady[-1][3] - steady[0][3])
        else:
            mean = float("nan")
        after_spawn = [s[1] for s in samples if spawn_seconds < s[0] <= steady_to]
        with open(log_path, errors="replace") as f:
            log = f.read()
        warned = "CPU usage above" in log

        rows, failures = {}, 0
        if not os.path.exists(os.path.join(tmp, "locust_stats.csv")):
            ok = False
            sys.exit("FAILED: Locust wrote no statistics; its log ends:\n" + "\n".join(log.splitlines()[-30:]))
        with open(os.path.join(tmp, "locust_stats.csv")) as f:
            for row in csv.DictReader(f):
                if row["Name"] != "Aggregated":
                    rows[row["Name"]] = int(row["Request Count"])
                    failures += int(row["Failure Count"])
        req = urllib.request.Request("http://127.0.0.1:%s/control/stats" % ports["game"],
                                     headers={"X-Control-Token": token})
        with urllib.request.urlopen(req, timeout=10) as r:
            served = json.load(r)["requests"]
        accounts = "(store in memory)"
        if args.store == "file":
            db = sqlite3.connect("file:%s?mode=ro" % os.path.join(store_dir, "devserver.db"), uri=True)
            accounts = db.execute("SELECT COUNT(*) FROM users").fetchone()[0]
            db.close()
        total = sum(rows.values())
        differ = []
        for name, count in rows.items():
            got = served.get(name if name in served or not name.startswith("/") else name[1:])
            if got is not None and got != count:
                differ.append("%s %d/%s" % (name, count, got))
        print("users %d: worker CPU %.1f %% of a core over the steady window (%.2f ms per user-second), "
              "highest 5-s sample from the spawn's end to the window's %.1f %%; Locust's CPU warning: %s"
              % (args.users, mean * 100, mean * 1000 / max(1, args.users),
                 max(after_spawn, default=float("nan")) * 100, "yes" if warned else "no"))
        loop = re.search(r"sizzlewick: (\d+) frames stepped, (\d+) of them late", log)
        if loop:
            frames, late = int(loop.group(1)), int(loop.group(2))
            print("frames %d, late %d (%.2f %%)" % (frames, late, 100.0 * late / max(1, frames)))
        print("requests %d (%.1f a second), %d failed; devserver counted %d; accounts %s"
              % (total, total / args.seconds, failures, sum(served.values()), accounts))
        if total == 0 or "Traceback" in log:
            print("FAILED: no requests, or an error in Locust's log (see %s)" % log_path)
            ok = False
        if failures or "client start" in rows or "client run" in rows:
            print("FAILED: Locust counted failures (see %s)" % log_path)
            ok = False
        if differ:
            print("FAILED: counts differ from the devserver's (Locust/devserver): " + ", ".join(differ))
            ok = False
    finally:
        for p in procs:
            if p.poll() is None:
                p.send_signal(signal.SIGTERM)
        for p in procs:
            try:
                p.wait(timeout=15)
            except subprocess.TimeoutExpired:
                p.kill()
        if args.keep or not ok:
            print("kept " + tmp)
        else:
            shutil.rmtree(tmp, ignore_errors=True)
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
