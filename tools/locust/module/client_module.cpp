// sizzlewick_client: the player's client as a Python module, for Locust (tools/locust/locustfile.py).
//
//   import sizzlewick_client as sc
//   loop = sc.Loop(connections=8)
//   p = loop.add(device="worker1-7", data_dir="/tmp/d/7", settings="dev.toml",
//                package="out/package", update_key="out/package.pub")
//   while ...:
//       gevent.socket.wait_read(loop.wake_fd)
//       for event in loop.take():
//           # ("request", player, method, endpoint, ms, bytes, error or None, status, code)
//           # ("failed", player, "start" or "run", why)
//           # ("stopped", player)
//   loop.stop(p, 2.0)          # no more frames; the answers on their way for 2 s at most
//   loop.close()
//
// Every player is a device playing full sessions of the game one after another on a native
// thread of its own (see player_loop.h); Python's interpreter lock is never held while the
// clients run or wait for the network.
#include <dlfcn.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <lua.hpp>
#include <memory>
#include <string>

#include "tools/locust/module/player_loop.h"

namespace py = pybind11;
using sizzle::locust::LoopEvent;
using sizzle::locust::PlayerLoop;
using sizzle::locust::PlayerOptions;

namespace {

class Loop {
public:
    explicit Loop(int connections) : loop_(std::make_unique<PlayerLoop>(connections)) {}

    int64_t add(const std::string& device, const std::string& dataDir, const std::string& settings,
                const std::string& package, const std::string& updateKey, const std::string& root,
                double minutes, int fps, int burst, double speed, double think, uint64_t seed,
                double bootTimeout, bool verbose) {
        PlayerOptions o;
        o.device = device;
        o.dataDir = dataDir;
        o.settings = settings;
        o.package = package;
        o.updateKey = updateKey;
        o.root = root;
        o.minutes = minutes;
        o.fps = fps;
        o.burst = burst;
        o.speed = speed;
        o.think = think;
        o.seed = seed;
        o.bootTimeout = bootTimeout;
        o.verbose = verbose;
        return Live().Add(std::move(o));
    }

    void stop(int64_t player, double drainSeconds) { Live().Stop(player, drainSeconds); }

    py::list take() {
        py::list out;
        for (LoopEvent& e : Live().Take()) {
            switch (e.kind) {
                case LoopEvent::Kind::Request:
                    out.append(py::make_tuple("request", e.player, e.method, e.endpoint, e.ms, e.bytes,
                                              e.error.empty() ? py::object(py::none()) : py::str(e.error),
                                              e.status, e.code));
                    break;
                case LoopEvent::Kind::Failed:
                    out.append(py::make_tuple("failed", e.player, e.what, e.why));
                    break;
                case LoopEvent::Kind::Stopped:
                    out.append(py::make_tuple("stopped", e.player));
                    break;
            }
        }
        return out;
    }

    int wakeFd() { return Live().wakeFd(); }

    py::dict figures() {
        const sizzle::locust::LoopFigures f = Live().figures();
        py::dict d;
        d["players"] = f.players;
        d["frames"] = f.frames;
        d["late_frames"] = f.lateFrames;
        d["max_behind_ms"] = f.maxBehindMs;
        d["cpu_seconds"] = f.cpuSeconds;
        d["sessions_ended"] = f.sessionsEnded;
        return d;
    }

    void close() { loop_.reset(); }

private:
    PlayerLoop& Live() {
        if (!loop_) throw std::runtime_error("the loop is closed");
        return *loop_;
    }
    std::unique_ptr<PlayerLoop> loop_;
};

}  // namespace

PYBIND11_MODULE(sizzlewick_client, m) {
    // Python loads extension modules with their libraries' symbols private to them, but the
    // Lua C modules the script host opens (cjson, lpeg, socket) look for LuaJIT's functions among
    // the process's global symbols: make the LuaJIT library this module uses global.
    Dl_info lua{};
    if (dladdr(reinterpret_cast<void*>(&lua_pushnil), &lua) && lua.dli_fname)
        dlopen(lua.dli_fname, RTLD_NOW | RTLD_GLOBAL | RTLD_NOLOAD);
    m.doc() = "Sizzlewick's player clients, played on a native thread (for Locust)";
    py::class_<Loop>(m, "Loop")
        .def(py::init<int>(), py::arg("connections") = 8,
             "Starts the thread that plays the players; at most `connections` connections to one server.")
        .def("add", &Loop::add, py::arg("device"), py::arg("data_dir"), py::arg("settings"),
             py::arg("package"), py::arg("update_key") = "", py::arg("root") = "", py::arg("minutes") = 10.0,
             py::arg("fps") = 10, py::arg("burst") = 4, py::arg("speed") = 1.0, py::arg("think") = 0.5,
             py::arg("seed") = 1, py::arg("boot_timeout") = 120.0, py::arg("verbose") = false,
             "A new player playing session after session on its device until stopped; its id.")
        .def("stop", &Loop::stop, py::arg("player"), py::arg("drain_seconds") = 2.0,
             "No further frames for the player; its answers on their way still end for up to "
             "`drain_seconds`, then a ('stopped', player) event.")
        .def("take", &Loop::take, "The events since the last call.")
        .def_property_readonly("wake_fd", &Loop::wakeFd,
                               "A descriptor that is readable while events wait (take() empties it).")
        .def("figures", &Loop::figures,
             "Over the loop's life: players now, frames, late frames (more than a step behind), "
             "the most a frame was behind (ms), the CPU seconds of the loop's thread, sessions ended.")
        .def("close", &Loop::close, py::call_guard<py::gil_scoped_release>(),
             "Ends every player (transfers in flight aborted) and the thread.");
}
