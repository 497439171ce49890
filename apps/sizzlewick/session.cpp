#include "apps/sizzlewick/session.h"

#include <toml++/toml.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <lua.hpp>
#include <thread>

#include "apps/pack/pack.h"
#include "apps/sizzlewick/autoplay.h"
#include "apps/sizzlewick/embedded_server.h"
#include "apps/sizzlewick/game_scene.h"
#include "apps/sizzlewick/paths.h"
#include "apps/sizzlewick/progress.h"
#include "apps/sizzlewick/render.h"
#include "apps/sizzlewick/report.h"
#include "base/constants_tool.h"
#include "base/json_tool.h"
#include "base/settings.h"
#include "engine/files.h"
#include "engine/hash.h"
#include "engine/ui.h"
#include "engine/web.h"
#include "engine/world.h"
#include "net/http_api_manager.h"
#include "platform/simulated_phone.h"
#include "platform/url_opener.h"
#include "scripting/app_facade.h"
#include "scripting/game_manager.h"
#include "scripting/lua_state.h"
#include "scripting/thread_manager.h"
#include "sdk/ad_manager.h"
#include "simulation/map_manager.h"
#include "simulation/sync_manager.h"
#include "simulation/table_controller.h"
#include "simulation/table_manager.h"
#include "storage/game_data.h"
#include "ui/load_panel.h"

namespace sizzle::player {

namespace fs = std::filesystem;

namespace {

// 2026-01-05 09:00 at UTC+8: the embedded server's runs all start on this morning.
constexpr double kFixedStart = 1767574800;
// Game seconds the end of a run waits for the last answers.
constexpr double kSettleSeconds = 10;
// Device seconds the referral tour at the end may add to the settling.
constexpr double kTourSeconds = 30;
// Device seconds the player waits on a version check the loading screen reports as failed (the
// game asks again every 5 s) before the run ends with that line.
constexpr double kUpdateFailedPatience = 20;
// Real seconds one frame's transfers may take before frames go on without them.
constexpr double kPumpLimit = 30;
// The file that marks a device folder as the player's.
constexpr const char* kDeviceMarker = ".sizzlewick-device";

// The game server address a settings file names ("" when none), as ConstantsTool chooses it.
bool SettingsServer(const std::string& file, std::string* url, std::string* error) {
    // A file without these keys is still a success: IsTest reads as false and the address as
    // empty, which Prepare takes as the sign to use the embedded server.
    try {
        toml::table t = toml::parse_file(file);
        const bool test = t["IsTest"].value_or(false);
        *url = t[test ? "server_url_debug" : "server_url_release"].value_or(std::string());
        return true;
    } catch (const toml::parse_error& e) {
        *error = file + ": " + std::string(e.description());
        return false;
    }
}

// A folder that holds nothing but temporary files of the marker is what a first run killed while
// writing the marker through a temporary file left: those go, and the folder counts as empty.
void RemoveMarkerLeftovers(const std::string& dir) {
    const std::string prefix = std::string(kDeviceMarker) + ".tmp-";
    std::error_code ec;
    std::vector<fs::path> leftovers;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        // The first entry with another name ends the function before anything is deleted, so a
        // folder with other content keeps even its marker leftovers.
        if (it->path().filename().string().rfind(prefix, 0) != 0) return;
        leftovers.push_back(it->path());
    }
    // Deleting waits until the listing is over, so the folder does not change under the iterator.
    for (const fs::path& p : leftovers) fs::remove(p, ec);
}

// The text of the message a return from the background finds in the embedded server's list: a
// withdrawal that failed and was paid back, the kind of message the client marks as read.
constexpr const char* kRefundMessage = "提现失败, 金额已退回";

// How often the scripts asked for each half-screen placement (Game.halfAdsAsked).
std::map<int, int> HalfAdvertsAsked(engine::World& w) {
    std::map<int, int> out;
    LuaState* lua = w.Find<LuaState>();
    lua_State* L = lua ? lua->L() : nullptr;
    if (!L) return out;
    const int top = lua_gettop(L);
    lua_getglobal(L, "Game");
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, "halfAdsAsked");
        if (lua_istable(L, -1)) {
            lua_pushnil(L);
            while (lua_next(L, -2) != 0) {
                if (lua_type(L, -2) == LUA_TNUMBER && lua_type(L, -1) == LUA_TNUMBER)
                    out[static_cast<int>(lua_tonumber(L, -2))] = static_cast<int>(lua_tonumber(L, -1));
                lua_pop(L, 1);
            }
        }
    }
    lua_settop(L, top);
    return out;
}

int Owned(const std::vector<int>& levels) {
    return static_cast<int>(std::count_if(levels.begin(), levels.end(), [](int l) { return l > 0; }));
}

// Drops line ends and spaces at the end, so that messages taken from elsewhere stay on one line;
// leading spaces stay.
std::string Trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    return s;
}

}  // namespace

Session::Session(PlayOptions options, SessionHooks hooks)
    : o_(std::move(options)), hooks_(std::move(hooks)) {}

// sharedServer_ reads server_ after the move, so server_ must stay declared before it in the
// class. A null pointer counts as no shared server. Setting embeddedServerGiven keeps Prepare from
// choosing by the settings file instead.
Session::Session(PlayOptions options, std::shared_ptr<EmbeddedServer> server)
    : o_(std::move(options)), server_(std::move(server)), sharedServer_(server_ != nullptr) {
    if (sharedServer_) o_.embeddedServer = o_.embeddedServerGiven = true;
}

Session::~Session() {
    // The World's routines and requests end before the server that answers them.
    world_.reset();
    // A shared server may be serving other sessions, so the session stops just the one it started
    // itself.
    if (server_ && !sharedServer_) server_->Stop();
}

// The first line is kept, since later failures often follow from the first. It returns false so
// that a caller can write "return Fail(...)".
bool Session::Fail(std::string line) {
    if (failure_.empty()) failure_ = Trimmed(std::move(line));
    return false;
}

// The server from the hooks goes before the session's own. Null means that the game runs against
// an outside server, and callers use it as that test.
devserver::Server* Session::server() const {
    if (hooks_.server) return hooks_.server;
    return server_ ? &server_->server() : nullptr;
}

// Blocks until the restaurant is open or the boot has failed. No play step is run, so neither the
// length of play nor the pictures of PlayStep apply to the frames the caller then runs with Step.
bool Session::Open() {
    if (!Begin()) return false;
    // The step functions and Frame open no Scope of their own; Open, Step and Advance do it for
    // them.
    engine::World::Scope scope(*world_);
    for (;;) {
        const StepResult r = BootStep();
        if (r == StepResult::Failed) {
            phase_ = Phase::Failed;
            return false;
        }
        if (r == StepResult::Finished) {
            BootDone();
            BeginPlay();
            phase_ = Phase::Playing;
            return true;
        }
    }
}

void Session::Step(double notAfter) {
    engine::World::Scope scope(*world_);
    skipLimit_ = notAfter;
    Frame();
    skipLimit_ = std::numeric_limits<double>::infinity();
}

void Session::SetAutoplay(const AutoplayOptions& options) {
    // Finish adds taps_ to the taps of the current player, so the old player's counts must be
    // moved over before it is replaced: 5 taps before and 3 after then report as 8.
    if (autoplay_)
        for (auto& [kind, n] : autoplay_->taps()) taps_[kind] += n;
    autoplay_ = std::make_unique<Autoplay>(options);
}

int Session::Run() {
    if (!Begin()) {
        // Advance closes the progress display for later failures, but here it has not run yet.
        if (progress_) progress_->Done();
        return 1;
    }
    while (phase_ != Phase::Done && phase_ != Phase::Failed) Advance();
    if (phase_ == Phase::Failed) return 1;
    return End() ? 0 : 1;
}

bool Session::Begin() {
    // Taken before anything else: both the reported wall time and the pace count from here, with
    // packing and boot included.
    wallStart_ = std::chrono::steady_clock::now();
    // A stepped session has no progress display, which is why progress_ is tested before each use.
    if (!hooks_.stepped) progress_ = std::make_unique<Progress>(o_.quiet ? 0 : o_.progress);
    // The order matters: Prepare settles the folders, the package, the server and the start time
    // that StartWorld hands to the World.
    if (!Prepare() || !StartWorld()) {
        phase_ = Phase::Failed;
        return false;
    }
    BeginBoot();
    phase_ = Phase::Booting;
    return true;
}

Session::Phase Session::Advance() {
    // Outside the three running phases a call changes nothing. The test stands before the Scope
    // because world_ is still null when Prepare has failed.
    if (phase_ != Phase::Booting && phase_ != Phase::Playing && phase_ != Phase::Settling) return phase_;
    engine::World::Scope scope(*world_);
    // A phase that ends moves on to the next without a frame of its own, so a frame is run
    // exactly where the loops of one owned run would run it.
    for (;;) {
        StepResult r = StepResult::Frame;
        switch (phase_) {
            case Phase::Booting:
                r = BootStep();
                if (r == StepResult::Finished) {
                    BootDone();
                    BeginPlay();
                    phase_ = Phase::Playing;
                }
                break;
            case Phase::Playing:
                r = PlayStep();
                if (r == StepResult::Finished) {
                    PlayDone();
                    if (progress_) progress_->Done();
                    BeginSettle();
                    phase_ = Phase::Settling;
                }
                break;
            case Phase::Settling:
                r = SettleStep();
                if (r == StepResult::Finished) phase_ = Phase::Done;
                break;
            default:
                return phase_;
        }
        if (r == StepResult::Failed) {
            if (progress_) progress_->Done();
            phase_ = Phase::Failed;
        }
        // Goes round again just after a finished phase. When the last play step finishes, for
        // example, the same call begins the settling and runs its first step; a frame or a failure
        // returns to the caller.
        if (r != StepResult::Finished || phase_ == Phase::Done) return phase_;
    }
}

// Finish can itself fail to write the picture or the report, so the failure line is read after it
// and not before.
bool Session::End() {
    if (phase_ != Phase::Done) return false;
    Finish();
    return failure_.empty();
}

// ------------------------------------------------------------------ preparing

bool Session::Prepare() {
    if (o_.root.empty()) o_.root = fs::is_directory("assets/scenes") ? "." : SourceRoot();
    o_.root = Absolute(o_.root);
    if (o_.settingsFile.empty()) o_.settingsFile = Settings::DefaultPath(o_.root);
    o_.settingsFile = Absolute(o_.settingsFile);
    o_.dataDir = Absolute(o_.dataDir);
    std::string named, error;
    if (!SettingsServer(o_.settingsFile, &named, &error)) return Fail("cannot read the settings: " + error);
    if (!o_.embeddedServerGiven) o_.embeddedServer = named.empty();
    if (o_.inProcess) o_.embeddedServer = true;
    if (!o_.serverFaults.empty() && !o_.embeddedServer)
        return Fail("--server-fault is for the embedded server; these settings name " + named);
    // A server on its own clock refuses signed requests whose timestamps stray outside its
    // window: unless told otherwise the device clock runs at its pace.
    if (!o_.embeddedServer && !sharedServer_) {
        if (!o_.speedGiven) o_.speed = 1;
        if ((o_.speed <= 0 || o_.speed > 1) && !hooks_.stepped && !o_.quiet)
            std::fprintf(
                stderr,
                "sizzlewick play: note: at --speed %s the device clock runs ahead of %s, whose timestamp "
                "window refuses signed requests once they are more than the window off its own clock "
                "(the devserver's default 300 s is reached after about five game minutes at max); play at "
                "--speed 1, or "
                "widen the window with sizzlewick-devserver --timestamp-window SECONDS (0 turns the "
                "check off)\n",
                o_.speed <= 0 ? "max" : std::to_string(o_.speed).c_str(), named.c_str());
    }
    if (!PreparePackage()) return false;

    // The device folder is the player's own: an empty or new folder becomes one (marked), a
    // folder holding anything else is left alone, since an embedded run empties parts of it.
    std::error_code ec;
    const fs::path marker = fs::path(o_.dataDir) / kDeviceMarker;
    if (!fs::exists(marker, ec)) RemoveMarkerLeftovers(o_.dataDir);
    if (fs::exists(o_.dataDir, ec) && !fs::is_empty(o_.dataDir, ec) && !fs::exists(marker, ec))
        return Fail("--data-dir " + o_.dataDir + " holds other files; give a new or empty folder (or one " +
                    "sizzlewick made)");
    fs::create_directories(o_.dataDir, ec);
    if (ec) return Fail("cannot make the data folder " + o_.dataDir + ": " + ec.message());
    // The marker is made in place, once: a run killed while making it leaves the marker (perhaps
    // empty), never a temporary file beside none, which would make every later run refuse the
    // folder as someone else's.
    if (!fs::exists(marker, ec)) std::ofstream(marker) << "A device folder of sizzlewick play.\n";
    if (!fs::exists(marker, ec) || ::access(o_.dataDir.c_str(), W_OK) != 0)
        return Fail("cannot write in the data folder " + o_.dataDir);
    if (o_.embeddedServer) {
        // A fresh server knows no account: the device starts fresh as well.
        fs::remove_all(fs::path(o_.dataDir) / "persistent", ec);
        fs::remove_all(fs::path(o_.dataDir) / "cache", ec);
    }

    if (sharedServer_) {
        startUnix_ = o_.startTime >= 0 ? o_.startTime : kFixedStart;
        server_->SetClock(static_cast<int64_t>(std::floor(startUnix_)));
    } else if (o_.embeddedServer && !hooks_.server) {
        server_ = std::make_shared<EmbeddedServer>();
        startUnix_ = o_.startTime >= 0 ? o_.startTime : kFixedStart;
        server_->SetClock(static_cast<int64_t>(std::floor(startUnix_)));
        if (!server_->Start((fs::path(o_.dataDir) / "devserver").string(), o_.packageDir, o_.settingsFile,
                            o_.verbose, o_.serverFaults, &error,
                            o_.inProcess ? Transport::InProcess : Transport::Loopback))
            return Fail(error);
    } else {
        startUnix_ =
            o_.startTime >= 0
                ? o_.startTime
                : std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    }
    return true;
}

namespace {

// What a package packed from `assets` is made of: every file's path, size and change time, the
// signing key's, and this program's (a rebuilt packer packs again). Empty when the folder cannot
// be read.
std::string PackageSources(const fs::path& assets, const fs::path& key) {
    std::vector<std::string> lines;
    std::error_code ec;
    auto line = [&](const fs::path& p, const std::string& name) {
        const auto size = fs::file_size(p, ec);
        if (ec) return false;
        const auto changed = fs::last_write_time(p, ec);
        if (ec) return false;
        lines.push_back(name + "|" + std::to_string(size) + "|" +
                        std::to_string(changed.time_since_epoch().count()));
        return true;
    };
    for (fs::recursive_directory_iterator it(assets, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec) && !line(it->path(), fs::relative(it->path(), assets, ec).string()))
            return "";
    if (ec || !line(key, "key") || !line(fs::read_symlink("/proc/self/exe", ec), "program")) return "";
    std::sort(lines.begin(), lines.end());
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    return engine::Md5Hex(all);
}

}  // namespace

bool Session::PreparePackage() {
    std::string error;
    if (!o_.packageDir.empty()) {
        o_.packageDir = Absolute(o_.packageDir);
        if (!fs::is_regular_file(fs::path(o_.packageDir) / "files.txt"))
            return Fail("--package " + o_.packageDir +
                        " is not a package (no files.txt); make one with sizzlewick-pack");
        if (!o_.updatePublicKeyFile.empty()) o_.updatePublicKeyFile = Absolute(o_.updatePublicKeyFile);
        return true;
    }
    // No package given: pack the assets, signed with this checkout's development key.
    pack::Options po;
    po.assetsDir = (fs::path(o_.root) / "assets").string();
    po.outDir = (fs::path(o_.dataDir).parent_path() / "package").string();
    po.signKeyFile = (fs::path(o_.root) / pack::kDefaultDevKey).string();
    po.makeDevKey = true;
    // The package of an earlier run is taken again while nothing it was made of changed (the
    // sources' fingerprint beside it); packing the art takes longer than a play.
    const std::string stampFile = po.outDir + ".sources";
    const std::optional<std::string> before = engine::ReadFile(stampFile);
    const bool reuse = before && !before->empty() && fs::is_regular_file(po.signKeyFile) &&
                       fs::is_regular_file(fs::path(po.outDir) / "files.txt") &&
                       *before == PackageSources(po.assetsDir, po.signKeyFile);
    if (!reuse) {
        std::error_code ec;
        fs::remove(stampFile, ec);
        pack::Report report;
        if (!pack::BuildPackage(po, report, &error)) return Fail("cannot pack the assets: " + error);
        const std::string sources = PackageSources(po.assetsDir, po.signKeyFile);
        if (!sources.empty()) engine::WriteFileAtomic(stampFile, sources);
    }
    o_.packageDir = po.outDir;
    if (o_.updatePublicKeyFile.empty()) o_.updatePublicKeyFile = po.signKeyFile + ".pub";
    o_.updatePublicKeyFile = Absolute(o_.updatePublicKeyFile);
    if (progress_) progress_->Note("packed " + po.assetsDir + " into " + o_.packageDir);
    return true;
}

bool Session::StartWorld() {
    worldStart_ = std::chrono::steady_clock::now();
    engine::WorldOptions wo;
    wo.seed = o_.seed;
    wo.virtualClock = true;
    wo.dataRoot = o_.dataDir;
    wo.packageDir = o_.packageDir;
    wo.platform = engine::Platform::Android;
    wo.startUnixTime = startUnix_;
    wo.echoLog = o_.verbose;
    world_ = std::make_unique<engine::World>(wo);
    engine::World& w = *world_;
    engine::World::Scope scope(w);
    // Also called from the hot-update worker's thread.
    w.log().AddListener([this](engine::LogLevel level, const std::string& line) {
        if (level != engine::LogLevel::Error) return;
        logErrors_.fetch_add(1);
        // A damaged store set aside loses the device's progress: worth a line without --verbose.
        if (line.find(".broken and started an empty") != std::string::npos ||
            line.find("kept in memory only") != std::string::npos) {
            std::lock_guard lock(noticeMu_);
            notices_.push_back(line);
        }
    });

    Settings& s = Settings::Current();
    std::string error;
    if (!s.LoadFile(o_.settingsFile, &error)) return Fail(error);
    if (devserver::Server* served = server()) {
        devserver::Server& d = *served;
        s.SetString("server_url_release", d.GameBaseUrl());
        s.SetString("server_url_debug", d.GameBaseUrl());
        s.SetString("general_base_url_android", d.GeneralBaseUrl());
        s.SetString("general_base_url_ios", d.GeneralBaseUrl());
        s.SetString("WebUrl", d.UpdateUrl());
    }
    if (!o_.updatePublicKeyFile.empty()) {
        s.SetString("update_public_key", "");
        s.SetString("update_public_key_file", o_.updatePublicKeyFile);
    }
    if (ConstantsTool::update_public_key().empty() && progress_)
        progress_->Note(
            "the hot update's list is taken unchecked: these settings give no update key (--update-key)");
    gameBase_ = ConstantsTool::ServerURL();
    // Read now: answers may be watched where no World is current (the Python client's transfers).
    generalBase_ = ConstantsTool::GeneralBaseUrl();
    stats_.SetBases(gameBase_);
    if (gameBase_.empty()) return Fail("the settings " + o_.settingsFile + " name no game server");

    platform::Profile profile;
    if (!platform::Profile::FromFile(o_.settingsFile, &profile, &error)) return Fail(error);
    profile.crash_handler = false;  // many sessions may share a process (tests)
    if (!o_.autoplay.watchAdverts) profile.rewarded.complete = false;
    if (hooks_.profile) hooks_.profile(profile);
    platform::InstallSimulatedPhone(w, profile);

    scene_ = std::make_unique<GameScene>(BuildGameScene(w, o_.root));
    if (!scene_->ok) return Fail("cannot build the game's scene: " + scene_->error);
    // Transfers are driven to their end between frames (Pump), never inside one.
    w.web().SetFramePolling(false);
    if (hooks_.multi) w.web().UseMulti(hooks_.multi);
    w.web().SetFinishObserver([this](const engine::WebRequest& r) {
        const RequestOutcome outcome = RequestOutcome::From(r);
        const RequestKeys keys = stats_.OnRequest(outcome);
        if (hooks_.onRequest && keys.counted) hooks_.onRequest(outcome, keys);
        if (watcher_) watcher_(r);
        WatchAnswer(r);
    });
    o_.autoplay.logTaps = o_.autoplay.logTaps || o_.verbose;
    autoplay_ = std::make_unique<Autoplay>(o_.autoplay);
    return true;
}

// ------------------------------------------------------------------ causes

void Session::WatchAnswer(const engine::WebRequest& r) {
    if (r.result() != engine::WebResult::Success) return;
    const bool game = !gameBase_.empty() && r.url.compare(0, gameBase_.size(), gameBase_) == 0;
    if (game) {
        // The answer is parsed once, here or by the game client, whichever reads it first.
        const JsonTool::Json* parsed = JsonTool::ParseAnswer(r);
        if (!parsed || !parsed->is_object()) return;
        const JsonTool::Json& j = *parsed;
        std::string endpoint = r.url.substr(gameBase_.size());
        endpoint = endpoint.substr(0, endpoint.find('?'));
        if (const auto code = j.find("code"); code != j.end() && *code == 1002) signatureRefused_ = endpoint;
        const auto data = j.find("data");
        // Code 0 with an object for data: an answer with game state.
        const bool granted =
            r.responseCode() == 200 && j.value("code", -1) == 0 && data != j.end() && data->is_object();
        if (!granted) return;
        // The shop: what the server sold, and the shop level every answer with game state carries.
        if (const auto info = data->find("game_info"); info != data->end() && info->is_object()) {
            if (const auto lv = info->find("level"); lv != info->end() && lv->is_number_integer()) {
                // Rises above the highest level seen, as the game plays its effect: an answer
                // the server made just before a purchase may arrive after the purchase's own.
                const int level = lv->get<int>();
                if (lastLevel_ >= 0 && level > lastLevel_) growth_.levelUps += level - lastLevel_;
                lastLevel_ = std::max(lastLevel_, level);
            }
        }
        if (const auto sold = data->find("upgrade_result");
            endpoint == "game/upgrade" && sold != data->end() && sold->is_object()) {
            const auto kind = sold->find("kind");
            if (kind != sold->end() && kind->is_string()) {
                ++growth_.purchases[kind->get<std::string>()];
                if (const auto cost = sold->find("cost"); cost != sold->end() && cost->is_number_integer())
                    growth_.chipsSpent += cost->get<int64_t>();
            }
        }
        return;
    }
    if (!generalBase_.empty() && r.url.compare(0, generalBase_.size(), generalBase_) == 0) {
        ++generalCalls_;
        if (r.responseCode() == 403) ++generalRefused_;
    }
}

// Starts with "; " so that it can be put straight after a failure line, and is empty when no
// signature was refused. notices() cuts those two characters off again, so the two must change
// together.
std::string Session::Cause() const {
    if (signatureRefused_.empty()) return "";
    return "; the game server refused the signature of " + signatureRefused_ +
           " (code 1002): the settings' AuthKey is not the server's";
}

std::vector<std::string> Session::notices() const {
    std::vector<std::string> out;
    {
        // Copied under the lock, because the log listener may add a line from the worker's thread
        // meanwhile.
        std::lock_guard lock(noticeMu_);
        out = notices_;
    }
    if (generalRefused_ > 0)
        out.push_back("the general back-end refused " + std::to_string(generalRefused_) + " of " +
                      std::to_string(generalCalls_) +
                      " calls with 403: general_base_app_key or general_base_secret_key is not the server's");
    // Left out once there is a failure line, since several of those already end with the same
    // cause.
    if (!signatureRefused_.empty() && failure_.empty()) out.push_back(Cause().substr(2));
    return out;
}

// ------------------------------------------------------------------ frames

void Session::Pump() {
    engine::WebClient& web = world_->web();
    // The limit is real time, because the World's clock stands still between frames; an answer
    // therefore costs the game no time. Transfers still running after 30 s stay active and are
    // driven again after the next frame.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(kPumpLimit);
    while (web.active() > 0 && std::chrono::steady_clock::now() < limit) web.Poll(0.05);
}

// Holds the run back to the asked speed and never hurries it: at speed 2, game second 10 is due
// after 5 real seconds, so with 4.2 spent it sleeps 0.8. A run that is behind does not sleep until
// it has caught up, and that includes the time spent preparing. A speed of 0 or less means no
// limit.
void Session::Pace() {
    if (o_.speed <= 0) return;
    const double due = world_->time().unscaledTime / o_.speed;
    const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart_).count();
    if (due > spent) std::this_thread::sleep_for(std::chrono::duration<double>(due - spent));
}

// Opens its own Scope and accepts a missing World, so it can be asked at any time, from outside a
// frame as well.
bool Session::Playing() const {
    if (!world_) return false;
    engine::World::Scope scope(*world_);
    GameMapManager* map = GameMapManager::Instance();
    return map && map->mainStatus == GameMapStatus::Play;
}

void Session::Frame() {
    engine::World& w = *world_;
    platform::SimulatedPhone* phone = platform::FindSimulatedPhone(w);
    if (server_ || hooks_.server) {
        // An in-process server answers each World on its own clock; one over loopback follows
        // the clock of the session that owns it.
        const auto now = static_cast<int64_t>(std::floor(w.WallClock()));
        if (server_) server_->SetClock(now);
        SetClientClock(w, now);
    }
    const bool watching = phone && phone->rewardedPlaying();
    if (!inBackground_ && (!observer_ || !Playing() || observer_->AutoplayActs(w)))
        autoplay_->Act(w, watching);

    const float dt = 1.0f / static_cast<float>(o_.fps);
    const int64_t over = watching ? FramesToSkip(dt) : 0;
    if (hooks_.keepFrameTimes) {
        const auto t0 = std::chrono::steady_clock::now();
        if (over > 1)
            w.StepFrames(over, dt);
        else
            w.Step(dt);
        lastStepSeconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        stats_.OnFrame(lastStepSeconds_ * 1000.0);
    } else if (over > 1) {
        w.StepFrames(over, dt);
    } else {
        w.Step(dt);
    }
    ++frames_;

    const AdManager::State& ad = AdManager::state();
    stats_.ObserveAdverts(phone && phone->rewardedPlaying(), static_cast<int>(ad.adType), ad.isComplete,
                          engine::Time::timeScale() != 0);
    // The hot-update worker downloads on real time: give it a moment while the boot waits on it.
    if (GameManager* gm = AppFacade::Instance()
                              ? AppFacade::Instance()->GetManager<GameManager>(ManagerName::Game)
                              : nullptr;
        gm && gm->phase() == GameManager::Phase::Updating && !hooks_.stepped) {
        ThreadManager* worker = AppFacade::Instance()->GetManager<ThreadManager>(ManagerName::Thread);
        if (worker && worker->Busy()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!hooks_.stepped) Pump();

    if (GameMapManager* map = GameMapManager::Instance(); map && map->mainStatus == GameMapStatus::Play)
        stats_.ObserveMap(*map);
    const std::string prompt = Autoplay::OpenPrompt();
    if (!prompt.empty()) lastPrompt_ = prompt;
    if (Autoplay::IsLostConnectionPrompt(prompt)) {
        if (!promptCounted_) ++stats_.lostConnections;
        if (!promptCounted_ && justReturned_) ++backgroundReconnects_;
        promptCounted_ = true;
    } else {
        promptCounted_ = false;
    }
    justReturned_ = false;
    if (observer_) {
        if (!observerStopped_ && !observer_->AfterFrame(w)) observerStopped_ = true;
        return;
    }
    if (!hooks_.stepped) Pace();
}

int64_t Session::FramesToSkip(float dt) const {
    engine::World& w = *world_;
    // Only while the player watches a video with the game clock stopped (the player does nothing
    // then), on a loop that owns its clock and its network.
    if (o_.everyFrame || observer_ || hooks_.stepped || inBackground_ || w.time().timeScale != 0) return 0;
    const double now = w.time().unscaledTime;
    double due = std::min(w.NextDueTime(), skipLimit_);
    if (phase_ == Phase::Settling)
        for (double deadline : {settleUntil_, settleUntil_ + kTourSeconds, drainUntil_})
            if (deadline > now) due = std::min(due, deadline);
    if (!std::isfinite(due)) return 0;
    // The frames keep their grid: the frame in which `due` is reached (the first ending at or
    // after it) stays an ordinary one, with the player's look before it, and the longer frame
    // covers the whole frames before it. Whole frames of the same length add up exactly on the
    // clock, so what happens then happens at the same clock readings as frame by frame.
    const double frames = std::ceil((due - now) / static_cast<double>(dt) - 1e-9) - 1;  // a hair early
    return frames >= 2 ? static_cast<int64_t>(frames) : 0;
}

double Session::PlayedSeconds() const {
    // playStartedAt_ is negative until BootDone, so the result is 0 before play begins. It is game
    // time, which stops while a video plays.
    return world_ && playStartedAt_ >= 0 ? world_->time().time - playStartedAt_ : 0;
}

// ------------------------------------------------------------------ boot and login

void Session::BeginBoot() {
    if (progress_)
        progress_->Note(!server() ? "booting against " + gameBase_
                        : server_ && server_->transport() == Transport::InProcess
                            ? "booting against the embedded devserver (in process)"
                            : "booting against the embedded devserver");
    // A deadline in real time: at full speed the game's clock could pass the same number of
    // seconds long before a server has had time to answer.
    bootDeadline_ =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(o_.bootTimeout));
    loginTaps_ = 0;
    loggingInNoted_ = false;
}

// Looks for an end of the boot first and runs a frame last, so each check sees the state the
// previous frame left. The open restaurant is tested before the failures and wins over them.
Session::StepResult Session::BootStep() {
    engine::World& w = *world_;
    if (Playing()) return StepResult::Finished;
    auto fail = [this](std::string line) {
        Fail(std::move(line));
        return StepResult::Failed;
    };
    // Null until the game has made its managers; the checks below allow for that.
    GameManager* gm =
        AppFacade::Instance() ? AppFacade::Instance()->GetManager<GameManager>(ManagerName::Game) : nullptr;
    if (gm && gm->phase() == GameManager::Phase::Failed)
        return fail("boot failed: " + gm->failure() +
                    (gm->failureReason().empty() ? "" : " (" + gm->failureReason() + ")") +
                    (stats_.LastFailure().empty() ? "" : " (" + stats_.LastFailure() + ")") + Cause());
    // The version check refused or unreadable: the game shows why and asks again; a player
    // waits a little, then gives up with that line.
    if (LoadPanel* panel = LoadPanel::instance();
        panel && panel->txt_log && panel->txt_log->text.rfind("更新失败!>", 0) == 0) {
        // A negative value means that the message is not on screen. If it first shows at second
        // 12, the boot fails after second 32; if it goes away in between, the count starts over.
        if (updateFailedSince_ < 0) updateFailedSince_ = w.time().unscaledTime;
        if (w.time().unscaledTime - updateFailedSince_ > kUpdateFailedPatience)
            return fail("boot failed: " + panel->txt_log->text + Cause());
    } else {
        updateFailedSince_ = -1;
    }
    // Waits for the Ready phase and is done once per session. A negative result is an error and
    // ends the boot.
    if (gm && gm->phase() == GameManager::Phase::Ready && !artLoaded_ && o_.loadArt) {
        std::string error;
        if (LoadPackedArt(w, &error) < 0) return fail("cannot read the packed art: " + error);
        artLoaded_ = true;
    }
    const std::string prompt = Autoplay::OpenPrompt();
    // Other questions (an optional update) are the player's to answer; the lost-connection
    // prompt the player retries (Autoplay) as in play, up to --retries in a row.
    if (Autoplay::IsLostConnectionPrompt(prompt) && autoplay_->gaveUp()) {
        const std::string why = stats_.LastFailure();
        // The same lost connection is called a boot or a login failure, depending on whether the
        // game was initialised yet.
        const bool beforeLogin = !GameManager::Initialized();
        // Goes by the word "connect" in the last failure. Just then, and just against an outside
        // server, does the line ask whether the server is running.
        const bool unreachable = why.find("connect") != std::string::npos;
        return fail(
            std::string(beforeLogin ? "boot failed" : "login failed") + " against " + gameBase_ + ": " +
            prompt + " after " + std::to_string(o_.autoplay.maxRetries) + " retries" +
            (why.empty() ? "" : " (" + why + ")") + Cause() +
            (unreachable && !server() ? "; is the server running? --embedded-server starts one here" : ""));
    }
    if (w.quitRequested())
        return fail("the game quit during the boot" + (lastPrompt_.empty() ? "" : ": " + lastPrompt_));
    if (observerStopped_) return fail("the window was closed before the restaurant opened");
    const int taps = autoplay_->taps().count("login") ? autoplay_->taps().at("login") : 0;
    if (taps > loginTaps_) {
        loginTaps_ = taps;
        if (!loggingInNoted_ && progress_) progress_->Note("logging in");
        loggingInNoted_ = true;
    }
    // The first login plus the retries: with 3 retries allowed, four taps pass and the fifth ends
    // the boot.
    if (loginTaps_ > o_.autoplay.maxRetries + 1) {
        LoadPanel* panel = LoadPanel::instance();
        const std::string status = panel && panel->txt_log ? panel->txt_log->text : std::string();
        return fail("login failed against " + gameBase_ + ": " + status +
                    (stats_.LastFailure().empty() ? "" : " (" + stats_.LastFailure() + ")"));
    }
    if (std::chrono::steady_clock::now() > bootDeadline_) {
        // Tells how far the boot came: without a GameManager the version check is still open, with
        // one the boot is running, and once the game is initialised it is the login that hangs.
        // For the login, the texts on screen are added as clues.
        std::string where = gm ? "the boot is still running" : "the version check has not been answered";
        if (GameManager::Initialized()) {
            LoadPanel* panel = LoadPanel::instance();
            const std::string status = panel && panel->txt_log ? panel->txt_log->text : std::string();
            const engine::GameObject* tip = engine::GameObject::Find("EffectPanel/Tips/Text");
            const engine::Text* tipText = tip ? tip->GetComponent<engine::Text>() : nullptr;
            std::string seen;
            if (!status.empty()) seen = "the loading screen says \"" + status + "\"";
            if (tipText && !tipText->text.empty())
                seen += (seen.empty() ? "" : ", ") + std::string("the last tip \"") + tipText->text + "\"";
            where = "the login has not started the restaurant" + (seen.empty() ? "" : " (" + seen + ")");
        }
        return fail("no restaurant after " + std::to_string(static_cast<int>(o_.bootTimeout)) +
                    " s: " + where + (stats_.LastFailure().empty() ? "" : " (" + stats_.LastFailure() + ")") +
                    Cause());
    }
    Frame();
    // Negative until set, so the time is taken once, after the first frame that leaves the game
    // initialised.
    if (bootTimes_.onInitOk < 0 && GameManager::Initialized())
        bootTimes_.onInitOk =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - worldStart_).count();
    return StepResult::Frame;
}

void Session::BootDone() {
    engine::World& w = *world_;
    bootTimes_.playing =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - worldStart_).count();
    // Many clients in one process: what the boot's scripts left behind goes now, before each
    // client's script heap grows on it (every Lua state keeps its own free memory).
    if (hooks_.stepped)
        if (LuaState* lua = w.Find<LuaState>()) lua->GC();
    everPlayed_ = true;
    bootSeconds_ = w.time().unscaledTime;
    playStartedAt_ = w.time().time;
    playStartedUnscaled_ = w.time().unscaledTime;
    GameMapManager* map = GameMapManager::Instance();
    userId_ = map && map->mgr_syncData ? map->mgr_syncData->UserID() : "";
    startBalances_ = ServerBalances();
    ObserveGrowth(true);
    if (progress_) {
        // What the game shows right after the login: the balances the login's answer brought.
        const Balances shown = ShownBalances();
        char balances[128];
        std::snprintf(balances, sizeof balances, "chips %lld, money %.*f, gold %lld",
                      static_cast<long long>(shown.chips), shown.money == std::floor(shown.money) ? 0 : 2,
                      shown.money, static_cast<long long>(shown.gold));
        progress_->Note("the restaurant is open (user " + userId_ + "; the game shows " + balances + ")");
    }
}

// ------------------------------------------------------------------ play

std::string Session::StatusLine() const {
    // Game time as minutes and seconds: 125.7 s shows as "2:05".
    const double played = world_->time().time - playStartedAt_;
    char buf[160];
    std::snprintf(buf, sizeof buf, "%d:%02d  %d served, %d piles, %d adverts paid",
                  static_cast<int>(played) / 60, static_cast<int>(played) % 60, stats_.customersServed,
                  stats_.pilesCollected, stats_.rewardRequestsPaid);
    return buf;
}

void Session::BeginPlay() {
    // Zero makes the first picture due at the start of play. The default lostAt_ means that the
    // restaurant is not closed.
    nextPicture_ = 0;
    lostAt_ = {};
}

Session::StepResult Session::PlayStep() {
    engine::World& w = *world_;
    const double length = o_.minutes * 60.0;
    if (w.time().time - playStartedAt_ >= length || observerStopped_) return StepResult::Finished;
    auto fail = [this](std::string line) {
        Fail(std::move(line));
        return StepResult::Failed;
    };
    const double played = w.time().time - playStartedAt_;
    if (!o_.framesDir.empty() && o_.frameEvery > 0 && played >= nextPicture_ && Playing()) {
        char name[64];
        std::snprintf(name, sizeof name, "frame_%04d.png", ++pictures_);
        if (!WriteSnapshot((fs::path(o_.framesDir) / name).string())) return StepResult::Failed;
        nextPicture_ += o_.frameEvery;
    }
    if (autoplay_->gaveUp())
        return fail("the connection was lost and " + std::to_string(o_.autoplay.maxRetries) +
                    " retries did not bring it back (" + stats_.LastFailure() + ")" + Cause());
    if (w.quitRequested()) return fail("the game quit" + (lastPrompt_.empty() ? "" : ": " + lastPrompt_));
    // A restaurant that stays closed (the re-login after a lost connection) ends the run.
    if (!Playing()) {
        if (lostAt_ == std::chrono::steady_clock::time_point{}) lostAt_ = std::chrono::steady_clock::now();
        if (std::chrono::steady_clock::now() - lostAt_ > std::chrono::duration<double>(o_.bootTimeout))
            return fail("the restaurant closed and did not open again within " +
                        std::to_string(static_cast<int>(o_.bootTimeout)) + " s (" + stats_.LastFailure() +
                        ")");
    } else {
        lostAt_ = {};
    }
    // The status line is only formatted for a progress display that shows it.
    if (progress_ && progress_->mode() != Progress::Mode::None)
        progress_->Update(played / length, StatusLine());
    if (o_.backgroundEveryMinutes > 0 && Playing()) {
        if (nextBackgroundAt_ < 0) nextBackgroundAt_ = o_.backgroundEveryMinutes * 60;
        if (played >= nextBackgroundAt_) {
            nextBackgroundAt_ += o_.backgroundEveryMinutes * 60;
            Background();
            return StepResult::Frame;
        }
    }
    Frame();
    return StepResult::Frame;
}

void Session::Background() {
    engine::World& w = *world_;
    platform::SimulatedPhone* phone = platform::FindSimulatedPhone(w);
    if (!phone) return;
    phone->GoToBackground();
    inBackground_ = true;
    Frame();  // the pause reaches the game; nobody taps the screen
    inBackground_ = false;
    ++backgrounds_;
    // While it is away the embedded server pays back a withdrawal: the list the return fetches
    // holds a message to mark.
    if (server() && !userId_.empty() &&
        server()->AddMessage(userId_, "wechat_cash_fail", kRefundMessage,
                             R"([{"type": "money", "amount": 1}])") > 0)
        ++backgroundMessages_;
    // No frames while away; the device clock moves on.
    w.time().realtimeSinceStartup += o_.backgroundForSeconds;
    phone->BringToForeground();
    justReturned_ = true;
    Frame();
}

void Session::ObserveGrowth(bool atStart) {
    GameMapManager* map = GameMapManager::Instance();
    const PlayerData* pd = map && map->mgr_syncData ? map->mgr_syncData->PlayerGameInfo() : nullptr;
    if (!pd) return;
    int tables = 0;
    for (int type : TableManager::tableIndex)
        if (type < static_cast<int>(pd->decorate_status.size()) && pd->decorate_status[type] > 0) ++tables;
    (atStart ? growth_.levelStart : growth_.levelEnd) = pd->level;
    (atStart ? growth_.chefsStart : growth_.chefsEnd) = Owned(pd->cook_status);
    (atStart ? growth_.tablesStart : growth_.tablesEnd) = tables;
    (atStart ? growth_.decorationsStart : growth_.decorationsEnd) = Owned(pd->decorate_status);
    (atStart ? growth_.dishesStart : growth_.dishesEnd) = Owned(pd->menu_status);
    if (atStart) {
        if (lastLevel_ < 0) lastLevel_ = pd->level;
        return;
    }
    growth_.dishLevels = pd->menu_status;
    growth_.tables.clear();
    if (!map->mgr_table) return;
    for (const Table& t : map->mgr_table->tables) {
        TableFacts f;
        f.table = t.table_id;
        const int type = t.table_id >= 0 && t.table_id < TableManager::kTableCount
                             ? TableManager::tableIndex[static_cast<size_t>(t.table_id)]
                             : -1;
        f.level =
            type >= 0 && type < static_cast<int>(pd->decorate_status.size()) ? pd->decorate_status[type] : 0;
        f.guests = t.process();
        f.seated = static_cast<int>(!!t.customer[0]) + static_cast<int>(!!t.customer[1]);
        for (auto& ref : map->mgr_table->table_controllers)
            if (const TableController* c = ref.get(); c && c->table_id == t.table_id) {
                f.dirty = c->IsDirtyShowing();
                f.waitingOrders = static_cast<int>(c->list_order_left.size() + c->list_order_right.size());
            }
        growth_.tables.push_back(f);
    }
}

void Session::PlayDone() {
    engine::World& w = *world_;
    // Both lengths are taken before the settling, so the seconds it adds and the referral tour do
    // not count as play.
    playSeconds_ = w.time().time - playStartedAt_;
    deviceSeconds_ = w.time().unscaledTime - playStartedUnscaled_;
    if (progress_) {
        progress_->Update(1.0, StatusLine());
        progress_->Done();
    }
}

void Session::BeginSettle() {
    // The player stops; the answers of what it did still arrive.
    settleUntil_ = world_->time().unscaledTime + kSettleSeconds;
    for (auto& [kind, n] : autoplay_->taps()) taps_[kind] += n;
    AutoplayOptions idle = o_.autoplay;
    idle.orders = idle.piles = idle.gifts = idle.cleanTables = idle.redPackets = idle.boosts = false;
    idle.upgrades = false;
    // Before leaving, the player visits the referral screens once (after play, so the seeded
    // restaurant figures do not depend on the screens' own random tips). On the embedded server
    // the account has friends with avatars and commission by then, so that the friend records,
    // the history and a redeem that succeeds have something to show.
    idle.referralTour = true;
    if (server_ && !userId_.empty()) {
        std::string error;
        if (!server_->GiveReferralStanding(userId_, &error) && progress_)
            progress_->Note("the referral screens show an account without friends: " + error);
        else
            referralStanding_ = true;
    }
    const Autoplay::Referral during = autoplay_->referral();
    autoplay_ = std::make_unique<Autoplay>(idle);
    referralDuring_ = during;
    drainUntil_ = -1;
}

Session::StepResult Session::SettleStep() {
    engine::World& w = *world_;
    HttpAPIManager* api = HttpAPIManager::Instance();
    const bool open = api && !api->OpenRequests().empty();
    const double now = w.time().unscaledTime;
    // Three waits on the device clock. If settling begins at second 600, open requests and a
    // running video have until 610, the tour until 640, and the final drain at most 10 s more, so
    // 650 at the latest. The phase ends sooner when nothing is left to wait for.
    const bool settling = (open || platform::FindSimulatedPhone(w)->rewardedPlaying()) && now < settleUntil_;
    const bool touring = autoplay_->touring() && Playing() && now < settleUntil_ + kTourSeconds;
    if (settling || touring) {
        Frame();
        return StepResult::Frame;
    }
    // Whatever the restaurant sent during the tour (the automatic service collects on) is answered
    // before the counts are taken, so every server sees the same requests ended.
    if (drainUntil_ < 0) drainUntil_ = now + kSettleSeconds;
    if (open && now < drainUntil_) {
        Frame();
        return StepResult::Frame;
    }
    referral_ = autoplay_->referral();
    // Just the opened screens are added together; tips, pictures and the done flag are those of
    // the tour.
    for (const auto& [name, n] : referralDuring_.opened) referral_.opened[name] += n;
    return StepResult::Finished;
}

// ------------------------------------------------------------------ the end

Balances Session::ServerBalances() {
    // With a local server the store itself is read, and an account it does not know gives default
    // balances. Otherwise the figures the game shows stand in, which Finish names as "the server's
    // last answer".
    if (server() && !userId_.empty()) {
        if (auto b = server()->GetBalances(userId_)) return Balances{b->chips, b->money, b->gold};
        return {};
    }
    return ShownBalances();
}

// The game's own figures as the report's types: gold is rounded to the nearest whole number, so
// 12.6 becomes 13, and money is kept as a double.
Balances Session::ShownBalances() const {
    engine::World::Scope scope(*world_);
    return Balances{GameData::Chips(), static_cast<double>(GameData::Money()),
                    static_cast<int64_t>(std::llround(GameData::Gold()))};
}

bool Session::WriteSnapshot(const std::string& path) {
    std::error_code ec;
    const fs::path parent = fs::path(path).parent_path();
    // An error here is not looked at: if the folder is missing, writing the picture fails and
    // reports it.
    if (!parent.empty()) fs::create_directories(parent, ec);
    RenderOptions ro;
    ro.width = o_.snapshotWidth;
    // Before play begins playStartedAt_ is negative, and the caption then counts from the start of
    // the World.
    const double played = world_->time().time - std::max(0.0, playStartedAt_);
    char caption[160];
    std::snprintf(caption, sizeof caption, "%d:%02d of play · %d served · seed %llu",
                  static_cast<int>(played) / 60, static_cast<int>(played) % 60, stats_.customersServed,
                  static_cast<unsigned long long>(o_.seed));
    ro.caption = caption;
    std::string error;
    if (!WriteRestaurantPng(*world_, ro, path, &error))
        return Fail("cannot write the picture " + path + ": " + error);
    return true;
}

void Session::Finish() {
    engine::World& w = *world_;
    engine::World::Scope scope(w);
    RunFacts f;
    f.seed = o_.seed;
    if (o_.speed <= 0) {
        f.speed = "max";
    } else {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%g", o_.speed);
        f.speed = buf;
    }
    f.minutes = o_.minutes;
    f.server = server() ? "embedded devserver" : gameBase_;
    f.userId = userId_;
    f.bootGameSeconds = bootSeconds_;
    f.gameSeconds = playSeconds_;
    f.deviceSeconds = deviceSeconds_;
    f.frames = frames_;
    f.balanceSource = server() ? "devserver store" : "the server's last answer";
    f.start = startBalances_;
    f.end = ServerBalances();
    f.shown = ShownBalances();
    if (GameMapManager* map = GameMapManager::Instance()) f.autoServicePasses = map->AutoServerPasses();
    if (platform::SimulatedPhone* phone = platform::FindSimulatedPhone(w)) {
        f.interstitials = phone->record().interPlays;
        f.halfInterstitials = phone->record().halfInterPlays;
    }
    f.taps = taps_;
    f.reach.panelsOpened = referral_.opened;
    f.reach.sharePictures = referral_.savedPictures;
    f.reach.redeemTips = referral_.redeemTips;
    f.reach.tourDone = referral_.done;
    f.reach.deviceDir = o_.dataDir;
    // Addresses on this machine's servers lose their varying port (a seed's report stays the same).
    for (std::string url : platform::UrlOpener::Of(w).Opened()) {
        for (const char* local : {"http://127.0.0.1:", "http://[::1]:"})
            if (url.rfind(local, 0) == 0) {
                const size_t path = url.find('/', std::string_view(local).size());
                url = path == std::string::npos ? "/" : url.substr(path);
            }
        f.reach.urlsOpened.push_back(std::move(url));
    }
    ObserveReach(w, f.reach);
    if (autoplay_)
        for (auto& [kind, n] : autoplay_->taps()) f.taps[kind] += n;
    f.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart_).count();
    report_ = BuildReport(f, stats_);
    // Piles are counted when the server paid them; a tapped pile whose collection was lost or
    // refused is not money the player has.
    const Unpaid lost = stats_.Losses();
    report_["piles_tapped"] = lost.pilesTapped;
    report_["piles_collected"] = lost.pilesPaid;
    report_["piles_already_paid"] = lost.pilesAlreadyPaid;
    report_["piles_unpaid"] = lost.piles;
    report_["log_errors"] = logErrors_.load();
    ObserveGrowth(false);
    growth_.halfAdvertsAsked = HalfAdvertsAsked(w);
    report_["background"] = nlohmann::ordered_json{{"every_minutes", o_.backgroundEveryMinutes},
                                                   {"seconds", o_.backgroundForSeconds},
                                                   {"stays", backgrounds_},
                                                   {"messages_left", backgroundMessages_},
                                                   {"reconnect_prompts", backgroundReconnects_}};
    report_["restaurant"] = GrowthReport(growth_);
    report_["reach"]["referral"]["friends_given"] = referralStanding_;

    if (!o_.snapshotFile.empty()) WriteSnapshot(o_.snapshotFile);
    if (!o_.reportFile.empty()) {
        std::error_code ec;
        const fs::path parent = fs::path(o_.reportFile).parent_path();
        if (!parent.empty()) fs::create_directories(parent, ec);
        if (!engine::WriteFileAtomic(o_.reportFile, report_.dump(2) + "\n"))
            Fail("cannot write the report " + o_.reportFile);
    }
}

}  // namespace sizzle::player
