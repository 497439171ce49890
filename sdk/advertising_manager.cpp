/*
 * Creates the advertising component on demand and keeps one for each World in that World's slot;
 * without a current World the result is nullptr.
 */
#include "sdk/advertising_manager.h"

#include "engine/world.h"

namespace sizzle {

AdvertisingManager* AdvertisingManager::Instance() {
    engine::World* w = engine::World::Current();
    if (!w) return nullptr;
    auto& slot = w->Slot<engine::Ref<AdvertisingManager>>();
    if (!slot) {
        engine::GameObject* go = engine::GameObject::Create("AdvertisingManager");
        engine::DontDestroyOnLoad(go);
        slot = go->AddComponent<AdvertisingManager>();
    }
    return slot.get();
}

}  // namespace sizzle
