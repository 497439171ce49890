// sizzlewick_client: the player's client as a Python module, for Locust (tools/locust/locustfile.py).
//
//   import sizzlewick_client as sc
//   c = sc.Client(device="worker1-7", data_dir="/tmp/d/7", settings="dev.toml",
//                 package="out/package", update_key="out/package.pub")
//   c.begin()
//   while c.step() in ("booting", "playing", "settling"):
//       sc.poll(0)
//       for r in c.take_requests(): report(r)   # (method, endpoint, ms, bytes, error, status, code)
//                                               # error: None, or why it failed ("envelope code 1201")
//       sleep(1 / 10)
//   c.end()
//
// A client is a full play session (boot, hot update, scripts, login, autoplay) stepped one frame
// per step(). The clients of a process send their requests through one curl multi handle, which
// poll() drives without blocking the caller for longer than it asks. Nothing here blocks on the
// network, so many clients share one thread (Locust's users are greenlets of one thread).
#include <dlfcn.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <deque>
#include <lua.hpp>
#include <memory>
#include <string>
#include <tuple>

#include "apps/sizzlewick/game_scene.h"
#include "apps/sizzlewick/session.h"
#include "engine/hash.h"
#include "engine/web.h"
#include "platform/phone_profile.h"

namespace py = pybind11;
using sizzle::player::Session;

namespace {

// The process's transfers (all clients of a Locust worker run on its one thread).
std::shared_ptr<engine::WebMulti>& Multi() {
    static auto* multi = new std::shared_ptr<engine::WebMulti>(std::make_shared<engine::WebMulti>(8));
    return *multi;
}

const char* PhaseName(Session::Phase p) {
    switch (p) {
        case Session::Phase::Starting:
            return "starting";
        case Session::Phase::Booting:
            return "booting";
        case Session::Phase::Playing:
            return "playing";
        case Session::Phase::Settling:
            return "settling";
        case Session::Phase::Done:
            return "done";
        case Session::Phase::Failed:
            return "failed";
    }
    return "failed";
}

// One finished request, as Locust's request event wants it.
using Finished =
    std::tuple<std::string, std::string, double, size_t, std::optional<std::string>, long, std::string>;

class Client {
public:
    Client(const std::string& device, const std::string& dataDir, const std::string& settings,
           const std::string& package, const std::string& updateKey, const std::string& root, double minutes,
           int fps, double think, uint64_t seed, double bootTimeout, bool verbose) {
        sizzle::player::RegisterGameComponents();
        sizzle::player::PlayOptions p;
        p.root = root;
        p.settingsFile = settings;
        p.dataDir = dataDir;
        p.embeddedServer = false;
        p.embeddedServerGiven = true;
        p.packageDir = package;
        p.updatePublicKeyFile = updateKey;
        p.minutes = minutes;
        p.fps = fps;
        p.seed = seed;
        p.bootTimeout = bootTimeout;
        p.progress = 0;
        p.quiet = true;
        p.verbose = verbose;
        p.autoplay.actEvery = think;
        sizzle::player::SessionHooks h;
        h.stepped = true;
        h.multi = Multi();
        h.keepFrameTimes = false;
        // Every identifier a device is told by, from the device name.
        const std::string id = engine::Md5Hex(device);
        h.profile = [id](platform::Profile& pr) {
            pr.device_unique_id = id;
            pr.android_id = id.substr(0, 16);
            pr.uuid = id.substr(0, 8) + "-" + id.substr(8, 4) + "-" + id.substr(12, 4) + "-" +
                      id.substr(16, 4) + "-" + id.substr(20, 12);
            pr.gaid = pr.advertising_id = pr.oaid = pr.uuid;
            pr.appsflyer_id = "1767225600000-" + id.substr(0, 19);
        };
        h.onRequest = [this](const sizzle::player::RequestOutcome& r,
                             const sizzle::player::RequestKeys& keys) {
            // A failure for Locust: no answer, a status of 400 or more, or a game answer whose
            // envelope code is not 0 (a refusal is no success, whatever its status).
            std::optional<std::string> error;
            if (!r.answered || r.status >= 400)
                error = r.error.empty() ? keys.status : r.error;
            else if (!keys.code.empty() && keys.code != "0")
                error =
                    keys.code == "no envelope" ? std::string("no envelope") : "envelope code " + keys.code;
            finished_.emplace_back(r.method, keys.endpoint, r.elapsedMs, r.text.size(), error, r.status,
                                   keys.code);
        };
        session_ = std::make_unique<Session>(p, std::move(h));
    }

    bool begin() { return session_->Begin(); }
    std::string step() { return PhaseName(session_->Advance()); }
    std::string phase() const { return PhaseName(session_->phase()); }
    bool end() { return session_->End(); }
    std::vector<Finished> take_requests() {
        std::vector<Finished> out(std::make_move_iterator(finished_.begin()),
                                  std::make_move_iterator(finished_.end()));
        finished_.clear();
        return out;
    }
    std::string failure() const { return session_->failure(); }
    std::string user_id() const { return session_->userId(); }
    int lost_connections() const { return session_->stats().lostConnections; }
    int served() const { return session_->stats().customersServed; }

private:
    std::unique_ptr<Session> session_;
    std::deque<Finished> finished_;
};

}  // namespace

PYBIND11_MODULE(sizzlewick_client, m) {
    // Python loads extension modules with their libraries' symbols private to them, but the
    // Lua C modules the script host opens (cjson, lpeg, socket) look for LuaJIT's functions among
    // the process's global symbols: make the LuaJIT library this module uses global.
    Dl_info lua{};
    if (dladdr(reinterpret_cast<void*>(&lua_pushnil), &lua) && lua.dli_fname)
        dlopen(lua.dli_fname, RTLD_NOW | RTLD_GLOBAL | RTLD_NOLOAD);
    m.doc() = "Sizzlewick's player client, stepped one frame at a time (for Locust)";
    m.def(
        "poll", [](double seconds) { Multi()->Poll(seconds); }, py::arg("seconds") = 0.0,
        "Advances the transfers of every client; waits up to `seconds` for network activity.");
    m.def(
        "active", [] { return Multi()->active(); }, "Transfers in flight across the clients.");
    py::class_<Client>(m, "Client")
        .def(py::init<const std::string&, const std::string&, const std::string&, const std::string&,
                      const std::string&, const std::string&, double, int, double, uint64_t, double, bool>(),
             py::arg("device"), py::arg("data_dir"), py::arg("settings"), py::arg("package"),
             py::arg("update_key") = "", py::arg("root") = "", py::arg("minutes") = 10.0, py::arg("fps") = 10,
             py::arg("think") = 0.5, py::arg("seed") = 1, py::arg("boot_timeout") = 120.0,
             py::arg("verbose") = false)
        .def("begin", &Client::begin, "Prepares the device and the World; False when that fails.")
        .def("step", &Client::step,
             "Runs one frame; the phase after it: booting, playing, settling, done or failed.")
        .def_property_readonly("phase", &Client::phase)
        .def("end", &Client::end, "Writes the session's report once done; False when it fails.")
        .def("take_requests", &Client::take_requests,
             "Requests finished since the last call: (method, endpoint, ms, response bytes, error or None, "
             "status, envelope code).")
        .def_property_readonly("failure", &Client::failure)
        .def_property_readonly("user_id", &Client::user_id)
        .def_property_readonly("lost_connections", &Client::lost_connections)
        .def_property_readonly("served", &Client::served);
}
