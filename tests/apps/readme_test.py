#!/usr/bin/python3
"""The README's shell blocks, run in order from a fresh clone of the checkout as a new user would.

Every ```sh block of README.md carries a marker line just above it:

    <!-- README test: run; makes FILE FILE ... -->     run it (the files must exist afterwards)
    <!-- README test: skip (why) -->                    leave it out, saying why

A block without a marker fails the test, so a new block gets decided on. Each block runs in bash
(-e, -u, pipefail) in the clone, bounded in time; jobs it leaves in the background are stopped at
its end. The clone's settings files get free loopback ports in place of the fixed ones, and a
devserver a block starts is given the same ports (its own defaults are the fixed ones). The clone's
build/release is the tree SIZZLE_README_BUILD names (else --build), and `cmake --build` is left
out for the blocks, so nothing is compiled again.

    readme_test.py --root SOURCE_DIR [--build BUILD_DIR]
"""

import argparse
import os
import re
import signal
import socket
import subprocess
import sys
import tempfile
import time

BLOCK_SECONDS = 300
TOTAL_SECONDS = 900
MARKER = re.compile(r"<!-- README test: (run(?:; makes (?P<files>[^>]*?))?|skip \((?P<why>[^)]*)\)) -->\s*$")
FIXED_PORTS = ("18630", "18631", "18632")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def blocks(text):
    """(line number, marker match or None, block text) for every ```sh block."""
    lines = text.splitlines()
    out = []
    i = 0
    while i < len(lines):
        if lines[i].strip() == "```sh":
            start = i
            j = i + 1
            while j < len(lines) and lines[j].strip() != "```":
                j += 1
            above = start - 1
            while above >= 0 and not lines[above].strip():
                above -= 1
            marker = MARKER.match(lines[above].strip()) if above >= 0 else None
            out.append((start + 1, marker, "\n".join(lines[start + 1:j])))
            i = j + 1
        else:
            i += 1
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", required=True)
    ap.add_argument("--build", default="")
    args = ap.parse_args()
    root = os.path.abspath(args.root)
    # The environment names another built tree than the one ctest gives.
    build = os.environ.get("SIZZLE_README_BUILD") or args.build
    build = os.path.abspath(build) if build else ""
    started = time.monotonic()
    with tempfile.TemporaryDirectory(prefix="sizzle-readme-") as tmp:
        # What is committed, as a new user gets it.
        clone = os.path.join(tmp, "clone")
        r = subprocess.run(["git", "clone", "--quiet", root, clone], capture_output=True, text=True)
        if r.returncode != 0:
            print("FAIL: git clone: " + r.stderr)
            return 1
        with open(os.path.join(clone, "README.md"), encoding="utf-8") as f:
            found = blocks(f.read())
        if not found:
            print("FAIL: README.md has no shell block")
            return 1
        unmarked = [line for line, marker, _ in found if not marker]
        if unmarked:
            print("FAIL: shell blocks without a README test marker at lines %s" % unmarked)
            return 1
        env = dict(os.environ)
        if build:
            os.makedirs(os.path.join(clone, "build"))
            os.symlink(build, os.path.join(clone, "build", "release"))
            # The reused tree is not built again (it may be the very tree whose tests run now):
            # `cmake --build` is a no-op for the blocks; every other cmake call is cmake's.
            shims = os.path.join(tmp, "bin")
            os.makedirs(shims)
            with open(os.path.join(shims, "cmake"), "w") as f:
                f.write('#!/bin/sh\n[ "$1" = "--build" ] && exit 0\nexec /usr/bin/cmake "$@"\n')
            os.chmod(os.path.join(shims, "cmake"), 0o755)
            env["PATH"] = shims + os.pathsep + env.get("PATH", "")
        ports = {p: str(free_port()) for p in FIXED_PORTS}
        settings = os.path.join(clone, "assets", "settings")
        for name in os.listdir(settings):
            if name.endswith(".toml"):
                path = os.path.join(settings, name)
                with open(path, encoding="utf-8") as f:
                    text = f.read()
                for fixed, free in ports.items():
                    text = text.replace("127.0.0.1:" + fixed, "127.0.0.1:" + free)
                with open(path, "w", encoding="utf-8") as f:
                    f.write(text)

        ran = 0
        for line, marker, block in found:
            if marker.group("why") is not None:
                print("skip README line %d: %s" % (line, marker.group("why")))
                continue
            left = TOTAL_SECONDS - (time.monotonic() - started)
            if left < 10:
                print("FAIL: out of time before README line %d" % line)
                return 1
            # Background jobs of the block are stopped at its end, whatever happened in it.
            # A devserver the block starts listens on the free ports the settings now name.
            block = block.replace("sizzlewick-devserver ", "sizzlewick-devserver --game-port %s --general-port %s "
                                  "--files-port %s " % tuple(ports[p] for p in FIXED_PORTS))
            script = "set -euo pipefail\ntrap 'kill $(jobs -p) 2>/dev/null || true' EXIT\n" + block + "\n"
            log = os.path.join(tmp, "block-%d.log" % line)
            t0 = time.monotonic()
            with open(log, "w") as out:
                p = subprocess.Popen(["bash", "-c", script], cwd=clone, env=env, stdout=out,
                                     stderr=subprocess.STDOUT, start_new_session=True)
                try:
                    status = p.wait(timeout=min(BLOCK_SECONDS, left))
                except subprocess.TimeoutExpired:
                    os.killpg(p.pid, signal.SIGKILL)
                    p.wait()
                    status = "timed out"
            # Nothing the block started may outlive it.
            try:
                os.killpg(p.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            with open(log, errors="replace") as f:
                output = f.read()
            if status != 0:
                print("FAIL: README line %d ended %s:\n%s\n---- output (last 60 lines)\n%s" %
                      (line, status, block, "\n".join(output.splitlines()[-60:])))
                return 1
            missing = [f for f in (marker.group("files") or "").split() if not os.path.exists(os.path.join(clone, f))]
            if missing:
                print("FAIL: README line %d made no %s:\n%s" % (line, ", ".join(missing), output[-3000:]))
                return 1
            print("ok README line %d (%.0f s)" % (line, time.monotonic() - t0))
            ran += 1
        print("ok: %d blocks ran, %d skipped" % (ran, len(found) - ran))
        return 0


if __name__ == "__main__":
    sys.exit(main())
