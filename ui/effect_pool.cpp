/*
 * Keeps switched-off objects for reuse, in lists by pool id held by the PoolManager. A
 * PoolRegister builds its starting stock in Awake, parks it through SetPool and then registers
 * itself as a source. GetPool hands out a parked object or, failing that, asks the sources in turn
 * to build one; SetPool takes it back after use. Lists and sources both live in the manager, so
 * without one GetPool returns null.
 */
#include "ui/effect_pool.h"

#include <algorithm>

#include "engine/log.h"

namespace sizzle {

std::string PoolEnums::PoolKey(PoolId id) {
    return std::to_string(static_cast<int>(id));
}

// ---------------------------------------------------------------- PoolManager

void PoolManager::AddRegister(PoolRegister* source) {
    poolRegisters.emplace_back(source);
    m_Length = static_cast<int>(poolRegisters.size());
}

void PoolManager::RemoveRegister(PoolRegister* source) {
    // Also drops entries whose source is already gone.
    std::erase_if(poolRegisters,
                  [source](const engine::Ref<PoolRegister>& r) { return !r || r.get() == source; });
    m_Length = static_cast<int>(poolRegisters.size());
}

// With destroy false only the list is forgotten; the objects in it are left as they are.
void PoolManager::RemoveKey(const std::string& key, bool destroy) {
    auto it = poolSaver.find(key);
    if (it == poolSaver.end()) return;
    if (destroy)
        for (auto& go : it->second)
            if (go) engine::Destroy(go.get());
    poolSaver.erase(it);
}

size_t PoolManager::FreeCount(PoolEnums::PoolId id) const {
    auto it = poolSaver.find(PoolEnums::PoolKey(id));
    if (it == poolSaver.end()) return 0;
    return static_cast<size_t>(
        std::count_if(it->second.begin(), it->second.end(),
                      [](const engine::Ref<engine::GameObject>& g) { return bool(g); }));
}

// ---------------------------------------------------------------- put and take

void PoolExtension::SetPool(PoolEnums::PoolId id, engine::GameObject* go) {
    if (!go || go->destroying()) return;
    // Done before looking for the manager, so the object is hidden even when there is none to keep
    // it.
    go->SetActive(false);
    PoolManager* mgr = PoolManager::Instance();
    if (!mgr) return;
    auto& list = mgr->poolSaver[PoolEnums::PoolKey(id)];
    std::erase_if(list, [](const engine::Ref<engine::GameObject>& g) { return !g; });
    // An object put back twice must not be listed twice, or GetPool would hand it to two users.
    if (std::none_of(list.begin(), list.end(),
                     [go](const engine::Ref<engine::GameObject>& g) { return g.get() == go; }))
        list.emplace_back(go);
    engine::Transform* t = go->transform();
    if (t->parent() != mgr->transform()) t->SetParent(mgr->transform(), false);
    // Reset after the reparenting, so that the values are relative to the manager and the next
    // user starts from a neutral transform.
    t->localPosition({0, 0, 0});
    t->localEulerAngles({0, 0, 0});
    t->localScale({1, 1, 1});
}

engine::GameObject* PoolExtension::GetPool(PoolEnums::PoolId id, bool enable) {
    PoolManager* mgr = PoolManager::Instance();
    if (!mgr) return nullptr;
    auto it = mgr->poolSaver.find(PoolEnums::PoolKey(id));
    if (it != mgr->poolSaver.end()) {
        auto& list = it->second;
        while (!list.empty()) {
            engine::GameObject* go = list.front().get();
            // Taken off before the check, so entries that are gone get cleared out on the way. The
            // object parked longest is handed out first.
            list.erase(list.begin());
            if (!go || go->destroying()) continue;
            go->SetActive(enable);
            return go;
        }
    }
    // Copy: a source may be destroyed while it builds.
    auto sources = mgr->poolRegisters;
    for (auto& src : sources)
        if (src)
            if (engine::GameObject* go = src->MakeMore(id, enable)) return go;
    return nullptr;
}

// ---------------------------------------------------------------- PoolRegister

engine::GameObject* PoolRegister::Make(const PoolData& data, engine::Transform* parent) {
    engine::GameObject* go = engine::Instantiate(data.poolPrefab, parent);
    if (!go)
        Debuger::LogError(">>>>>PoolRegister: no template '" + data.poolPrefab.name() + "' for pool " +
                          PoolEnums::PoolKey(data.poolID));
    return go;
}

void PoolRegister::Awake() {
    for (const PoolData& data : poolDatas)
        for (int i = 0; i < data.quantity; ++i)
            if (engine::GameObject* go = Make(data, transform())) PoolExtension::SetPool(data.poolID, go);
    // A quantity of 3 has parked three objects by now. Without a manager they stay hidden under
    // this source, which is then not registered.
    if (PoolManager* mgr = PoolManager::Instance()) mgr->AddRegister(this);
}

void PoolRegister::OnDestroy() {
    PoolManager* mgr = PoolManager::Instance();
    if (!mgr) return;
    mgr->RemoveRegister(this);
    for (const PoolData& data : poolDatas) mgr->RemoveKey(PoolEnums::PoolKey(data.poolID), false);
}

engine::GameObject* PoolRegister::MakeMore(PoolEnums::PoolId id, bool enable) {
    for (const PoolData& data : poolDatas) {
        if (data.poolID != id) continue;
        // A match that may not expand ends the search here, even if a later entry has the same id;
        // GetPool then tries the next source.
        if (!data.IsExpand) return nullptr;
        // Beside the pooled ones, so that the object outlives this source like they do.
        PoolManager* mgr = PoolManager::Instance();
        engine::GameObject* go = Make(data, mgr ? mgr->transform() : transform());
        if (go) go->SetActive(enable);
        return go;
    }
    return nullptr;
}

}  // namespace sizzle
