// RoleManager: the people on the map. It makes the four chefs, brings customers in from the
// server-granted lists at most one a second, keeps the queue (index in list_queue_customer = queue
// place, 0 the head), lets queueing customers talk now and then, parks customers that have left
// so their objects are reused, brings the special characters in turn, and resets everything when
// the map is cleaned. A plain object owned by the map manager, which runs it every frame in play.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/event.h"
#include "engine/object.h"
#include "records/synced_records.h"

namespace sizzle {

class BaseCharacter;
class ChefController;
class CustomerController;
class SpecialRoleController;
class SyncManager;
struct SpecialRole;

class RoleManager {
public:
    static constexpr int kChefCount = 4;
    static constexpr float kSpawnInterval = 1;  // seconds between spawn attempts
    static constexpr float kQueueTalkInterval = 10;

    RoleManager();
    ~RoleManager();
    RoleManager(const RoleManager&) = delete;
    RoleManager& operator=(const RoleManager&) = delete;

    // Set-up for a logged-in player: chefs, special characters, change-notice subscription.
    void Init(SyncManager& sync);
    // Per frame in play: customer spawning, then the random queue talk.
    void UpdataLogic();
    // The spawn countdown has run out with room in the queue: the next UpdataLogic spawns, on a
    // running or a stopped game clock.
    bool SpawnDue() const;
    // Clears the map of people (connection lost); the timers keep their values.
    void Clean();
    // Follows the change notice: chef levels and the special characters' daily counts.
    void RefreshRoleData(SyncManager& sync);
    int QueueCustomerAmount() const { return static_cast<int>(list_queue_customer.size()); }
    // Whether a customer with this id is on the map now.
    bool IsCreatedCustomer(int id) const;

    void CreatCustomer();
    CustomerController* CreateCustomer(const CustomerCacheItem& role);
    void RecycleCustomer(CustomerController* customer);
    // Status listener of every customer: a customer that no longer queues leaves the queue list.
    void CustomerChangeStatus(BaseCharacter* character);
    int GetQueueIndex(const BaseCharacter* character) const;
    void RandomDialog();
    void CreatChef();
    void ResetChef();
    // Automatic pass: every seated customer whose order button shows places its order.
    void AutoCheckOrder();

    // --- special characters (role_special.cpp) ---
    void LoadSpecialRoleData();
    // Tries to bring one special character (every 5 s of play).
    void CreatSpecialRole();
    void RecycleSpecialRole(SpecialRoleController* character);
    bool CheckSpecialRoleCreateCondition() const;
    bool CheckThirdCondition() const;
    // The tap (or automatic tap) on a special character: its script screen opens.
    void OnClickSpecialRole(SpecialRoleController* controller, bool isAuto);
    // Sends the character whose screen was open away.
    void SpecialRoleLeave();
    // Reloads the three daily counts from the synced state.
    void RefreshSpecialRoleCount();

    // --- state ---
    SyncManager* playerData = nullptr;
    std::vector<engine::Ref<CustomerController>> list_customer;
    std::vector<engine::Ref<CustomerController>> list_queue_customer;
    std::vector<engine::Ref<CustomerController>> list_recycle_customer;
    float creatCustomerDelay_timer = 0;
    float dialogDelayTimer = 0;
    std::vector<engine::Ref<ChefController>> list_chef;
    std::vector<std::unique_ptr<SpecialRole>> list_special_roles;
    std::vector<engine::Ref<SpecialRoleController>> current_special_role;
    engine::Ref<SpecialRoleController> star_waiting_leave;
    int createIndex = 0;

private:
    SyncManager* subscribedTo_ = nullptr;
    engine::Event<SyncManager&>::Handle refreshHandle_ = 0;
};

}  // namespace sizzle
