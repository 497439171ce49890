#!/usr/bin/python3
"""The player killed with SIGKILL many times, on one device folder against one devserver that keeps
running with its file store and refuses nothing (its timestamp window is off, so the device clock
of --speed max is no reason to refuse).

Each round publishes one of two signed versions of the game on the devserver's hot-update server
(they alternate, so every round's boot has bundles to download), then

  1. starts `sizzlewick play` and kills it. The kills take turns at what they aim at:
     - a moment drawn from the seed: half of the moments fall in the first `--boot-window` seconds
       (version check, extraction, hot update, login), the others anywhere in the first
       `--kill-within` seconds (mostly play, at --speed max);
     - the login in flight: the devserver holds the login request (its stall switch) and the
       player is killed once the devserver has counted it, while it is held;
     - a collection in flight: the same with the first `game/collect`, the pile's coins flown.
     A run that ends before its kill (or never sends what its kill aims at) fails the round;
  2. reads the user's balances and customers from the devserver (`/control/user`) once it is
     quiet and what it held is answered; every pile the killed run tapped (the autoplay's log names
     its customers) must be paid now (the server lists its customers no more) or still owed (the
     server lists them, to come back at the next start); the pile of a collection killed in flight
     must be paid now;
  3. starts the player again on the same folder and, as soon as the restaurant is open, checks:
     the preference store and the credential vault opened (nothing set aside as damaged, nothing
     kept in memory only), the login used the stored token (no `user/wx_login` since the first
     one that opened the restaurant) and reached the first round's user, the balances the game
     shows equal the server's, the customers still owed came back with the login's answer, and
     the device's resources are the published version's (every file of its list with its MD5).
     Then that run is killed too (a restart that ends by itself fails the round);
  4. asks the devserver for its own refusals (`/control/stats`): there must be none, since the
     test plants none.

At the end one more run plays a few game seconds and ends normally: its report's user and
balances must be the server's. A failure prints the seed and the round, the kill moment and the
tail of the run's log; `--seed S --rounds N` replays the same moments.

    crash_test.py --build BUILD_DIR --root SOURCE_DIR [--rounds N] [--seed S] [--trace]

The round count (25 unless told) and the seed (1) may also come from SIZZLEWICK_CRASH_ROUNDS and
SIZZLEWICK_CRASH_SEED, so `SIZZLEWICK_CRASH_ROUNDS=100 ctest -R PlayerKilled` runs 100 rounds.
"""

import argparse
import glob
import hashlib
import json
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.request

OPEN_LINE = re.compile(r"sizzlewick: the restaurant is open \(user (\d+); the game shows chips (-?\d+), "
                       r"money (-?[0-9.]+), gold (-?\d+)\)")
# Lines the engine writes when a store or the vault could not be used as it was.
DAMAGE = (".broken and started an empty", "kept in memory only", "is damaged; reading the default",
          "cannot be opened (damaged")


# The autoplay's line for a tapped pile and the customers on it (the player's --verbose log).
PILE_LINE = re.compile(r"^autoplay: +[0-9.]+ pile +\S+ customers ([0-9,]+)$", re.M)
# The login's answer in the player's --verbose log.
LOGIN_ANSWER = re.compile(r">>>>>请求结果\d+: (\{.*\"natural_customer\".*\})$", re.M)
# What the kills aim at, in turn.
AIMS = ("moment", "collect", "login")
# The endpoints of a login (the first with the messaging app, later with the stored token).
LOGINS = ("user/wx_login", "user/auto_login")


class Failure(Exception):
    pass


def tapped_customers(log_text):
    """The customers of every pile the log's run tapped, pile by pile, in tap order."""
    return [[int(c) for c in m.group(1).split(",")] for m in PILE_LINE.finditer(log_text)]


def listed_customers(user_data):
    """The customer ids the server holds for a user (granted, not yet paid)."""
    info = user_data["game_info"]
    return {int(c["id"]) for key in ("natural_customer", "ad_customer", "free_customer") for c in info[key]}


def tail(path, lines=40):
    try:
        with open(path, errors="replace") as f:
            text = f.read().splitlines()
    except OSError:
        return "(no log)"
    # The verbose log carries whole answers; long lines are cut to keep the tail readable.
    return "\n".join(l if len(l) < 300 else l[:300] + " ..." for l in text[-lines:])


def read_text(path):
    try:
        with open(path, errors="replace") as f:
            return f.read()
    except OSError:
        return ""


class Devserver:
    def __init__(self, build, root, tmp):
        self.log = os.path.join(tmp, "devserver.log")
        self.proc = subprocess.Popen(
            [os.path.join(build, "apps", "devserver", "sizzlewick-devserver"), "--settings",
             os.path.join(root, "assets", "settings", "dev.toml"), "--data-dir", os.path.join(tmp, "store"),
             "--game-port", "0", "--general-port", "0", "--files-port", "0", "--files-root",
             os.path.join(tmp, "files"), "--timestamp-window", "0", "--quiet"],
            stdout=subprocess.PIPE, stderr=open(self.log, "w"), text=True)
        self.urls = {}
        for _ in range(3):
            line = self.proc.stdout.readline().split()
            if len(line) != 2:
                raise Failure("the devserver did not print its addresses:\n" + tail(self.log))
            self.urls[line[0]] = line[1]
        self.ports = {k: re.search(r":(\d+)", v).group(1) for k, v in self.urls.items()}
        # Control requests carry the token the devserver prints after its addresses.
        token_line = self.proc.stdout.readline().split()
        if token_line[:2] != ["control", "token"] or len(token_line) != 3:
            raise Failure("the devserver did not print its control token:\n" + tail(self.log))
        self.token = token_line[2]
        self.control = "http://127.0.0.1:%s/control/" % self.ports["game"]

    def post(self, what, body):
        req = urllib.request.Request(self.control + what, data=json.dumps(body).encode(),
                                     headers={"Content-Type": "application/json", "X-Control-Token": self.token})
        with urllib.request.urlopen(req, timeout=10) as r:
            return json.load(r)

    def get(self, what):
        req = urllib.request.Request(self.control + what, headers={"X-Control-Token": self.token})
        with urllib.request.urlopen(req, timeout=10) as r:
            return json.load(r)

    def requests(self):
        return self.get("stats")["requests"]

    def refusals(self):
        """The devserver's own refusals: {endpoint: {code: count}}."""
        return self.get("stats").get("refused", {})

    def user(self, user_id):
        return self.get("user?user_id=%s" % user_id)["data"]

    def balances(self, user_id):
        b = self.user(user_id)["balance"]
        return (int(b["chips"]), round(float(b["money"]), 2), int(b["bring_coins"]))

    def quiet(self):
        """Waits until the request counts stop moving: whatever a killed player had sent is done."""
        last = self.requests()
        for _ in range(50):
            time.sleep(0.05)
            now = self.requests()
            if now == last:
                return now
            last = now
        return last

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


def pack(build, assets, out, key, update_root):
    subprocess.run([os.path.join(build, "apps", "pack", "sizzlewick-pack"), "--assets", assets, "--out", out,
                    "--sign-key", key, "--make-dev-key", "--update-root", update_root, "--quiet"], check=True)


def second_version(root, tmp):
    """The repository's assets with a comment added to every script: other script bundles."""
    assets = os.path.join(tmp, "assets-b")
    shutil.copytree(os.path.join(root, "assets"), assets)
    for path in glob.glob(os.path.join(assets, "lua", "**", "*.lua"), recursive=True):
        with open(path, "a") as f:
            f.write("\n-- second published version\n")
    return assets


def listed_files(update_dir):
    """(path, md5) of every entry of a published files.txt."""
    out = []
    with open(os.path.join(update_dir, "files.txt")) as f:
        for line in f:
            parts = line.strip().split("|")
            if len(parts) >= 2 and parts[0]:
                out.append((parts[0], parts[1].lower()))
    return out


def md5(path):
    try:
        with open(path, "rb") as f:
            return hashlib.md5(f.read()).hexdigest()
    except OSError:
        return None


def publish(version_dir, files_root):
    target = os.path.join(files_root, "HotUpdate", "1")
    fresh = target + ".new"
    shutil.rmtree(fresh, ignore_errors=True)
    shutil.copytree(version_dir, fresh)
    shutil.rmtree(target, ignore_errors=True)
    os.rename(fresh, target)


def kill_moment(rng, boot_window, within):
    return rng.uniform(0, boot_window) if rng.random() < 0.5 else rng.uniform(0, within)


def phase_of(log_text):
    """Where the boot was when the log ends (the player's --verbose log)."""
    if "sizzlewick: the restaurant is open" in log_text:
        return "play"
    if "Initialize OK!!!" in log_text:
        return "login"
    if "LoadUpdate---->>>" in log_text:
        return "update"
    return "boot"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--root", required=True)
    ap.add_argument("--rounds", type=int, default=int(os.environ.get("SIZZLEWICK_CRASH_ROUNDS", "25")))
    ap.add_argument("--seed", type=int, default=int(os.environ.get("SIZZLEWICK_CRASH_SEED", "1")))
    ap.add_argument("--boot-window", type=float, default=0.35,
                    help="seconds from the start in which half of the kills fall")
    ap.add_argument("--kill-within", type=float, default=2.0, help="seconds from the start of every kill")
    ap.add_argument("--stall", type=float, default=0.25,
                    help="seconds the first downloaded script bundle of each update is held back")
    ap.add_argument("--hold", type=float, default=0.6,
                    help="seconds the devserver holds the login or the collection a kill aims at")
    ap.add_argument("--aim-within", type=float, default=40.0,
                    help="seconds a run may take to send what its kill aims at")
    ap.add_argument("--trace", action="store_true", help="a line per round")
    ap.add_argument("--keep", action="store_true", help="keep the temporary folder")
    args = ap.parse_args()
    build, root = os.path.abspath(args.build), os.path.abspath(args.root)
    player = os.path.join(build, "apps", "sizzlewick", "sizzlewick")
    tmp = tempfile.mkdtemp(prefix="sizzle-crash-")
    server = None
    round_no, moment, log = -1, 0.0, ""
    started = time.time()
    try:
        # Two versions, signed with one key: the installed package is the first.
        key = os.path.join(tmp, "keys", "update-sign.key")
        pack(build, os.path.join(root, "assets"), os.path.join(tmp, "package"), key, os.path.join(tmp, "pub-a"))
        pack(build, second_version(root, tmp), os.path.join(tmp, "package-b"), key, os.path.join(tmp, "pub-b"))
        versions = [os.path.join(tmp, "pub-a", "HotUpdate", "1"), os.path.join(tmp, "pub-b", "HotUpdate", "1")]
        os.makedirs(os.path.join(tmp, "files", "HotUpdate"))
        publish(versions[0], os.path.join(tmp, "files"))

        server = Devserver(build, root, tmp)
        with open(os.path.join(root, "assets", "settings", "dev.toml")) as f:
            settings = f.read()
        for default, which in (("18630", "game"), ("18631", "general"), ("18632", "files")):
            settings = settings.replace("127.0.0.1:" + default, "127.0.0.1:" + server.ports[which])
        settings_file = os.path.join(tmp, "settings.toml")
        with open(settings_file, "w") as f:
            f.write(settings)

        device = os.path.join(tmp, "device")
        data_path = os.path.join(device, "persistent", "sizzlewick")

        def play(extra, log_path, seed):
            return subprocess.Popen([player, "play", "--settings", settings_file, "--package",
                                     os.path.join(tmp, "package"), "--update-key", key + ".pub", "--data-dir",
                                     device, "--speed", "max", "--seed", str(seed), "--progress", "lines",
                                     "--boot-timeout", "30"] + extra,
                                    stdout=subprocess.DEVNULL, stderr=open(log_path, "w"), cwd=tmp)

        rng = random.Random(args.seed)
        user_id = None  # the account of the first restaurant opened
        logins = None  # user/wx_login count once a restaurant was open (the token stored)
        kills = {"boot": 0, "update": 0, "login": 0, "play": 0}
        aimed_kills = {"login": 0, "collect": 0}
        piles = {"tapped": 0, "paid": 0, "owed": 0}  # of the killed runs: paid at once, customers owed
        downloads = 0
        for round_no in range(args.rounds):
            version = versions[round_no % 2]
            publish(version, os.path.join(tmp, "files"))
            if round_no > 0:
                # The first script bundle the boot downloads comes slowly, so the update lasts long
                # enough to be killed in it.
                server.post("fault", {"fault": "stall", "times": 1, "seconds": args.stall, "target": "files",
                                      "endpoint": "HotUpdate/1/lua/lua.vexa3d"})
            moment = kill_moment(rng, args.boot_window, args.kill_within)

            # 1. The run that is killed: at its moment, or while the devserver holds what it aims at.
            aim = AIMS[round_no % len(AIMS)]
            aimed = LOGINS if aim == "login" else ("game/collect",) if aim == "collect" else ()
            before = server.requests()
            recept_before = int(server.user(user_id)["game_info"]["recept"]) if user_id else 0
            for endpoint in aimed:
                server.post("fault", {"fault": "stall", "times": 1, "seconds": args.hold, "endpoint": endpoint})
            log = os.path.join(tmp, "round-%d-killed.log" % round_no)
            proc = play(["--minutes", "60", "--verbose"], log, args.seed + round_no)
            begun = time.time()
            if not aimed:
                try:
                    status = proc.wait(timeout=moment)
                    raise Failure("the player ended by itself (status %d) before its kill" % status)
                except subprocess.TimeoutExpired:
                    proc.send_signal(signal.SIGKILL)
                    proc.wait()
            else:
                # The devserver counts a request as it arrives, before it holds it.
                while not any(server.requests().get(e, 0) > before.get(e, 0) for e in aimed):
                    if proc.poll() is not None:
                        raise Failure("the player ended by itself (status %d) before its kill at the %s" %
                                      (proc.returncode, aim))
                    if time.time() - begun > args.aim_within:
                        proc.kill()
                        proc.wait()
                        raise Failure("the run sent no %s within %g s" % (aim, args.aim_within))
                    time.sleep(0.005)
                held_at = time.time()
                proc.send_signal(signal.SIGKILL)
                proc.wait()
                moment = held_at - begun
                aimed_kills[aim] += 1
                # The other login's rule is left unused; what was held is answered (to nobody).
                server.post("fault", {"fault": "none"})
                time.sleep(max(0.0, held_at + args.hold + 0.2 - time.time()))
            text = read_text(log)
            kills[phase_of(text)] += 1
            if args.trace:
                print("round %d: killed at %.3f s in the %s%s" % (round_no, moment, phase_of(text),
                                                               " (aimed at the %s)" % aim if aimed else ""),
                      flush=True)
            if phase_of(text) == "update" and "HotUpdate/1/lua/lua.vexa3d?" in text:
                downloads += 1
            reached = OPEN_LINE.search(text)
            if reached and user_id is None:
                user_id = reached.group(1)
            if reached and logins is None:
                logins = server.quiet().get("user/wx_login", 0)
            requests = server.quiet()
            if logins is not None and requests.get("user/wx_login", 0) != logins:
                raise Failure("the killed run logged in through the messaging app again (user/wx_login %d "
                              "times, %d when the token was stored)" % (requests.get("user/wx_login", 0), logins))
            expected = server.balances(user_id) if user_id else None
            # Every pile the run tapped is paid now, or its customers are still the server's to pay.
            taps = tapped_customers(text)
            owed = set()
            if taps:
                held = listed_customers(server.user(user_id))
                owed = {c for pile in taps for c in pile if c in held}
                piles["tapped"] += len(taps)
                piles["paid"] += sum(1 for pile in taps if not any(c in held for c in pile))
            if aim == "collect":
                # The held collection was the run's only one to reach the server (they go one at a
                # time): the customers the server paid since the start are its own.
                if int(server.user(user_id)["game_info"]["recept"]) <= recept_before:
                    raise Failure("the collection killed in flight was not paid (the server's count of "
                                  "customers paid is still %d)" % recept_before)

            # 2. The restart, checked once the restaurant is open, then killed as well.
            log = os.path.join(tmp, "round-%d-restart.log" % round_no)
            proc = play(["--minutes", "60", "--verbose", "--actions", "none"], log, args.seed + round_no)
            deadline = time.time() + 40
            opened = None
            while opened is None and proc.poll() is None and time.time() < deadline:
                time.sleep(0.01)
                opened = OPEN_LINE.search(read_text(log))
            ended = proc.poll()
            if ended is None:
                proc.send_signal(signal.SIGKILL)
            status = proc.wait()
            text = read_text(log)
            if opened is None:
                raise Failure("the restart did not open the restaurant (%s)" %
                              ("status %d" % status if status >= 0 else "no restaurant within 40 s"))
            if ended is not None:
                raise Failure("the restart ended by itself (status %d) before its kill" % ended)
            for line in text.splitlines():
                if any(d in line for d in DAMAGE):
                    raise Failure("the restart found a damaged store: " + line)
            broken = glob.glob(os.path.join(device, "**", "*.broken*"), recursive=True)
            if broken:
                raise Failure("stores set aside as damaged: " + ", ".join(broken))
            shown = (int(opened.group(2)), round(float(opened.group(3)), 2), int(opened.group(4)))
            if user_id is None:
                user_id = opened.group(1)
                expected = server.balances(user_id)
            if opened.group(1) != user_id:
                raise Failure("the restart logged in as user %s, not %s" % (opened.group(1), user_id))
            if shown != expected:
                raise Failure("after the login the game shows chips %d, money %g, gold %d; the server holds "
                              "chips %d, money %g, gold %d" % (shown + expected))
            requests = server.quiet()
            if logins is None:
                logins = requests.get("user/wx_login", 0)
            elif requests.get("user/wx_login", 0) != logins:
                raise Failure("the restart did not log in with the stored token (user/wx_login %d times, "
                              "%d when the token was stored)" % (requests.get("user/wx_login", 0), logins))
            for path, digest in listed_files(version):
                if md5(os.path.join(data_path, path)) != digest:
                    raise Failure("the device's %s is not the published version's" % path)
            if owed:
                # The customers of piles whose collection the kill cut come back with the login.
                answer = LOGIN_ANSWER.search(text)
                back = listed_customers(json.loads(answer.group(1))["data"]) if answer else set()
                if not owed <= back:
                    raise Failure("customers %s of piles the killed run tapped are neither paid nor back with "
                                  "the restart's login" % sorted(owed - back))
                piles["owed"] += len(owed)

            # 4. The server refused nothing (the test plants no refusal).
            refused = server.refusals()
            if refused:
                raise Failure("the devserver refused requests the test did not plant: " + ", ".join(
                    "%s %s ×%d" % (e, code, n) for e, codes in sorted(refused.items()) for code, n in codes.items()))

        # 3. A run that ends normally: its report is the server's.
        round_no, moment = args.rounds, 0.0
        log = os.path.join(tmp, "final.log")
        report_file = os.path.join(tmp, "report.json")
        proc = play(["--minutes", "0.2", "--report", report_file], log, args.seed + args.rounds)
        try:
            status = proc.wait(timeout=120)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
            raise Failure("the last run did not end")
        if status != 0:
            raise Failure("the last run ended with status %d" % status)
        with open(report_file) as f:
            report = json.load(f)
        server.quiet()
        b = report["balances"]["shown_at_end"]
        shown = (int(b["chips"]), round(float(b["money"]), 2), int(b["gold"]))
        expected = server.balances(user_id)
        if str(report["user_id"]) != user_id or shown != expected:
            raise Failure("the last run shows user %s with chips %d, money %g, gold %d; the server holds "
                          "user %s with chips %d, money %g, gold %d" %
                          ((report["user_id"],) + shown + (user_id,) + expected))
        if server.requests().get("game/collect", 0) == 0:
            raise Failure("no run collected a pile: the kills never reached play")
        refused = server.refusals()
        if refused:
            raise Failure("the devserver refused requests the test did not plant: %s" % refused)
        print("crash test: %d rounds (seed %d) in %.0f s: kills in the boot %d, the hot update %d (%d while "
              "downloading), the login %d, play %d; aimed at a held login %d, at a held collection %d; piles "
              "tapped %d, paid at once %d, customers owed and back at the next start %d; 0 refused; user %s, "
              "chips %d, money %g, gold %d" %
              (args.rounds, args.seed, time.time() - started, kills["boot"], kills["update"], downloads,
               kills["login"], kills["play"], aimed_kills["login"], aimed_kills["collect"], piles["tapped"],
               piles["paid"], piles["owed"], user_id, *expected))
        return 0
    except Failure as e:
        where = "the last run" if round_no == args.rounds else "round %d, killed at %.3f s" % (round_no, moment)
        print("FAIL (seed %d, %s): %s" % (args.seed, where, e))
        print("replay: %s --build %s --root %s --seed %d --rounds %d" %
              (sys.argv[0], build, root, args.seed, min(round_no + 1, args.rounds)))
        if log:
            print("---- %s (last lines)\n%s" % (os.path.basename(log), tail(log)))
        if server:
            print("---- devserver\n" + tail(server.log, 20))
        return 1
    finally:
        if server:
            server.stop()
        if args.keep:
            print("kept " + tmp)
        else:
            shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
