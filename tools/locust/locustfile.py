"""Locust drives Sizzlewick clients: every Locust user is one full client of the game (boot, hot
update, scripts, login, autoplay) built from the player's own session code, on a device and
account of its own (its login code and device ids derive from the device's name), and every
request a client makes is reported to Locust's request event under its endpoint
("game/collect", "/api/login", ...), so Locust's statistics, charts and CSV show the game's
endpoints. A request that was not answered, answered with status 400 or more, or answered with
an envelope code other than 0 is a Locust failure, named by its endpoint and its error
("envelope code 1201"). Each user plays session after session on its device (a returning
player) until Locust stops it.

    locust -f tools/locust/locustfile.py --master --headless -u 100 -r 10 -t 10m \\
        --sizzlewick-package out/demo/package --sizzlewick-settings my-servers.toml
    locust -f tools/locust/locustfile.py --worker --master-host HOST     # on each machine

The clients of a process are played by one native thread of the module (each frame on time, the
requests of all of them through one set of kept-alive connections, the waits on the network
outside Python); a user's greenlet only waits for its client's end, and one greenlet hands the
ended requests to Locust as they come.

Every option can also come from the environment (SIZZLEWICK_SETTINGS, SIZZLEWICK_PACKAGE, ...).
Locust copies the master's options into every worker; here an option a worker was given itself
(on its command line or in its environment) holds on that worker, and a master value that differs
from it is named in one warning line. The module sizzlewick_client is looked for in
SIZZLEWICK_MODULE_DIR, then build/release/python and build/debug/python of this checkout.
"""

import atexit
import itertools
import logging
import os
import socket
import sys
import time

import gevent
import locust
import locust.runners
import locust.stats
from gevent.event import AsyncResult, Event
from gevent.socket import wait_read
from locust import User, constant, events, task
from locust.exception import StopUser

# Debian's python3-locust 2.12.1 carries an empty version string, and its master refuses workers
# that report one ("An old (pre 2.0) worker tried to connect"), so a distributed run would never
# start. Master and workers load this file, so both report the same version.
if not locust.runners.__version__:
    locust.runners.__version__ = locust.__version__ or "2.12.1"

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))


def _find_module():
    dirs = [os.environ.get("SIZZLEWICK_MODULE_DIR", "")]
    dirs += [os.path.join(ROOT, "build", kind, "python") for kind in ("release", "debug")]
    for d in dirs:
        if d and os.path.isdir(d) and any(f.startswith("sizzlewick_client") for f in os.listdir(d)):
            sys.path.insert(0, d)
            break
    import sizzlewick_client  # noqa: E402 (found above)

    return sizzlewick_client


sc = _find_module()


# The options and their environment variables (the option's name in upper case).
OPTIONS = ("settings", "package", "update_key", "data_dir", "minutes", "fps", "burst", "speed", "think",
           "boot_timeout", "connections")


def _env_name(option):
    return "SIZZLEWICK_" + option.upper()


def _given_here(option):
    """Whether this process was given the option itself: on its command line or in its
    environment (neither of which Locust copies from the master)."""
    flag = "--sizzlewick-" + option.replace("_", "-")
    return _env_name(option) in os.environ or any(a == flag or a.startswith(flag + "=") for a in sys.argv)


# The values this process was given itself, read before Locust's spawn message overwrites them.
_own_options = {}


@events.init.add_listener
def _keep_own_options(environment, **_kwargs):
    o = environment.parsed_options
    if o is None:
        return
    for option in OPTIONS:
        if _given_here(option):
            _own_options[option] = getattr(o, "sizzlewick_" + option)


_warned = set()


def _option(environment, option):
    """The value of one option on this process: its own where it was given one, else what Locust
    holds (the master's on a worker)."""
    held = getattr(environment.parsed_options, "sizzlewick_" + option)
    if option not in _own_options:
        return held
    own = _own_options[option]
    if held != own and option not in _warned:
        _warned.add(option)
        logging.warning("sizzlewick: --sizzlewick-%s: keeping this worker's own %r, not the master's %r",
                        option.replace("_", "-"), own, held)
    return own


def _default_update_key():
    # The key `./sizzle demo` signs its package with.
    key = os.path.join(ROOT, "out", "dev-keys", "update-sign.key.pub")
    return key if os.path.exists(key) else ""


@events.init_command_line_parser.add_listener
def _options(parser):
    group = parser.add_argument_group("Sizzlewick clients")
    group.add_argument("--sizzlewick-settings", env_var="SIZZLEWICK_SETTINGS",
                       default=os.path.join(ROOT, "assets", "settings", "dev.toml"),
                       help="settings file with the servers' addresses and keys")
    group.add_argument("--sizzlewick-package", env_var="SIZZLEWICK_PACKAGE",
                       default=os.path.join(ROOT, "out", "demo", "package"),
                       help="the installed package (sizzlewick-pack's output; ./sizzle demo makes the default)")
    group.add_argument("--sizzlewick-update-key", env_var="SIZZLEWICK_UPDATE_KEY", default=_default_update_key(),
                       help="public key file the hot update's list must verify against "
                            "(default: the key ./sizzle demo made, if there is one)")
    group.add_argument("--sizzlewick-data-dir", env_var="SIZZLEWICK_DATA_DIR",
                       default=os.path.join(ROOT, "out", "locust"),
                       help="folder of the clients' device folders")
    group.add_argument("--sizzlewick-minutes", env_var="SIZZLEWICK_MINUTES", type=float, default=10.0,
                       help="game minutes of each session; the user then starts the next one")
    group.add_argument("--sizzlewick-fps", env_var="SIZZLEWICK_FPS", type=int, default=10,
                       help="frames per game second of each client")
    group.add_argument("--sizzlewick-burst", env_var="SIZZLEWICK_BURST", type=int, default=4,
                       help="frames a client runs back to back each time it is stepped (every BURST/FPS "
                            "seconds): fewer, longer turns cost a worker less per user")
    group.add_argument("--sizzlewick-speed", env_var="SIZZLEWICK_SPEED", type=float, default=1.0,
                       help="device seconds per wall second")
    group.add_argument("--sizzlewick-think", env_var="SIZZLEWICK_THINK", type=float, default=0.5,
                       help="game seconds between two looks of the autoplay at the screen")
    group.add_argument("--sizzlewick-boot-timeout", env_var="SIZZLEWICK_BOOT_TIMEOUT", type=float,
                       default=120.0)
    group.add_argument("--sizzlewick-connections", env_var="SIZZLEWICK_CONNECTIONS", type=int, default=8,
                       help="connections this process keeps to each server; its other requests wait for one")


# The players of this process, all played by one native loop (the module's thread); created with
# the first user.
_loop = None
_users = {}  # player id -> its SizzlewickPlayer
# Set once this process stops its users: they share one deadline for the answers in flight.
_stopping = False
_drain_until = None
DRAIN_SECONDS = 2.0


@events.init.add_listener
def _stop_before_quit(environment, runner=None, **_kwargs):
    """At the time limit (or Ctrl-C) Locust's master sends its workers quit and waits only half a
    second for their last reports, so the requests of users cut mid-session would be lost. The
    master (or a process running alone) here stops the test first, which waits until every user
    has stopped (each collects its answers in flight), then, with --csv, waits for the workers'
    next report (they report every few seconds, and stopping sends none) and the CSV writer's next
    rewrite of its files, so that they hold the last counts, and quits after that."""
    if not isinstance(runner, (locust.runners.MasterRunner, locust.runners.LocalRunner)):
        return
    quit_now = runner.quit

    def stop_then_quit():
        if runner.state not in (locust.runners.STATE_INIT, locust.runners.STATE_STOPPED):
            runner.stop()
            if getattr(environment.parsed_options, "csv_prefix", None):
                reports = locust.runners.WORKER_REPORT_INTERVAL if isinstance(runner, locust.runners.MasterRunner) else 0
                gevent.sleep(reports + locust.stats.CSV_STATS_INTERVAL_SEC + 0.5)
        quit_now()  # each worker sends its last report when told to quit

    runner.quit = stop_then_quit


@events.test_stopping.add_listener
def _on_stopping(**_kwargs):
    global _stopping, _drain_until
    _stopping = True
    _drain_until = time.monotonic() + DRAIN_SECONDS


@events.test_start.add_listener
def _on_start(**_kwargs):
    global _stopping, _drain_until
    _stopping = False
    _drain_until = None


@events.test_stop.add_listener
def _say_figures(**_kwargs):
    if _loop is None:
        return
    f = _loop.figures()
    logging.info("sizzlewick: %d frames stepped, %d of them late (more than a step behind, at most %.0f ms), "
                 "%d sessions played to their end, %.1f CPU seconds in the clients' loop",
                 f["frames"], f["late_frames"], f["max_behind_ms"], f["sessions_ended"], f["cpu_seconds"])
    # As the swarm says it: past a tenth of the frames late, this process was the bottleneck.
    if f["frames"] and f["late_frames"] > f["frames"] / 10:
        logging.warning("sizzlewick: load generator saturated: %.0f %% of the frames ran late, so the clients "
                        "played slower than the clock and latency figures include the loop's own queueing; "
                        "run fewer users per worker", 100.0 * f["late_frames"] / f["frames"])


def _pump(environment):
    """Hands what the loop's players did to Locust: each ended request to the request event, a
    failed player to its user. Waits on the loop's descriptor, so it costs nothing while
    nothing happens."""
    fire = environment.events.request.fire
    fd = _loop.wake_fd
    while True:
        wait_read(fd)
        for event in _loop.take():
            try:
                kind = event[0]
                if kind == "request":
                    _, _player, method, endpoint, ms, size, error, status, code = event
                    fire(request_type=method, name=endpoint, response_time=ms, response_length=size,
                         exception=RuntimeError(error) if error else None,
                         context={"status": status, "envelope_code": code})
                    continue
                user = _users.get(event[1])
                if user is None:
                    continue
                if kind == "failed":
                    user.ended.set((event[2], event[3]))
                elif kind == "stopped":
                    user.ended.set(None)
                user.gone.set()
            except Exception:  # a listener's fault must not stop the other users' reports
                logging.exception("sizzlewick: handing %r to Locust", event[:2])


_devices = itertools.count()


def _the_loop(environment):
    global _loop
    if _loop is None:
        _loop = sc.Loop(connections=max(1, _option(environment, "connections")))
        atexit.register(_loop.close)
        gevent.spawn(_pump, environment)
    return _loop


class SizzlewickPlayer(User):
    """One Sizzlewick player: on its own device and account it boots, logs in and plays a session
    of the given game minutes, then starts the next session, until Locust stops it. The module's
    loop plays it; this greenlet only waits for its end."""

    wait_time = constant(0)

    def on_start(self):
        env = self.environment
        loop = _the_loop(env)
        n = next(_devices)
        self.device = "%s-%d-%d" % (socket.gethostname(), os.getpid(), n)
        self.ended = AsyncResult()  # (what, why) when the player failed; None when stopped
        self.gone = Event()
        key = _option(env, "update_key")
        self.player = loop.add(
            device=self.device,
            data_dir=os.path.join(_option(env, "data_dir"), self.device),
            settings=os.path.abspath(_option(env, "settings")),
            package=os.path.abspath(_option(env, "package")),
            update_key=os.path.abspath(key) if key else "",
            root=ROOT,
            minutes=_option(env, "minutes"),
            fps=max(1, _option(env, "fps")),
            burst=max(1, _option(env, "burst")),
            speed=max(1e-6, _option(env, "speed")),
            think=_option(env, "think"),
            seed=n * 1000 + 1,
            boot_timeout=_option(env, "boot_timeout"),
        )
        _users[self.player] = self

    def _failed(self, what, why):
        # A client that fails shows in Locust's failures under its own name.
        self.environment.events.request.fire(request_type="CLIENT", name="client " + what, response_time=0,
                                             response_length=0, exception=RuntimeError(why), context={})

    @task
    def play(self):
        ended = self.ended.get()
        _users.pop(self.player, None)
        self.player = None
        if ended is not None:
            self._failed(*ended)
        raise StopUser()

    def on_stop(self):
        # Stopped in the middle of a session: the answers on their way still count. Every user
        # of this process shares one short deadline, so the process's last report leaves in time;
        # a user stopped alone (Locust moving users between workers) waits on its own.
        if getattr(self, "player", None) is None:
            return
        until = _drain_until if _stopping and _drain_until else time.monotonic() + DRAIN_SECONDS
        _loop.stop(self.player, max(0.0, until - time.monotonic()))
        self.gone.wait(timeout=max(0.0, until - time.monotonic()) + 1.0)
        _users.pop(self.player, None)
        self.player = None
        # A client that failed while it was being stopped still shows as failed.
        if self.ended.ready() and self.ended.get() is not None:
            self._failed(*self.ended.get())
