/*
 * Keeps named pools of clones that move between a parked list and their users. Get takes from the
 * parked list before it clones, Release puts objects back, and handedOut counts those outside. The
 * one limit, maxSize, bounds both fresh cloning and the length of the parked list; zero or less
 * means no limit.
 */
#include "scripting/object_pool_manager.h"

#include "engine/template.h"

namespace sizzle {

engine::GameObject* ObjectPoolManager::Clone(Pool& pool) {
    if (!pool.prefab) return nullptr;
    engine::GameObject* go = engine::Instantiate(pool.prefab.get(), transform());
    if (go) go->name(pool.prefab->name());
    return go;
}

// Replacing a pool destroys only its parked objects; those handed out live on, and the new pool
// starts with handedOut at 0. The limit caps initSize: 5 with maxSize 3 parks 3 clones.
void ObjectPoolManager::CreatePool(const std::string& poolName, int initSize, int maxSize,
                                   engine::GameObject* prefab) {
    if (auto old = pools_.find(poolName); old != pools_.end())
        for (auto& r : old->second.parked)
            if (r) engine::Destroy(r.get());
    Pool pool;
    pool.prefab = prefab;
    pool.maxSize = maxSize;
    for (int i = 0; i < initSize && (maxSize <= 0 || i < maxSize); ++i)
        if (engine::GameObject* go = Clone(pool)) {
            go->SetActive(false);
            pool.parked.emplace_back(go);
        }
    pools_[poolName] = std::move(pool);
}

engine::GameObject* ObjectPoolManager::Get(const std::string& poolName) {
    auto it = pools_.find(poolName);
    if (it == pools_.end()) return nullptr;
    Pool& pool = it->second;
    while (!pool.parked.empty()) {
        engine::GameObject* go = pool.parked.back().get();
        pool.parked.pop_back();
        // Parked objects can be destroyed from elsewhere, so dead entries are discarded until a
        // live one turns up.
        if (!go || go->destroying()) continue;
        go->SetActive(true);
        ++pool.handedOut;
        return go;
    }
    // With maxSize 2 and two objects out, a third Get returns nullptr until a Release lowers the
    // count.
    if (pool.maxSize > 0 && pool.handedOut >= pool.maxSize) return nullptr;
    engine::GameObject* go = Clone(pool);
    if (go) ++pool.handedOut;
    return go;
}

void ObjectPoolManager::Release(const std::string& poolName, engine::GameObject* obj) {
    if (!obj) return;
    auto it = pools_.find(poolName);
    if (it == pools_.end()) {
        engine::Destroy(obj);
        return;
    }
    Pool& pool = it->second;
    // Stops at 0 for objects this pool never counted, such as those of a replaced pool.
    if (pool.handedOut > 0) --pool.handedOut;
    if (pool.maxSize > 0 && static_cast<int>(pool.parked.size()) >= pool.maxSize) {
        engine::Destroy(obj);
        return;
    }
    obj->SetActive(false);
    obj->transform()->SetParent(transform());
    pool.parked.emplace_back(obj);
}

size_t ObjectPoolManager::ParkedCount(const std::string& poolName) const {
    auto it = pools_.find(poolName);
    if (it == pools_.end()) return 0;
    size_t n = 0;
    for (auto& r : it->second.parked) n += r ? 1 : 0;
    return n;
}

}  // namespace sizzle
