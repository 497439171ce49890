// GameManager ("GameManager"): brings the resource files up to date and starts the script layer.
//
// When it is made it keeps its host object across scene loads and runs the resource check:
//  - the data folder (AppPaths::DataPath) with its "lua/" and "files.txt" present: the update;
//  - otherwise the extraction: the data folder is deleted and made again and every file of the
//    package's "files.txt" is copied from the package content folder, one per frame, then the
//    update runs.
// The update fetches base + "files.txt?v=" + cache breaker from the address the version check
// recorded (HttpAPIManager.UpgradeWebURL), checks its signature when the settings carry the
// update public key, refuses it when any entry leaves the data folder, saves it as the local
// "files.txt" and downloads, one at a time on the thread manager's worker, every file that is
// missing or whose MD5 differs. A download whose MD5 differs from its entry is not kept. Any
// failure sends "更新失败!>" (+ the local file) and ends the boot there. Then the resource
// manager loads the manifest ("Initialize OK!!!"), the script host starts ("Main.lua", Main()),
// "Logic/Game", "Logic/Why" and "KScripts/KMain" run, Game.OnInitOK is called and the World's
// initialised flag goes up.
#pragma once
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "engine/routine.h"
#include "scripting/framework_base.h"

namespace sizzle {

struct NotiData;

class GameManager final : public Manager {
public:
    static constexpr const char* kUpdateFailed = "更新失败!>";
    static constexpr int kNeverSleep = -1;
    // Seconds the update list (and its signature) may take.
    static constexpr int kListTimeout = 30;

    enum class Phase { Idle, Extracting, Updating, LoadingManifest, Starting, Ready, Failed };

    GameManager();
    ~GameManager() override;
    const char* TypeName() const override { return "GameManager"; }

    // The World's flag: false until the script start (boot step 10) has ended.
    static bool Initialized();

    void CheckExtractResource();
    void OnResourceInited();

    Phase phase() const { return phase_; }
    // The failure message the boot ended with ("" while it has not failed).
    const std::string& failure() const { return failure_; }
    // Why the boot failed, in plain words (which check, which file, what the server answered).
    const std::string& failureReason() const { return failureReason_; }
    // Files this boot extracted from the package / fetched from the update server.
    int extractedCount() const { return extracted_; }
    int downloadedCount() const { return downloaded_; }

    // What the game manager set on the device when it was made.
    int sleepTimeout = 0;
    int targetFrameRate = 0;

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    struct Downloads {
        std::mutex mu;
        std::set<std::string> finished;             // local paths reported done
        std::map<std::string, std::string> failed;  // local path -> reason
    };

    engine::Routine OnExtractResource();
    engine::Routine OnUpdateResource();
    engine::Routine CopyFromPackage(std::string from, std::string to, bool* ok);
    engine::Routine Fetch(std::string url, std::string* body, bool* ok);
    bool BeginDownload(const std::string& url, const std::string& local, const std::string& md5);
    std::string UpdateBaseUrl();
    void OnInitialize();
    void SendUpdateMessage(const std::string& text);
    void Fail(const std::string& message, const std::string& reason);

    std::shared_ptr<Downloads> downloads_;
    Phase phase_ = Phase::Idle;
    std::string failure_;
    std::string failureReason_;
    std::string lastFetchError_;  // the latest failed fetch: its address and what went wrong
    int extracted_ = 0;
    int downloaded_ = 0;
};

}  // namespace sizzle
