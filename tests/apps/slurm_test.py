#!/usr/bin/python3
"""tools/slurm/economy.sbatch on a single-node Slurm of its own: munged, slurmctld and slurmd
started in a temporary folder on free loopback ports, the script's own usage followed to the
letter (make the log folder, submit the array of four shards, submit the merge that depends on
it), then the merged files must equal the files of one unsharded run of the same players. Every
daemon this test starts is stopped at the end, also when it fails or runs out of time.

    slurm_test.py --build BUILD_DIR --root SOURCE_DIR
"""

import argparse
import os
import signal
import socket
import subprocess
import sys
import tempfile
import time

DEADLINE = 420  # seconds for the whole test, daemons included
SHARDS = 4
PLAYERS = 4


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def tail(path, lines=40):
    try:
        with open(path, errors="replace") as f:
            return "\n".join(f.read().splitlines()[-lines:])
    except OSError:
        return "(no %s)" % path


class Cluster:
    """The daemons, each in a process group of its own so that nothing it forks outlives it."""

    def __init__(self, tmp):
        self.tmp = tmp
        self.procs = []
        self.env = dict(os.environ, SLURM_CONF=os.path.join(tmp, "slurm.conf"))

    def start(self, name, argv):
        log = open(os.path.join(self.tmp, name + ".out"), "w")
        p = subprocess.Popen(argv, stdout=log, stderr=subprocess.STDOUT, env=self.env,
                             start_new_session=True)
        self.procs.append((name, p))
        return p

    def stop(self):
        for name, p in reversed(self.procs):
            if p.poll() is None:
                try:
                    os.killpg(p.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
        for name, p in reversed(self.procs):
            try:
                p.wait(timeout=15)
            except subprocess.TimeoutExpired:
                os.killpg(p.pid, signal.SIGKILL)
                p.wait()


def write_config(tmp, ctld_port, slurmd_port):
    host = socket.gethostname().split(".")[0]
    os.makedirs(os.path.join(tmp, "state"))
    os.makedirs(os.path.join(tmp, "spool"))
    conf = f"""ClusterName=sizzlewick
SlurmctldHost={host}(127.0.0.1)
SlurmUser=root
SlurmctldPort={ctld_port}
SlurmdPort={slurmd_port}
AuthType=auth/munge
AuthInfo=socket={tmp}/munge/munge.socket
CredType=cred/munge
StateSaveLocation={tmp}/state
SlurmdSpoolDir={tmp}/spool
SlurmctldPidFile={tmp}/slurmctld.pid
SlurmdPidFile={tmp}/slurmd.pid
SlurmctldLogFile={tmp}/slurmctld.log
SlurmdLogFile={tmp}/slurmd.log
SlurmdParameters=config_overrides
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SchedulerType=sched/backfill
SelectType=select/cons_tres
SelectTypeParameters=CR_Core_Memory
SwitchType=switch/none
MpiDefault=none
ReturnToService=2
SlurmctldTimeout=30
SlurmdTimeout=30
MinJobAge=600
NodeName=sizzlenode NodeHostname={host} NodeAddr=127.0.0.1 CPUs=4 RealMemory=8192 State=UNKNOWN
PartitionName=sizzle Nodes=sizzlenode Default=YES MaxTime=INFINITE State=UP
"""
    with open(os.path.join(tmp, "slurm.conf"), "w") as f:
        f.write(conf)


def run(argv, env, cwd, timeout=60):
    return subprocess.run(argv, env=env, cwd=cwd, capture_output=True, text=True, timeout=timeout)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--root", required=True)
    args = ap.parse_args()
    started = time.monotonic()
    left = lambda: DEADLINE - (time.monotonic() - started)
    binary = os.path.abspath(os.path.join(args.build, "apps/sizzlewick/sizzlewick"))
    args.root = os.path.abspath(args.root)

    with tempfile.TemporaryDirectory(prefix="sizzle-slurm-") as tmp:
        cluster = Cluster(tmp)
        try:
            status = drive(cluster, tmp, args.root, binary, left)
        finally:
            cluster.stop()
        return status


def drive(cluster, tmp, root, binary, left):
    def fail(why, *logs):
        print("FAIL: " + why)
        for log in logs:
            print("---- " + log)
            print(tail(os.path.join(tmp, log)))
        return 1

    # munged with a key and socket of its own.
    munge = os.path.join(tmp, "munge")
    os.makedirs(munge, mode=0o700)
    key = os.path.join(munge, "munge.key")
    with open(key, "wb") as f:
        f.write(os.urandom(1024))
    os.chmod(key, 0o400)
    cluster.start("munged", ["/usr/sbin/munged", "--foreground", "--force",
                             "--socket=" + munge + "/munge.socket", "--key-file=" + key,
                             "--pid-file=" + munge + "/munged.pid", "--log-file=" + munge + "/munged.log",
                             "--seed-file=" + munge + "/munged.seed"])
    while not os.path.exists(munge + "/munge.socket"):
        if left() < DEADLINE - 20:
            return fail("munged did not make its socket", "munged.out")
        time.sleep(0.1)

    write_config(tmp, free_port(), free_port())
    cluster.start("slurmctld", ["/usr/sbin/slurmctld", "-D", "-i"])
    cluster.start("slurmd", ["/usr/sbin/slurmd", "-D", "-N", "sizzlenode"])
    env = cluster.env
    while True:
        r = run(["sinfo", "-h", "-N", "-o", "%t"], env, tmp, timeout=20)
        if r.returncode == 0 and r.stdout.strip() in ("idle", "mix", "alloc"):
            break
        if left() < DEADLINE - 60:
            return fail("the node never came up: " + r.stdout + r.stderr, "slurmctld.log", "slurmd.log")
        time.sleep(0.5)

    # The folder the script is run from, as a checkout: its assets and tools, and small settings.
    work = os.path.join(tmp, "checkout")
    os.makedirs(work)
    for name in ("assets", "tools"):
        os.symlink(os.path.join(root, name), os.path.join(work, name))
    settings = os.path.join(work, "small.toml")
    with open(settings, "w") as f:
        f.write("[player]\nsessions_per_day = 2\nsession_minutes = 1\n")
    job_env = dict(env, SIZZLEWICK=binary, DAYS="1", PLAYERS=str(PLAYERS), SEED="5", SETTINGS=settings)

    # The script's usage, step by step.
    os.makedirs(os.path.join(work, "out/slurm"))
    r = run(["sbatch", "--parsable", "--array=1-%d" % SHARDS, "tools/slurm/economy.sbatch"], job_env, work)
    if r.returncode != 0:
        return fail("sbatch of the array: " + r.stderr, "slurmctld.log")
    array_id = r.stdout.strip().split(";")[0]
    r = run(["sbatch", "--parsable", "--dependency=afterok:" + array_id, "--export=ALL,MERGE=1",
             "--output=out/slurm/economy-%j-merge.log", "tools/slurm/economy.sbatch"], job_env, work)
    if r.returncode != 0:
        return fail("sbatch of the merge: " + r.stderr, "slurmctld.log")
    merge_id = r.stdout.strip().split(";")[0]

    # The unsharded run of the same players while Slurm works.
    one = subprocess.run([binary, "economy", "--days", "1", "--players", str(PLAYERS), "--seed", "5",
                          "--jobs", "2", "--settings", settings, "--out", os.path.join(tmp, "one"),
                          "--no-plots", "--quiet"], cwd=work, capture_output=True, text=True,
                         timeout=max(10, left()))
    if one.returncode != 0:
        return fail("the unsharded run: " + one.stderr)

    states = {}
    while True:
        # No accounting database here: scontrol tells the state while the job is known (MinJobAge).
        r = run(["scontrol", "-o", "show", "job", merge_id], env, work)
        state = ""
        for word in r.stdout.split():
            if word.startswith("JobState="):
                state = word.split("=", 1)[1]
        if state in ("COMPLETED", "FAILED", "CANCELLED", "TIMEOUT", "NODE_FAIL", "OUT_OF_MEMORY"):
            break
        if state == "PENDING" and "DependencyNeverSatisfied" in r.stdout:
            state = "DependencyNeverSatisfied"
            break
        if left() < 5:
            run(["scancel", array_id, merge_id], env, work)
            return fail("the jobs did not end in time (merge %s)" % state, "slurmctld.log")
        time.sleep(1)

    logs = sorted(os.listdir(os.path.join(work, "out/slurm")))
    want_logs = ["economy-%s_%d.log" % (array_id, i) for i in range(1, SHARDS + 1)]
    want_logs.append("economy-%s-merge.log" % merge_id)
    if state != "COMPLETED":
        print("\n".join("---- %s\n%s" % (l, tail(os.path.join(work, "out/slurm", l))) for l in logs))
        return fail("the merge ended " + state, "slurmctld.log", "slurmd.log")
    if sorted(want_logs) != logs:
        return fail("the logs are %s, not %s" % (logs, sorted(want_logs)))

    merged = os.path.join(work, "out/economy")
    for name in ("players.csv", "summary.json", "run.json"):
        with open(os.path.join(tmp, "one", name), "rb") as a, open(os.path.join(merged, name), "rb") as b:
            if a.read() != b.read():
                return fail(name + " of the merge differs from the unsharded run")
    for name in ("balances.png", "income.png", "index.html"):
        if not os.path.isfile(os.path.join(merged, name)):
            return fail("the merge drew no " + name)
    print("ok: %d shards and the merge on Slurm equal one run" % SHARDS)
    return 0


if __name__ == "__main__":
    sys.exit(main())
