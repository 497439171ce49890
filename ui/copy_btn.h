// CopyBtn: the utility object of the scripts. Clipboard, web links, copies of objects, picture
// download into images, the daily login-count panel and small saved integer counters; it also
// keeps the resource manager's table of loaded bundles, handed over after each bundle fetch.
//
// Every operation is static and works on the current World. `instance` is the latest CopyBtn
// created in the World; the loading screen it names (`theLoadingPanel`) holds the day-count
// panel back until it is hidden.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "engine/object.h"
#include "engine/routine.h"
#include "engine/ui.h"
#include "scripting/resource_manager.h"

namespace sizzle {

class CopyBtn : public engine::Component {
public:
    // Preference key of the day count the panel was last shown for.
    static constexpr const char* theLoginDaysStr = "DayCount";
    // The day-count panel: pause after the loading screen, time at full alpha.
    static constexpr float kEffectDelay = 1.0f;
    static constexpr float kHoldSeconds = 2.0f;

    // The latest CopyBtn created in the current World (nullptr when none is alive).
    static CopyBtn* instance();

    // The loading screen object (set in the scene).
    engine::Ref<engine::GameObject> theLoadingPanel;

    // --- the resource manager's bundle table ---
    // Keeps the table. The resource manager's own table is kept as a view of the live table (it
    // changes as bundles load and unload, and holds no bundle in memory by itself); any other
    // table is kept as a copy.
    static void SetBundleInfo(const ResourceManager::BundleTable& table);
    // The table kept last; nullptr before any was handed over or after its manager is gone.
    static const ResourceManager::BundleTable* theLoadedAssetBundles();

    // --- script utilities ---
    // Puts the text on the phone's clipboard (native action 19; nothing off Android).
    static void CopySomething(const std::string& text);
    // Opens the address in the system browser.
    static void OpenWeb(const std::string& address);
    // A copy of `original` under `parent` (the scene root when none); nullptr without an original.
    static engine::GameObject* Generate(engine::GameObject* original, engine::Transform* parent);
    // Downloads the picture at `path` (back slashes removed) and sets it on every image of the
    // list that is still there. A failed download, or an answer that is not a picture, leaves
    // the images as they were.
    static void ChangeSprite(const std::string& path, const std::vector<engine::Image*>& images);
    // Shows `dayCountPanel` once per new day count: false when "DayCount" already holds `dayNum`.
    // Otherwise stores it, shows the panel and runs its routine (wait for the loading screen to
    // go, 1 s, the effect `vfx`, 2 s at full alpha, fade by 1 per second, hide, then `action`).
    static bool SetCountDay(std::function<void()> action, int dayNum, engine::GameObject* dayCountPanel,
                            engine::GameObject* vfx);
    // Integers in the preference store.
    static bool SaveSystemHasKey(const std::string& key);
    static void SaveSystemSaveKey(const std::string& key, int number);
    static int SaveSystemReadKey(const std::string& key);
    // Materials need no shader fix-up here.
    static void SetShader(engine::GameObject* object, const std::string& shaderName);
    static void TestAction(const std::function<void()>& action);

    SIZZLE_FIELDS(CopyBtn, theLoadingPanel)

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    static engine::Routine DayCountRoutine(engine::Ref<engine::GameObject> panel,
                                           engine::Ref<engine::GameObject> vfx, std::function<void()> action);
    static engine::Routine DownloadSprite(std::string url, std::vector<engine::Ref<engine::Image>> images);
};

}  // namespace sizzle
