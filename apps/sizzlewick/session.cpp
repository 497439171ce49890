#include "apps/sizzlewick/session.h"

#include <toml++/toml.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "apps/pack/pack.h"
#include "apps/sizzlewick/autoplay.h"
#include "apps/sizzlewick/embedded_server.h"
#include "apps/sizzlewick/game_scene.h"
#include "apps/sizzlewick/progress.h"
#include "apps/sizzlewick/render.h"
#include "apps/sizzlewick/report.h"
#include "engine/files.h"
#include "engine/ui.h"
#include "engine/web.h"
#include "engine/world.h"
#include "game/tools/constants_tool.h"
#include "game/tools/settings.h"
#include "net/http_api_manager.h"
#include "platform/simulated_phone.h"
#include "scripting/app_facade.h"
#include "scripting/game_manager.h"
#include "sdk/ad_manager.h"
#include "simulation/map_manager.h"
#include "simulation/sync_manager.h"
#include "storage/game_data.h"
#include "ui/load_panel.h"

namespace sizzle::player {

namespace fs = std::filesystem;

namespace {

// 2026-01-05 09:00 at UTC+8: the embedded server's runs all start on this morning.
constexpr double kFixedStart = 1767574800;
// Game seconds the end of a run waits for the last answers.
constexpr double kSettleSeconds = 10;
// Device seconds the player waits on a version check the loading screen reports as failed (the
// game asks again every 5 s) before the run ends with that line.
constexpr double kUpdateFailedPatience = 20;
// Real seconds one frame's transfers may take before frames go on without them.
constexpr double kPumpLimit = 30;
// The file that marks a device folder as the player's.
constexpr const char* kDeviceMarker = ".sizzlewick-device";

std::string SourceRoot() {
#ifdef SIZZLE_SOURCE_DIR
    return SIZZLE_SOURCE_DIR;
#else
    return ".";
#endif
}

std::string Absolute(const std::string& path) {
    if (path.empty()) return path;
    std::error_code ec;
    fs::path p = fs::absolute(path, ec);
    return ec ? path : p.lexically_normal().string();
}

// The game server address a settings file names ("" when none), as ConstantsTool chooses it.
bool SettingsServer(const std::string& file, std::string* url, std::string* error) {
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

std::string Trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    return s;
}

}  // namespace

Session::Session(PlayOptions options) : o_(std::move(options)) {}

Session::~Session() {
    // The World's routines and requests end before the server that answers them.
    world_.reset();
    if (server_) server_->Stop();
}

bool Session::Fail(std::string line) {
    if (failure_.empty()) failure_ = Trimmed(std::move(line));
    return false;
}

int Session::Run() {
    wallStart_ = std::chrono::steady_clock::now();
    progress_ = std::make_unique<Progress>(o_.quiet ? 0 : o_.progress);
    const bool ok = Prepare() && StartWorld() && Boot() && Play();
    if (progress_) progress_->Done();
    if (!ok) return 1;
    Settle();
    Finish();
    return failure_.empty() ? 0 : 1;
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
    if (!o_.serverFaults.empty() && !o_.embeddedServer)
        return Fail("--server-fault is for the embedded server; these settings name " + named);
    if (!PreparePackage()) return false;

    // The device folder is the player's own: an empty or new folder becomes one (marked), a
    // folder holding anything else is left alone, since an embedded run empties parts of it.
    std::error_code ec;
    const fs::path marker = fs::path(o_.dataDir) / kDeviceMarker;
    if (fs::exists(o_.dataDir, ec) && !fs::is_empty(o_.dataDir, ec) && !fs::exists(marker, ec))
        return Fail("--data-dir " + o_.dataDir + " holds other files; give a new or empty folder (or one " +
                    "sizzlewick made)");
    fs::create_directories(o_.dataDir, ec);
    if (ec) return Fail("cannot make the data folder " + o_.dataDir + ": " + ec.message());
    if (!engine::WriteFileAtomic(marker.string(), "A device folder of sizzlewick play.\n"))
        return Fail("cannot write in the data folder " + o_.dataDir);
    if (o_.embeddedServer) {
        // A fresh server knows no account: the device starts fresh as well.
        fs::remove_all(fs::path(o_.dataDir) / "persistent", ec);
        fs::remove_all(fs::path(o_.dataDir) / "cache", ec);
    }

    if (o_.embeddedServer) {
        server_ = std::make_unique<EmbeddedServer>();
        startUnix_ = o_.startTime >= 0 ? o_.startTime : kFixedStart;
        server_->SetClock(static_cast<int64_t>(std::floor(startUnix_)));
        if (!server_->Start((fs::path(o_.dataDir) / "devserver").string(), o_.packageDir, o_.settingsFile,
                            o_.verbose, o_.serverFaults, &error))
            return Fail(error);
    } else {
        startUnix_ =
            o_.startTime >= 0
                ? o_.startTime
                : std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    }
    return true;
}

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
    pack::Report report;
    if (!pack::BuildPackage(po, report, &error)) return Fail("cannot pack the assets: " + error);
    o_.packageDir = po.outDir;
    if (o_.updatePublicKeyFile.empty()) o_.updatePublicKeyFile = po.signKeyFile + ".pub";
    o_.updatePublicKeyFile = Absolute(o_.updatePublicKeyFile);
    if (progress_) progress_->Note("packed " + po.assetsDir + " into " + o_.packageDir);
    return true;
}

bool Session::StartWorld() {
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
    if (server_) {
        devserver::Server& d = server_->server();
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
    stats_.SetBases(gameBase_);
    if (gameBase_.empty()) return Fail("the settings " + o_.settingsFile + " name no game server");

    platform::Profile profile;
    if (!platform::Profile::FromFile(o_.settingsFile, &profile, &error)) return Fail(error);
    profile.crash_handler = false;  // many sessions may share a process (tests)
    if (!o_.autoplay.watchAdverts) profile.rewarded.complete = false;
    platform::InstallSimulatedPhone(w, profile);

    scene_ = std::make_unique<GameScene>(BuildGameScene(w, o_.root));
    if (!scene_->ok) return Fail("cannot build the game's scene: " + scene_->error);
    // Transfers are driven to their end between frames (Pump), never inside one.
    w.web().SetFramePolling(false);
    w.web().SetFinishObserver([this](const engine::WebRequest& r) {
        stats_.OnRequest(RequestOutcome::From(r));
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
        auto j = nlohmann::json::parse(r.text(), nullptr, false);
        std::string endpoint = r.url.substr(gameBase_.size());
        endpoint = endpoint.substr(0, endpoint.find('?'));
        if (j.is_object() && j.contains("code") && j["code"] == 1002) signatureRefused_ = endpoint;
        // A pile counts as collected when the server paid it: code 0 with data, and (where the
        // server says) at least one customer paid, not skipped as already paid.
        if (endpoint == HttpAPIManager::api_collect && r.responseCode() == 200 && j.is_object() &&
            j.value("code", -1) == 0 && j.contains("data") && j["data"].is_object()) {
            const auto& data = j["data"];
            const auto result = data.find("collect_result");
            if (result == data.end() || !result->is_object() || result->value("customers", 0) > 0)
                ++pilesPaid_;
        }
        return;
    }
    const std::string general = ConstantsTool::GeneralBaseUrl();
    if (!general.empty() && r.url.compare(0, general.size(), general) == 0) {
        ++generalCalls_;
        if (r.responseCode() == 403) ++generalRefused_;
    }
}

std::string Session::Cause() const {
    if (signatureRefused_.empty()) return "";
    return "; the game server refused the signature of " + signatureRefused_ +
           " (code 1002): the settings' AuthKey is not the server's";
}

std::vector<std::string> Session::notices() const {
    std::vector<std::string> out;
    {
        std::lock_guard lock(noticeMu_);
        out = notices_;
    }
    if (generalRefused_ > 0)
        out.push_back("the general back-end refused " + std::to_string(generalRefused_) + " of " +
                      std::to_string(generalCalls_) +
                      " calls with 403: general_base_app_key or general_base_secret_key is not the server's");
    if (!signatureRefused_.empty() && failure_.empty()) out.push_back(Cause().substr(2));
    return out;
}

// ------------------------------------------------------------------ frames

void Session::Pump() {
    engine::WebClient& web = world_->web();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(kPumpLimit);
    while (web.active() > 0 && std::chrono::steady_clock::now() < limit) web.Poll(0.05);
}

void Session::Pace() {
    if (o_.speed <= 0) return;
    const double due = world_->time().unscaledTime / o_.speed;
    const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart_).count();
    if (due > spent) std::this_thread::sleep_for(std::chrono::duration<double>(due - spent));
}

bool Session::Playing() const {
    GameMapManager* map = GameMapManager::Instance();
    return map && map->mainStatus == GameMapStatus::Play;
}

void Session::Frame() {
    engine::World& w = *world_;
    platform::SimulatedPhone* phone = platform::FindSimulatedPhone(w);
    if (server_) server_->SetClock(static_cast<int64_t>(std::floor(w.WallClock())));
    autoplay_->Act(w, phone && phone->rewardedPlaying());

    const auto t0 = std::chrono::steady_clock::now();
    w.Step(1.0f / static_cast<float>(o_.fps));
    stats_.OnFrame(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    ++frames_;

    const AdManager::State& ad = AdManager::state();
    stats_.ObserveAdverts(phone && phone->rewardedPlaying(), static_cast<int>(ad.adType), ad.isComplete,
                          engine::Time::timeScale() != 0);
    // The hot-update worker downloads on real time: give it a moment while the boot waits on it.
    if (GameManager* gm = AppFacade::Instance()
                              ? AppFacade::Instance()->GetManager<GameManager>(ManagerName::Game)
                              : nullptr;
        gm && gm->phase() == GameManager::Phase::Updating)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Pump();

    if (GameMapManager* map = GameMapManager::Instance(); map && map->mainStatus == GameMapStatus::Play)
        stats_.ObserveMap(*map);
    const std::string prompt = Autoplay::OpenPrompt();
    if (!prompt.empty()) lastPrompt_ = prompt;
    if (Autoplay::IsLostConnectionPrompt(prompt)) {
        if (!promptCounted_) ++stats_.lostConnections;
        promptCounted_ = true;
    } else {
        promptCounted_ = false;
    }
    Pace();
}

// ------------------------------------------------------------------ boot and login

bool Session::Boot() {
    engine::World& w = *world_;
    engine::World::Scope scope(w);
    if (progress_)
        progress_->Note(server_ ? "booting against the embedded devserver" : "booting against " + gameBase_);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(o_.bootTimeout);
    int loginTaps = 0;
    bool loggingInNoted = false;
    while (!Playing()) {
        GameManager* gm = AppFacade::Instance()
                              ? AppFacade::Instance()->GetManager<GameManager>(ManagerName::Game)
                              : nullptr;
        if (gm && gm->phase() == GameManager::Phase::Failed)
            return Fail("boot failed: " + gm->failure() +
                        (gm->failureReason().empty() ? "" : " (" + gm->failureReason() + ")") +
                        (stats_.LastFailure().empty() ? "" : " (" + stats_.LastFailure() + ")") + Cause());
        // The version check refused or unreadable: the game shows why and asks again; a player
        // waits a little, then gives up with that line.
        if (LoadPanel* panel = LoadPanel::instance();
            panel && panel->txt_log && panel->txt_log->text.rfind("更新失败!>", 0) == 0) {
            if (updateFailedSince_ < 0) updateFailedSince_ = w.time().unscaledTime;
            if (w.time().unscaledTime - updateFailedSince_ > kUpdateFailedPatience)
                return Fail("boot failed: " + panel->txt_log->text + Cause());
        } else {
            updateFailedSince_ = -1;
        }
        if (gm && gm->phase() == GameManager::Phase::Ready && !artLoaded_) {
            std::string error;
            if (LoadPackedArt(w, &error) < 0) return Fail("cannot read the packed art: " + error);
            artLoaded_ = true;
        }
        const std::string prompt = Autoplay::OpenPrompt();
        // Other questions (an optional update) are the player's to answer; the lost-connection
        // prompt the player retries (Autoplay) as in play, up to --retries in a row.
        if (Autoplay::IsLostConnectionPrompt(prompt) && autoplay_->gaveUp()) {
            const std::string why = stats_.LastFailure();
            const bool beforeLogin = !GameManager::Initialized();
            const bool unreachable = why.find("connect") != std::string::npos;
            return Fail(std::string(beforeLogin ? "boot failed" : "login failed") + " against " + gameBase_ +
                        ": " + prompt + " after " + std::to_string(o_.autoplay.maxRetries) + " retries" +
                        (why.empty() ? "" : " (" + why + ")") + Cause() +
                        (unreachable && !server_
                             ? "; is the server running? --embedded-server starts one here"
                             : ""));
        }
        if (w.quitRequested())
            return Fail("the game quit during the boot" + (lastPrompt_.empty() ? "" : ": " + lastPrompt_));
        const int taps = autoplay_->taps().count("login") ? autoplay_->taps().at("login") : 0;
        if (taps > loginTaps) {
            loginTaps = taps;
            if (!loggingInNoted && progress_) progress_->Note("logging in");
            loggingInNoted = true;
        }
        if (loginTaps > o_.autoplay.maxRetries + 1) {
            LoadPanel* panel = LoadPanel::instance();
            const std::string status = panel && panel->txt_log ? panel->txt_log->text : std::string();
            return Fail("login failed against " + gameBase_ + ": " + status +
                        (stats_.LastFailure().empty() ? "" : " (" + stats_.LastFailure() + ")"));
        }
        if (std::chrono::steady_clock::now() > deadline) {
            std::string where = gm ? "the boot is still running" : "the version check has not been answered";
            if (GameManager::Initialized()) {
                LoadPanel* panel = LoadPanel::instance();
                const std::string status = panel && panel->txt_log ? panel->txt_log->text : std::string();
                const engine::GameObject* tip = engine::GameObject::Find("EffectPanel/Tips/Text");
                const engine::Text* tipText = tip ? tip->GetComponent<engine::Text>() : nullptr;
                std::string seen;
                if (!status.empty()) seen = "the loading screen says \"" + status + "\"";
                if (tipText && !tipText->text.empty())
                    seen +=
                        (seen.empty() ? "" : ", ") + std::string("the last tip \"") + tipText->text + "\"";
                where = "the login has not started the restaurant" + (seen.empty() ? "" : " (" + seen + ")");
            }
            return Fail("no restaurant after " + std::to_string(static_cast<int>(o_.bootTimeout)) +
                        " s: " + where +
                        (stats_.LastFailure().empty() ? "" : " (" + stats_.LastFailure() + ")") + Cause());
        }
        Frame();
    }
    everPlayed_ = true;
    bootSeconds_ = w.time().unscaledTime;
    playStartedAt_ = w.time().time;
    playStartedUnscaled_ = w.time().unscaledTime;
    GameMapManager* map = GameMapManager::Instance();
    userId_ = map && map->mgr_syncData ? map->mgr_syncData->UserID() : "";
    startBalances_ = ServerBalances();
    if (progress_) progress_->Note("the restaurant is open (user " + userId_ + ")");
    return true;
}

// ------------------------------------------------------------------ play

std::string Session::StatusLine() const {
    const double played = world_->time().time - playStartedAt_;
    char buf[160];
    std::snprintf(buf, sizeof buf, "%d:%02d  %d served, %d piles, %d adverts paid",
                  static_cast<int>(played) / 60, static_cast<int>(played) % 60, stats_.customersServed,
                  stats_.pilesCollected, stats_.rewardRequestsPaid);
    return buf;
}

bool Session::Play() {
    engine::World& w = *world_;
    engine::World::Scope scope(w);
    const double length = o_.minutes * 60.0;
    nextPicture_ = 0;
    auto lostAt = std::chrono::steady_clock::time_point{};
    while (w.time().time - playStartedAt_ < length) {
        const double played = w.time().time - playStartedAt_;
        if (!o_.framesDir.empty() && o_.frameEvery > 0 && played >= nextPicture_ && Playing()) {
            char name[64];
            std::snprintf(name, sizeof name, "frame_%04d.png", ++pictures_);
            if (!WriteSnapshot((fs::path(o_.framesDir) / name).string())) return false;
            nextPicture_ += o_.frameEvery;
        }
        if (autoplay_->gaveUp())
            return Fail("the connection was lost and " + std::to_string(o_.autoplay.maxRetries) +
                        " retries did not bring it back (" + stats_.LastFailure() + ")" + Cause());
        if (w.quitRequested()) return Fail("the game quit" + (lastPrompt_.empty() ? "" : ": " + lastPrompt_));
        // A restaurant that stays closed (the re-login after a lost connection) ends the run.
        if (!Playing()) {
            if (lostAt == std::chrono::steady_clock::time_point{}) lostAt = std::chrono::steady_clock::now();
            if (std::chrono::steady_clock::now() - lostAt > std::chrono::duration<double>(o_.bootTimeout))
                return Fail("the restaurant closed and did not open again within " +
                            std::to_string(static_cast<int>(o_.bootTimeout)) + " s (" + stats_.LastFailure() +
                            ")");
        } else {
            lostAt = {};
        }
        if (progress_) progress_->Update(played / length, StatusLine());
        Frame();
    }
    playSeconds_ = w.time().time - playStartedAt_;
    deviceSeconds_ = w.time().unscaledTime - playStartedUnscaled_;
    if (progress_) {
        progress_->Update(1.0, StatusLine());
        progress_->Done();
    }
    return true;
}

void Session::Settle() {
    engine::World& w = *world_;
    engine::World::Scope scope(w);
    // The player stops; the answers of what it did still arrive.
    const double until = w.time().unscaledTime + kSettleSeconds;
    auto open = [] {
        HttpAPIManager* api = HttpAPIManager::Instance();
        return api && !api->OpenRequests().empty();
    };
    taps_ = autoplay_->taps();
    AutoplayOptions idle = o_.autoplay;
    idle.orders = idle.piles = idle.gifts = idle.cleanTables = idle.redPackets = idle.boosts = false;
    autoplay_ = std::make_unique<Autoplay>(idle);
    while ((open() || platform::FindSimulatedPhone(w)->rewardedPlaying()) && w.time().unscaledTime < until)
        Frame();
}

// ------------------------------------------------------------------ the end

Balances Session::ServerBalances() {
    if (server_ && !userId_.empty()) {
        if (auto b = server_->server().GetBalances(userId_)) return Balances{b->chips, b->money, b->gold};
        return {};
    }
    return ShownBalances();
}

Balances Session::ShownBalances() const {
    engine::World::Scope scope(*world_);
    return Balances{GameData::Chips(), static_cast<double>(GameData::Money()),
                    static_cast<int64_t>(std::llround(GameData::Gold()))};
}

bool Session::WriteSnapshot(const std::string& path) {
    std::error_code ec;
    const fs::path parent = fs::path(path).parent_path();
    if (!parent.empty()) fs::create_directories(parent, ec);
    RenderOptions ro;
    ro.width = o_.snapshotWidth;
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
    f.server = server_ ? "embedded devserver" : gameBase_;
    f.userId = userId_;
    f.bootGameSeconds = bootSeconds_;
    f.gameSeconds = playSeconds_;
    f.deviceSeconds = deviceSeconds_;
    f.frames = frames_;
    f.balanceSource = server_ ? "devserver store" : "the server's last answer";
    f.start = startBalances_;
    f.end = ServerBalances();
    f.shown = ShownBalances();
    if (GameMapManager* map = GameMapManager::Instance()) f.autoServicePasses = map->AutoServerPasses();
    if (platform::SimulatedPhone* phone = platform::FindSimulatedPhone(w)) {
        f.interstitials = phone->record().interPlays;
        f.halfInterstitials = phone->record().halfInterPlays;
    }
    f.taps = taps_;
    if (autoplay_)
        for (auto& [kind, n] : autoplay_->taps()) f.taps[kind] += n;
    f.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart_).count();
    report_ = BuildReport(f, stats_);
    // Piles are counted when the server paid them; a tapped pile whose collection was lost or
    // refused is not money the player has.
    report_["piles_tapped"] = report_["piles_collected"];
    report_["piles_collected"] = pilesPaid_;
    report_["log_errors"] = logErrors_.load();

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
