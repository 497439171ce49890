// The effect pool: finished effects give their objects back here instead of being destroyed, and
// effects that are needed again are taken from here.
//
//  - PoolManager (a scene singleton) keeps the free objects per pool key; the key of a PoolId is
//    its decimal text ("0" to "13"). Free objects are inactive children of the manager.
//  - PoolRegister (a scene component) fills the pool from templates when it is created and makes
//    more on request for entries that may grow.
//  - PoolExtension::SetPool / GetPool put and take.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "engine/object.h"
#include "engine/singleton.h"
#include "engine/template.h"

namespace sizzle {

namespace PoolEnums {
enum class PoolId : int {
    None = 0,
    Coin_s_yellow = 1,
    Coin_m_yellow = 2,
    Coin_l_yellow = 3,
    Coin_s_green = 4,
    Coin_m_green = 5,
    Coin_power = 6,
    Obs_spin_a = 7,
    Obs_spin_b = 8,
    Obs_spin_c = 9,
    Obs_spin_d = 10,
    Special_1 = 11,
    Special_2 = 12,
    Special_3 = 13,
};
// "0" … "13".
std::string PoolKey(PoolId id);
}  // namespace PoolEnums

class PoolRegister;

class PoolManager : public engine::Singleton<PoolManager> {
public:
    // Free objects per pool key, oldest first.
    std::map<std::string, std::vector<engine::Ref<engine::GameObject>>> poolSaver;
    // The pool sources asked when a key has nothing free, in registration order.
    std::vector<engine::Ref<PoolRegister>> poolRegisters;
    int m_Length = 0;

    void AddRegister(PoolRegister* source);
    void RemoveRegister(PoolRegister* source);
    // Drops a key; with `destroy` its free objects are destroyed first, otherwise they are left
    // where they are.
    void RemoveKey(const std::string& key, bool destroy);
    // Free objects of a key that still exist.
    size_t FreeCount(PoolEnums::PoolId id) const;

    SIZZLE_FIELDS(PoolManager, m_Length)
};

// Editor-named alias: the effect pool manager.
using EffectPoolManager = PoolManager;

struct PoolExtension {
    // Adds `go` to its key's free list unless it is there already, deactivates it, moves it under
    // the pool manager and resets its local position, rotation and scale. Without a pool manager
    // the object is only deactivated.
    static void SetPool(PoolEnums::PoolId id, engine::GameObject* go);
    // The first free object of the key, with its active state set to `enable`; with none free the
    // first new object a pool source makes; otherwise nullptr.
    static engine::GameObject* GetPool(PoolEnums::PoolId id, bool enable);
};

struct PoolData {
    PoolEnums::PoolId poolID = PoolEnums::PoolId::None;
    engine::TemplateRef poolPrefab;
    int quantity = 0;
    bool IsExpand = false;
    SIZZLE_RECORD(PoolData, poolID, poolPrefab, quantity, IsExpand)
};

class PoolRegister : public engine::Component {
public:
    std::vector<PoolData> poolDatas;

    // A new object for `id` when this source has an entry for it that may grow; else nullptr.
    // It is made under the pool manager, beside the pooled objects.
    engine::GameObject* MakeMore(PoolEnums::PoolId id, bool enable);

    SIZZLE_FIELDS(PoolRegister, poolDatas)

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    engine::GameObject* Make(const PoolData& data, engine::Transform* parent);
};

}  // namespace sizzle
