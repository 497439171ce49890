// ObjectPoolManager: named pools of scene objects cloned from a template object. Get hands out a
// parked object (or a fresh clone while the pool is below its limit), Release parks it again
// (inactive, under the manager's host). Objects beyond the limit are destroyed on release.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "scripting/framework_base.h"

namespace sizzle {

class ObjectPoolManager final : public Manager {
public:
    const char* TypeName() const override { return "ObjectPoolManager"; }

    // Makes (or replaces) the pool `poolName`, pre-filled with `initSize` parked clones.
    void CreatePool(const std::string& poolName, int initSize, int maxSize, engine::GameObject* prefab);
    bool HasPool(const std::string& poolName) const { return pools_.contains(poolName); }
    // An active object of the pool, or nullptr for an unknown pool or one at its limit.
    engine::GameObject* Get(const std::string& poolName);
    void Release(const std::string& poolName, engine::GameObject* obj);
    size_t ParkedCount(const std::string& poolName) const;

private:
    struct Pool {
        engine::Ref<engine::GameObject> prefab;
        int maxSize = 0;
        int handedOut = 0;
        std::vector<engine::Ref<engine::GameObject>> parked;
    };
    engine::GameObject* Clone(Pool& pool);
    std::map<std::string, Pool> pools_;
};

}  // namespace sizzle
