"""Locust drives Sizzlewick clients: every Locust user is one full client of the game (boot, hot
update, scripts, login, autoplay) built from the player's own session code, and every request a
client makes is reported to Locust's request event under its endpoint ("game/collect",
"/api/login", ...), so Locust's statistics, charts and CSV show the game's endpoints.

    locust -f tools/locust/locustfile.py --master --headless -u 100 -r 10 -t 10m \\
        --sizzlewick-package out/package --sizzlewick-settings my-servers.toml
    locust -f tools/locust/locustfile.py --worker --master-host HOST     # on each machine

Every option can also come from the environment (SIZZLEWICK_SETTINGS, SIZZLEWICK_PACKAGE, ...);
workers read their own command line or environment. The module sizzlewick_client is looked for
in SIZZLEWICK_MODULE_DIR, then build/release/python and build/debug/python of this checkout.
"""

import itertools
import os
import socket
import sys
import time

import gevent
import locust
import locust.runners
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


@events.init_command_line_parser.add_listener
def _options(parser):
    group = parser.add_argument_group("Sizzlewick clients")
    group.add_argument("--sizzlewick-settings", env_var="SIZZLEWICK_SETTINGS",
                       default=os.path.join(ROOT, "assets", "settings", "dev.toml"),
                       help="settings file with the servers' addresses and keys")
    group.add_argument("--sizzlewick-package", env_var="SIZZLEWICK_PACKAGE",
                       default=os.path.join(ROOT, "out", "package"),
                       help="the installed package (sizzlewick-pack's output)")
    group.add_argument("--sizzlewick-update-key", env_var="SIZZLEWICK_UPDATE_KEY", default="",
                       help="public key file the hot update's list must verify against")
    group.add_argument("--sizzlewick-data-dir", env_var="SIZZLEWICK_DATA_DIR",
                       default=os.path.join(ROOT, "out", "locust"),
                       help="folder of the clients' device folders")
    group.add_argument("--sizzlewick-minutes", env_var="SIZZLEWICK_MINUTES", type=float, default=10.0,
                       help="game minutes each client plays before its user stops")
    group.add_argument("--sizzlewick-fps", env_var="SIZZLEWICK_FPS", type=int, default=10)
    group.add_argument("--sizzlewick-speed", env_var="SIZZLEWICK_SPEED", type=float, default=1.0,
                       help="device seconds per wall second")
    group.add_argument("--sizzlewick-think", env_var="SIZZLEWICK_THINK", type=float, default=0.5,
                       help="game seconds between two looks of the autoplay at the screen")
    group.add_argument("--sizzlewick-boot-timeout", env_var="SIZZLEWICK_BOOT_TIMEOUT", type=float,
                       default=120.0)


_poller = None


def _poll_forever():
    # Transfers advance while the users sleep between their frames.
    while True:
        sc.poll(0)
        gevent.sleep(0.002)


_devices = itertools.count()


class SizzlewickPlayer(User):
    """One Sizzlewick client: it boots, logs in with a device and account of its own and plays
    until its game minutes are over, then stops."""

    wait_time = constant(0)

    def on_start(self):
        global _poller
        if _poller is None:
            _poller = gevent.spawn(_poll_forever)
        o = self.environment.parsed_options
        n = next(_devices)
        device = "%s-%d-%d" % (socket.gethostname(), os.getpid(), n)
        self.fps = max(1, o.sizzlewick_fps)
        self.speed = max(1e-6, o.sizzlewick_speed)
        self.game = sc.Client(
            device=device,
            data_dir=os.path.join(o.sizzlewick_data_dir, device),
            settings=os.path.abspath(o.sizzlewick_settings),
            package=os.path.abspath(o.sizzlewick_package),
            update_key=os.path.abspath(o.sizzlewick_update_key) if o.sizzlewick_update_key else "",
            root=ROOT,
            minutes=o.sizzlewick_minutes,
            fps=self.fps,
            think=o.sizzlewick_think,
            seed=n + 1,
            boot_timeout=o.sizzlewick_boot_timeout,
        )
        if not self.game.begin():
            self._failed("start", self.game.failure)
            raise StopUser()

    def _report(self):
        fire = self.environment.events.request.fire
        for method, endpoint, ms, size, error, status, code in self.game.take_requests():
            fire(request_type=method, name=endpoint, response_time=ms, response_length=size,
                 exception=RuntimeError(error) if error else None,
                 context={"status": status, "envelope_code": code})

    def _failed(self, what, why):
        # A client that fails shows in Locust's failures under its own name.
        self.environment.events.request.fire(request_type="CLIENT", name="client " + what, response_time=0,
                                             response_length=0, exception=RuntimeError(why), context={})

    @task
    def play(self):
        frame = 1.0 / (self.fps * self.speed)
        due = time.monotonic()
        while True:
            phase = self.game.step()
            self._report()
            if phase in ("done", "failed"):
                break
            due += frame
            gevent.sleep(max(0.0, due - time.monotonic()))
        if phase == "failed" or not self.game.end():
            self._failed("run", self.game.failure)
        self._report()
        self.game = None
        raise StopUser()

    def on_stop(self):
        # Stopped in the middle of a run: the answers on their way still count.
        game = getattr(self, "game", None)
        if game is None:
            return
        waited = time.monotonic() + 5
        while sc.active() > 0 and time.monotonic() < waited:
            sc.poll(0.05)
        self._report()
        self.game = None
