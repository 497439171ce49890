#!/usr/bin/python3
"""A headless Locust master and two workers on loopback drive Sizzlewick clients (the
locustfile of tools/locust) against a devserver this test starts on free ports; every user
boots, logs in and plays short sessions one after another until Locust's time limit cuts it in
the middle of one. Locust's request counts per endpoint (its --csv statistics) must equal the
devserver's own counts (a request that failed on its way may be missing there), the requests in
flight at the cut included; a refusal the devserver is switched to make (envelope code 1201 on
one collection) is a Locust failure of that endpoint naming the code; and every user is an
account of its own: the devserver's store holds as many accounts as there were users (their
sessions after the first log in again as the same player).

    locust_test.py --build BUILD_DIR --root SOURCE_DIR
"""

import argparse
import csv
import json
import os
import re
import shutil
import socket
import sqlite3
import subprocess
import sys
import tempfile
import time
import urllib.request

USERS = 4


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def fail(why, logs=()):
    print("FAIL: " + why)
    for name, path in logs:
        try:
            with open(path, errors="replace") as f:
                text = f.read()
        except OSError:
            continue
        print("---- %s (last 60 lines)" % name)
        print("\n".join(text.splitlines()[-60:]))
    sys.exit(1)


# A client that cannot start (here: no package where it is told one is) is an event of the
# module's loop naming why, which the locustfile turns into a Locust failure ("client start"),
# not a user waiting for ever.
START_FAILURE = r"""
import select, sys
sys.path.insert(0, sys.argv[1])
import sizzlewick_client as sc
loop = sc.Loop()
player = loop.add(device="nowhere", data_dir=sys.argv[2], settings=sys.argv[3], package=sys.argv[4])
events = []
while not [e for e in events if e[0] != "request"] and select.select([loop.wake_fd], [], [], 30)[0]:
    events += loop.take()
loop.close()
print(repr((player, events)))
"""


def start_failure_problems(build, tmp, settings_file):
    out = subprocess.run(["/usr/bin/python3", "-c", START_FAILURE, os.path.join(build, "python"),
                          os.path.join(tmp, "nowhere"), settings_file, os.path.join(tmp, "no-package")],
                         capture_output=True, text=True, timeout=60)
    try:
        player, events = eval(out.stdout.strip().splitlines()[-1])
    except (IndexError, SyntaxError):
        return ["the start-failure check printed nothing: %s" % out.stderr[-500:]]
    if len(events) != 1 or events[0][:3] != ("failed", player, "start") or "no-package" not in events[0][3]:
        return ["a client that cannot start gave %r, not one ('failed', %d, 'start', why)" % (events, player)]
    return []


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--root", required=True)
    args = ap.parse_args()
    build, root = os.path.abspath(args.build), os.path.abspath(args.root)
    tmp = tempfile.mkdtemp(prefix="sizzle-locust-")
    procs = []
    logs = []
    try:
        # The package, published where the devserver's file server serves it.
        key = os.path.join(tmp, "keys", "update-sign.key")
        subprocess.run([os.path.join(build, "apps", "pack", "sizzlewick-pack"), "--assets",
                        os.path.join(root, "assets"), "--out", os.path.join(tmp, "package"), "--sign-key", key,
                        "--make-dev-key", "--update-root", os.path.join(tmp, "files"), "--quiet"], check=True)

        # The devserver on free ports; it prints its three addresses and its control token.
        dev_log = os.path.join(tmp, "devserver.log")
        logs.append(("devserver", dev_log))
        dev = subprocess.Popen([os.path.join(build, "apps", "devserver", "sizzlewick-devserver"), "--settings",
                                os.path.join(root, "assets", "settings", "dev.toml"), "--data-dir",
                                os.path.join(tmp, "store"), "--game-port", "0", "--general-port", "0",
                                "--files-port", "0", "--files-root", os.path.join(tmp, "files"), "--quiet"],
                               stdout=subprocess.PIPE, stderr=open(dev_log, "w"), text=True)
        procs.append(dev)
        urls = {}
        for _ in range(3):
            line = dev.stdout.readline().split()
            if len(line) != 2:
                fail("the devserver did not print its addresses", logs)
            urls[line[0]] = line[1]
        token_line = dev.stdout.readline().split()
        if token_line[:2] != ["control", "token"] or len(token_line) != 3:
            fail("the devserver did not print its control token", logs)
        control_token = token_line[2]
        ports = {k: re.search(r":(\d+)", v).group(1) for k, v in urls.items()}

        def control(what, body):
            req = urllib.request.Request("http://127.0.0.1:%s/control/%s" % (ports["game"], what),
                                         data=json.dumps(body).encode(), method="POST",
                                         headers={"X-Control-Token": control_token,
                                                  "Content-Type": "application/json"})
            with urllib.request.urlopen(req, timeout=10) as r:
                return json.load(r)

        # One collection is refused as the game refuses (answered, status 200, code 1201).
        control("fault", {"fault": "daily_limit", "endpoint": "game/collect", "times": 1})

        # The clients' settings: the development settings pointed at this devserver.
        with open(os.path.join(root, "assets", "settings", "dev.toml")) as f:
            settings = f.read()
        for default, which in (("18630", "game"), ("18631", "general"), ("18632", "files")):
            settings = settings.replace("127.0.0.1:" + default, "127.0.0.1:" + ports[which])
        settings_file = os.path.join(tmp, "settings.toml")
        with open(settings_file, "w") as f:
            f.write(settings)

        start_problems = start_failure_problems(build, tmp, settings_file)

        env = dict(os.environ)
        env.update({
            "SIZZLEWICK_MODULE_DIR": os.path.join(build, "python"),
            "SIZZLEWICK_SETTINGS": settings_file,
            "SIZZLEWICK_PACKAGE": os.path.join(tmp, "package"),
            "SIZZLEWICK_UPDATE_KEY": key + ".pub",
            "SIZZLEWICK_DATA_DIR": os.path.join(tmp, "devices"),
            "SIZZLEWICK_MINUTES": "0.5",
            "SIZZLEWICK_SPEED": "6",
        })
        locustfile = os.path.join(root, "tools", "locust", "locustfile.py")
        master_port = str(free_port())
        master_log = os.path.join(tmp, "master.log")
        logs.insert(0, ("master", master_log))
        # The users play session after session: the time limit stops them in the middle of one.
        master = subprocess.Popen(["/usr/bin/locust", "-f", locustfile, "--master", "--headless",
                                   "--master-bind-host", "127.0.0.1", "--master-bind-port", master_port,
                                   "--expect-workers", "2", "-u", str(USERS), "-r", str(USERS), "-t", "60s",
                                   "--csv", os.path.join(tmp, "locust"), "--only-summary"],
                                  env=env, cwd=tmp, stdout=open(master_log, "w"), stderr=subprocess.STDOUT)
        procs.append(master)
        # Each worker is given a device folder of its own (its environment); Locust copies the
        # master's value into every spawn message, and the worker's own must hold.
        worker_logs = []
        for i in range(2):
            log = os.path.join(tmp, "worker%d.log" % i)
            logs.append(("worker %d" % i, log))
            worker_logs.append(log)
            worker_env = dict(env, SIZZLEWICK_DATA_DIR=os.path.join(tmp, "devices-worker%d" % i))
            procs.append(subprocess.Popen(["/usr/bin/locust", "-f", locustfile, "--worker", "--master-host",
                                           "127.0.0.1", "--master-port", master_port],
                                          env=worker_env, cwd=tmp, stdout=open(log, "w"), stderr=subprocess.STDOUT))
        try:
            master.wait(timeout=150)
        except subprocess.TimeoutExpired:
            fail("the Locust master did not end", logs)
        with open(master_log, errors="replace") as f:
            if "old (pre 2.0) worker" in f.read():
                fail("the master refused the workers", logs)

        # Locust's counts against the devserver's.
        rows = {}
        stats = os.path.join(tmp, "locust_stats.csv")
        if not os.path.exists(stats):
            fail("no Locust statistics", logs)
        with open(stats) as f:
            for row in csv.DictReader(f):
                if row["Name"] != "Aggregated":
                    rows[row["Name"]] = (row["Type"], int(row["Request Count"]), int(row["Failure Count"]))
        stats_request = urllib.request.Request("http://127.0.0.1:%s/control/stats" % ports["game"],
                                               headers={"X-Control-Token": control_token})
        with urllib.request.urlopen(stats_request, timeout=10) as r:
            served = json.load(r)["requests"]
        problems = list(start_problems)
        if "client start" in rows or "client run" in rows:
            problems.append("clients failed: see the workers' logs")
        # A returning player's session logs in with its saved token.
        logins = rows.get("user/wx_login", ("", 0, 0))[1] + rows.get("user/auto_login", ("", 0, 0))[1]
        if logins <= USERS:
            problems.append("expected more logins than the %d users (a session after a session), Locust saw %s"
                            % (USERS, rows.get("user/wx_login")))
        refused = []
        failures_csv = os.path.join(tmp, "locust_failures.csv")
        if os.path.exists(failures_csv):
            with open(failures_csv) as f:
                refused = [r for r in csv.DictReader(f)
                           if r["Name"] == "game/collect" and "envelope code 1201" in r["Error"]]
        if sum(int(r["Occurrences"]) for r in refused) != 1:
            problems.append("the refused collection is not one Locust failure naming 1201: %s" % refused)
        if rows.get("game/collect", ("", 0, 0))[2] < 1:
            problems.append("Locust counts no failed collection")
        if rows.get("game/collect", ("", 0))[1] < 1:
            problems.append("no pile was collected")
        for name, (kind, count, failures) in sorted(rows.items()):
            key = name if name in served or not name.startswith("/") else name[1:]  # file server paths
            # A request that failed on its way (a time-out, a connection cut when a client ended)
            # may or may not have reached the server; every other one it counted.
            got = served.get(key)
            if got is None or not count - failures <= got <= count:
                problems.append("%s %s: Locust %d (%d failed), devserver %s" % (kind, name, count, failures, got))
        for name, count in sorted(served.items()):
            world = name.startswith("/api/") or "/" not in name or name.startswith("game/")
            if world and name not in rows:
                problems.append("%s: devserver %d, not in Locust's statistics" % (name, count))
        # One account per user: the login codes derive from the users' own device names.
        store = sqlite3.connect("file:%s?mode=ro" % os.path.join(tmp, "store", "devserver.db"), uri=True)
        try:
            accounts = store.execute("SELECT COUNT(*) FROM users").fetchone()[0]
        finally:
            store.close()
        if accounts != USERS:
            problems.append("the devserver holds %d accounts after %d users" % (accounts, USERS))
        # Each worker's clients used its own device folder, and each worker said it kept it.
        if os.path.exists(os.path.join(tmp, "devices")):
            problems.append("a worker used the master's device folder")
        for i, log in enumerate(worker_logs):
            own = os.path.join(tmp, "devices-worker%d" % i)
            if not os.path.isdir(own) or not os.listdir(own):
                problems.append("worker %d has no devices in its own folder" % i)
            with open(log, errors="replace") as f:
                if "keeping this worker's own" not in f.read():
                    problems.append("worker %d did not name the master's differing value" % i)
        if problems:
            fail("; ".join(problems), logs)
        print("ok: %d endpoints, %d requests, counts equal the devserver's, %d accounts"
              % (len(rows), sum(c for _, c, _ in rows.values()), accounts))
    finally:
        for p in procs:
            if p.poll() is None:
                p.terminate()
        for p in procs:
            try:
                p.wait(timeout=10)
            except subprocess.TimeoutExpired:
                p.kill()
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
