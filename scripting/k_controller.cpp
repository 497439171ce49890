/*
 * Connects the KMain script to the engine's frame loop and reads sprites out of packaged bundles.
 * OnEnable publishes the controller in a slot of its World, and KStart loads the script, calls its
 * Start and sets isInitialized on the published instance. Update and NextUpdateDue stay idle until
 * that flag is 1. ReadAssetBundle is independent of this state.
 */
#include "scripting/k_controller.h"

#include "engine/bundle.h"
#include "engine/files.h"
#include "engine/log.h"
#include "engine/sprite.h"
#include "engine/world.h"
#include "events/script_host.h"
#include "scripting/lua_manager.h"
#include "scripting/lua_state.h"

namespace sizzle {
namespace {
struct KSlots {
    engine::Ref<KController> instance;
};
}  // namespace

KController* KController::instance() {
    engine::World* w = engine::World::Current();
    return w ? w->Slot<KSlots>().instance.get() : nullptr;
}

void KController::OnEnable() {
    world()->Slot<KSlots>().instance = this;
}

void KController::OnDestroy() {
    auto& slot = world()->Slot<KSlots>().instance;
    // Clears the slot only if it still names this controller: when A and then B were enabled,
    // destroying A leaves B in place.
    if (slot.get() == this) slot.reset();
}

void KController::KStart() {
    engine::LogInfo("KM    KSTART");
    // The file has to run first, since it is what should define the KMain that Start is called on.
    if (LuaManager* lua = LuaManager::instance()) lua->DoFile("KScripts/KMain");
    Util::CallMethod("KMain", "Start");
    if (KController* k = instance()) k->isInitialized = 1;
}

double KController::NextUpdateDue() const {
    if (isInitialized != 1) return engine::kNeverDue;
    const engine::World* w = world();
    LuaManager* lua = LuaManager::instance();
    LuaState* state = lua ? lua->GetLuaState() : nullptr;
    double in = 0;
    // Without a usable answer the update is due at once. Writing !(in > 0) covers zero, negative
    // numbers and NaN alike.
    if (!w || !state || !state->CallForNumber("KMain.NextDueIn", &in) || !(in > 0)) return engine::kDueNow;
    // With unscaledTime at 10 and an answer of 2.5, the next update is due at 12.5.
    return w->time().unscaledTime + in;
}

void KController::Update() {
    if (isInitialized == 1) Util::CallMethod("KMain", "Update");
}

std::shared_ptr<engine::Sprite> KController::ReadAssetBundle(const std::string& bundle,
                                                             const std::string& sprite) {
    std::string base = world()->streamingAssetsPath();
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    std::string path;
    // Resolving against the base refuses a bundle name that would lead out of the content folder,
    // before any file is opened.
    if (!engine::ResolveInside(base, bundle, &path)) {
        engine::LogError("KController: refused bundle path \"" + bundle + "\"");
        return nullptr;
    }
    std::string error;
    auto ab = engine::AssetBundle::LoadFromFile(path, &error);
    if (!ab) {
        engine::LogError("KController: " + error);
        return nullptr;
    }
    auto asset = ab->LoadAsset(sprite, engine::AssetKind::Sprite, &error);
    ab->Unload(false);  // the decoded sprite stays usable
    return asset ? asset->sprite : nullptr;
}

}  // namespace sizzle
