/*
 * Carries the boot from the state of the data folder to running scripts, mostly as a chain of
 * coroutines. The check picks extraction or update, extraction runs on into the update, and the
 * update hands over to the manifest load, whose callback starts the scripts. Steps record
 * themselves in phase_, and a step that calls Fail returns at once, so the chain ends there.
 * Downloads run on a worker thread that reports through the locked Downloads record, which the
 * update routine polls once per frame.
 */
#include "scripting/game_manager.h"

#include <filesystem>

#include "base/hooks.h"
#include "engine/files.h"
#include "engine/log.h"
#include "engine/web.h"
#include "engine/world.h"
#include "events/script_host.h"
#include "net/http_api_manager.h"
#include "scripting/hot_update.h"
#include "scripting/lua_manager.h"
#include "scripting/resource_manager.h"
#include "scripting/thread_manager.h"

namespace sizzle {
namespace {

namespace fs = std::filesystem;

// Held in a World slot, so each World has its own flag. The type is local to this file, so other
// code has to ask through Initialized().
struct InitFlag {
    bool initialized = false;
};

void ChangeProgress(float from, float to, const char* text) {
    Hooks::Current().ChangeProgress(from, to, std::string(text), false);
}

// The error_code overload keeps a missing or unreadable path from throwing; it just counts as no
// directory.
bool IsDir(const std::string& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

bool IsFile(const std::string& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

// An error is dropped here because the write or copy that follows fails in its turn and is
// reported there.
void MakeParent(const std::string& file) {
    std::error_code ec;
    fs::create_directories(fs::path(file).parent_path(), ec);
}

}  // namespace

// Shared ownership lets a worker callback still write its result after this manager has been
// destroyed.
GameManager::GameManager() : downloads_(std::make_shared<Downloads>()) {}
GameManager::~GameManager() = default;

bool GameManager::Initialized() {
    engine::World* w = engine::World::Current();
    return w && w->Slot<InitFlag>().initialized;
}

void GameManager::Awake() {
    // The slot outlives the manager, so a new one in the same World must lower the flag before it
    // starts the boot again.
    world()->Slot<InitFlag>().initialized = false;
    if (!transform()->parent()) engine::DontDestroyOnLoad(gameObject());
    CheckExtractResource();
    sleepTimeout = kNeverSleep;
    targetFrameRate = AppConst::GameFrameRate;
}

void GameManager::OnDestroy() {
    // No socket network manager is ever added, so there is none to unload.
    if (LuaManager* lua = GetLuaManager()) lua->Close();
    engine::LogInfo("~GameManager was destroyed");
}

void GameManager::SendUpdateMessage(const std::string& text) {
    if (AppFacade* f = facade()) f->SendMessageCommand(NotiConst::UpdateMessage, text);
}

// Records the failure before sending the message, so a listener already sees the phase and reason.
// It does not stop the caller: each call has to be followed by a return.
void GameManager::Fail(const std::string& message, const std::string& reason) {
    phase_ = Phase::Failed;
    failure_ = message;
    failureReason_ = reason;
    if (!reason.empty()) engine::LogError("GameManager: " + reason);
    SendUpdateMessage(message);
}

// ------------------------------------------------------------------ resource check

void GameManager::CheckExtractResource() {
    // Progress covers 0.2 to 0.3 here and 0.3 to 0.8 in OnResourceInited, so the second stage
    // picks up where the first ends.
    ChangeProgress(0.2f, 0.3f, "更新资源");
    auto data = AppPaths::DataPath();
    if (!data) {
        Fail(kUpdateFailed, "the short name \"" + AppConst::AppName() + "\" cannot name the data folder");
        return;
    }
    // Names are appended directly, so the data path must end in a slash: "/d/" gives "/d/lua/" and
    // "/d/files.txt". If one of the three is missing, the whole folder is extracted again.
    const bool intact = IsDir(*data) && IsDir(*data + "lua/") && IsFile(*data + "files.txt");
    StartCoroutine(intact ? OnUpdateResource() : OnExtractResource());
}

// The strings are taken by value so that the coroutine keeps its own copies across suspensions.
// The result goes through ok, which must point to something that outlives the co_await, such as a
// local of the awaiting routine.
engine::Routine GameManager::CopyFromPackage(std::string from, std::string to, bool* ok) {
    *ok = false;
    MakeParent(to);
    // When the package content is reached through the web layer, plain file copying does not
    // apply, so the bytes are requested and then written.
    if (AppPaths::ContentThroughWeb()) {
        auto req = engine::WebRequest::Get("file://" + from);
        co_await req->Send();
        if (req->result() != engine::WebResult::Success || req->isHttpError()) {
            engine::LogError("GameManager: cannot read " + from + ": " + req->error());
            co_return;
        }
        std::string error;
        // Not flushed to disk: the update step that follows every extraction checks each file's
        // MD5 against the server's list and fetches again what a power cut damaged.
        *ok = engine::WriteFileAtomic(to, req->bytes(), &error, engine::Flush::Replace);
        if (!*ok) engine::LogError("GameManager: cannot write " + to + ": " + error);
        co_return;
    }
    std::error_code ec;
    // The copy below sets ec anew, so the outcome reported is the copy's and not the removal's.
    fs::remove(to, ec);
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    *ok = !ec;
    if (ec) engine::LogError("GameManager: cannot copy " + from + ": " + ec.message());
}

engine::Routine GameManager::OnExtractResource() {
    phase_ = Phase::Extracting;
    // The dereference relies on CheckExtractResource, which starts no routine when there is no
    // data path.
    const std::string dataPath = *AppPaths::DataPath();
    const std::string resPath = AppPaths::AppContentPath();
    std::error_code ec;
    fs::remove_all(dataPath, ec);
    fs::create_directories(dataPath, ec);

    bool ok = false;
    co_await CopyFromPackage(resPath + "files.txt", dataPath + "files.txt", &ok);
    co_await engine::NextFrame();

    // Stays empty when files.txt could not be copied; the loop then does nothing and the routine
    // still goes on to the update. Extraction itself does not call Fail.
    std::vector<hot_update::ListEntry> entries;
    if (ok) {
        auto text = engine::ReadFile(dataPath + "files.txt");
        std::string error;
        if (text && !hot_update::ReadList(*text, dataPath, entries, &error))
            engine::LogError("GameManager: the package's files.txt is not used: " + error);
    }
    for (const auto& e : entries) {
        SendUpdateMessage("正在解包文件:>" + e.path);
        // The package side is checked like the data side: the same relative path in both.
        std::string from;
        // Drops the closing slash before resolving, so "/pkg/" becomes "/pkg"; the size test keeps
        // a bare "/" from turning into an empty string.
        std::string base =
            resPath.size() > 1 && resPath.back() == '/' ? resPath.substr(0, resPath.size() - 1) : resPath;
        // An entry that does not resolve inside the package folder is skipped, and the others are
        // still copied.
        if (!engine::ResolveInside(base, e.path, &from)) continue;
        bool copied = false;
        co_await CopyFromPackage(from, e.local, &copied);
        if (copied) ++extracted_;
        co_await engine::NextFrame();
    }
    SendUpdateMessage("解包完成!!!");
    co_await engine::Seconds(0.1f);
    co_await OnUpdateResource();
}

// ------------------------------------------------------------------ update

std::string GameManager::UpdateBaseUrl() {
    // Falls through to the configured address both when syncing is off and when there is no HTTP
    // manager.
    if (AppConst::SyncWebUrl)
        if (HttpAPIManager* api = GetHttpApiManager()) return api->UpgradeWebURL();
    return AppConst::WebUrl();
}

// Sets ok on each outcome but writes body only on success, so callers must test ok first. A
// failure also leaves its text in lastFetchError_ for the caller's reason.
engine::Routine GameManager::Fetch(std::string url, std::string* body, bool* ok) {
    auto req = engine::WebRequest::Get(url);
    req->timeout = kListTimeout;
    co_await req->Send();
    *ok = req->result() == engine::WebResult::Success && !req->isHttpError();
    if (*ok) {
        *body = req->text();
    } else {
        std::string why = req->error().empty() ? "no answer" : req->error();
        // An HTTP status replaces the transport text: a 404 for ".../files.txt?v=7" is kept as
        // ".../files.txt: HTTP 404".
        if (req->isHttpError()) why = "HTTP " + std::to_string(req->responseCode());
        // The address without its cache breaker.
        lastFetchError_ = url.substr(0, url.find('?')) + ": " + why;
        engine::LogError("GameManager: " + url + ": " + why);
    }
}

// Only queues the work: true means queued, not downloaded. The outcome arrives later in
// downloads_, keyed by the local path.
bool GameManager::BeginDownload(const std::string& url, const std::string& local, const std::string& md5) {
    ThreadManager* threads = GetThreadManager();
    if (!threads) return false;
    engine::World* w = world();
    std::shared_ptr<Downloads> state = downloads_;
    threads->AddEvent(ThreadEvent{NotiConst::UpdateDownload, {url, local, md5}},
                      [w, state](const NotiData& data) {
                          // On the worker thread: the finished-file set is shared with the boot routine under
                          // its lock; facade messages go to the main thread.
                          if (data.evName == NotiConst::UpdateDownload) {
                              std::lock_guard lock(state->mu);
                              if (data.ok)
                                  state->finished.insert(data.evParam);
                              else
                                  state->failed[data.evParam] = data.error;
                          }
                          // A failed download sends no facade message; the update routine finds
                          // the failure in the record and reports it through Fail.
                          if (!data.ok) return;
                          // Name and body are copied because data is only a reference to the
                          // worker's value. The facade is looked up when the posted task runs, and
                          // the message is dropped if there is none.
                          w->Post([w, name = data.evName, body = data.evParam] {
                              if (AppFacade* f = w->Find<AppFacade>()) f->SendMessageCommand(name, body);
                          });
                      });
    return true;
}

engine::Routine GameManager::OnUpdateResource() {
    phase_ = Phase::Updating;
    if (!AppConst::UpdateMode) {
        OnResourceInited();
        co_return;
    }
    const std::string dataPath = *AppPaths::DataPath();
    const std::string url = UpdateBaseUrl();
    // One value serves the list, the signature and the files of this run.
    const std::string random = hot_update::CacheBreaker(static_cast<int64_t>(world()->WallClock()));
    const std::string listUrl = url + "files.txt?v=" + random;
    engine::LogWarning("LoadUpdate---->>>" + listUrl);

    std::string list;
    bool ok = false;
    co_await Fetch(listUrl, &list, &ok);
    if (!ok) {
        Fail(kUpdateFailed, "the update list could not be fetched (" + lastFetchError_ + ")");
        co_return;
    }
    const std::string key = hot_update::UpdatePublicKey();
    if (!key.empty()) {
        std::string signature;
        // The key's form is tested before the signature is fetched, so a mistyped setting is
        // reported as such and not as a mismatch.
        if (!hot_update::WellFormedPublicKey(key)) {
            Fail(kUpdateFailed, "the setting update_public_key is not a key (64 hex digits expected)");
            co_return;
        }
        co_await Fetch(url + "files.txt.sig?v=" + random, &signature, &ok);
        // The signature is checked against the list exactly as received, before it is parsed or
        // saved. ok now holds the signature fetch's result, which is how the reason below tells a
        // mismatch from a failed fetch.
        if (!ok || !hot_update::VerifyList(list, signature, key)) {
            Fail(kUpdateFailed, ok ? "files.txt does not match its signature"
                                   : "files.txt.sig could not be fetched (" + lastFetchError_ + ")");
            co_return;
        }
    }
    std::vector<hot_update::ListEntry> entries;
    std::string error, badPath;
    if (!hot_update::ReadList(list, dataPath, entries, &error, &badPath)) {
        Fail(kUpdateFailed + badPath, "files.txt from the update server: " + error);
        co_return;
    }

    std::error_code ec;
    fs::create_directories(dataPath, ec);
    // Saving the list before the files does not mark them as done: the loop below compares the
    // files themselves, so a run that was cut short resumes with whatever is missing or different.
    if (!engine::WriteFileAtomic(dataPath + "files.txt", list, &error)) {
        Fail(kUpdateFailed, "cannot save files.txt: " + error);
        co_return;
    }

    for (const auto& e : entries) {
        MakeParent(e.local);
        const std::string fileUrl = url + e.path + "?v=" + random;
        // A missing file is fetched without hashing. A present one is hashed, and if the MD5
        // differs or cannot be had, it is removed and fetched; a match goes on to the next entry.
        bool canUpdate = !IsFile(e.local);
        if (!canUpdate) {
            auto localMd5 = hot_update::FileMd5(e.local);
            canUpdate = !localMd5 || *localMd5 != e.md5;
            if (canUpdate) fs::remove(e.local, ec);
        }
        if (!canUpdate) continue;
        engine::LogInfo(fileUrl);
        SendUpdateMessage("downloading>>" + fileUrl);
        if (!BeginDownload(fileUrl, e.local, e.md5)) {
            Fail(kUpdateFailed + e.local, "no thread manager to download " + e.path);
            co_return;
        }
        std::string failedWhy;
        bool done = false;
        while (!done) {
            {
                // The lock is confined to this block so that it is released before the co_await.
                // Held across a frame, it would block the worker that has to record the result
                // being waited for.
                std::lock_guard lock(downloads_->mu);
                if (downloads_->finished.count(e.local)) {
                    done = true;
                } else if (auto it = downloads_->failed.find(e.local); it != downloads_->failed.end()) {
                    failedWhy = it->second;
                    // Erased once read, so a later attempt at the same file does not find this old
                    // failure.
                    downloads_->failed.erase(it);
                    done = true;
                }
            }
            if (!done) co_await engine::NextFrame();
        }
        if (!failedWhy.empty()) {
            fs::remove(e.local, ec);  // nothing of a bad download is kept
            Fail(kUpdateFailed + e.local, e.path + ": " + failedWhy);
            co_return;
        }
        ++downloaded_;
    }
    co_await engine::NextFrame();
    SendUpdateMessage("更新完成!!");
    OnResourceInited();
}

// ------------------------------------------------------------------ start

void GameManager::OnResourceInited() {
    phase_ = Phase::LoadingManifest;
    ChangeProgress(0.3f, 0.8f, "更新资源");
    ResourceManager* res = GetResManager();
    if (!res) {
        Fail(kUpdateFailed, "no resource manager");
        return;
    }
    // The manifest may finish loading after this manager is gone, so the callback holds a Ref and
    // tests it instead of using this.
    engine::Ref<GameManager> self(this);
    res->Initialize(AppConst::AssetDir, [self] {
        GameManager* gm = self.get();
        if (!gm) return;
        engine::LogInfo("Initialize OK!!!");
        gm->OnInitialize();
    });
}

void GameManager::OnInitialize() {
    phase_ = Phase::Starting;
    LuaManager* lua = GetLuaManager();
    if (!lua) {
        Fail(kUpdateFailed, "no script host");
        return;
    }
    lua->InitStart();
    lua->DoFile("Logic/Game");
    lua->DoFile("Logic/Why");
    lua->DoFile("KScripts/KMain");
    Util::CallMethod("Game", "OnInitOK");
    // Raised only after the script files and Game.OnInitOK have run, so scripts that ask during
    // start-up still see false.
    world()->Slot<InitFlag>().initialized = true;
    phase_ = Phase::Ready;
}

}  // namespace sizzle
