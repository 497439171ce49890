/*
 * Runs the life of customers and chefs on the map. A customer is drawn from the synced state,
 * given a parked or new object, and listed both as present and as queueing; its status callback
 * later takes it off the queue list, and recycling moves it to the parked list for reuse. Chefs
 * are made once and afterwards only reset. Init must come before customers can spawn, since it
 * supplies the synced state they are drawn from.
 */
#include "simulation/role_manager.h"

#include <algorithm>

#include "engine/log.h"
#include "engine/template.h"
#include "engine/world.h"
#include "simulation/chef_controller.h"
#include "simulation/customer_controller.h"
#include "simulation/guest_role.h"
#include "simulation/map_const.h"
#include "simulation/map_controller.h"
#include "simulation/map_manager.h"
#include "simulation/sync_manager.h"

namespace sizzle {

namespace {

template <class T>
void Erase(std::vector<engine::Ref<T>>& list, const T* item) {
    // Compares object addresses, so each reference to the item goes, and the others keep their
    // order, which for the queue list is the order of places.
    std::erase_if(list, [item](const engine::Ref<T>& r) { return r.get() == item; });
}

engine::Vector3 RolePosition(GameMapManager& map, engine::Vector3Int cell) {
    return map.ctrl_map ? map.ctrl_map->GetTilePosition_Role(cell) : engine::Vector3{};
}

}  // namespace

RoleManager::RoleManager() = default;

RoleManager::~RoleManager() {
    // The synced-state manager lives beside this one in the map manager; a test may hand in
    // another, which can outlive it.
    if (subscribedTo_ && refreshHandle_) subscribedTo_->OnRefreshData -= refreshHandle_;
}

void RoleManager::Init(SyncManager& sync) {
    playerData = &sync;
    CreatChef();
    LoadSpecialRoleData();
    // Init can run again, with the same or another manager. Dropping the earlier subscription
    // first keeps one notice from refreshing the roles twice.
    if (subscribedTo_ && refreshHandle_) subscribedTo_->OnRefreshData -= refreshHandle_;
    subscribedTo_ = &sync;
    refreshHandle_ = sync.OnRefreshData += [this](SyncManager& s) { RefreshRoleData(s); };
    // The first refresh is made by hand, after chefs and special characters exist, because the
    // subscription reports only later changes.
    RefreshRoleData(sync);
}

void RoleManager::UpdataLogic() {
    CreatCustomer();
    RandomDialog();
}

void RoleManager::RefreshRoleData(SyncManager& sync) {
    playerData = &sync;
    // A chef whose object is gone reads as null and is skipped, but keeps its place in the list,
    // because the index is the chef's id.
    for (auto& chef : list_chef)
        if (ChefController* c = chef.get()) c->UpdataCharacter();
    RefreshSpecialRoleCount();
}

bool RoleManager::IsCreatedCustomer(int id) const {
    return std::any_of(list_customer.begin(), list_customer.end(),
                       [id](const engine::Ref<CustomerController>& c) { return c && c->role_id == id; });
}

// ---------------------------------------------------------------- customers

bool RoleManager::SpawnDue() const {
    return list_queue_customer.size() < GameMapConst::V3int_customer_queue.size() &&
           creatCustomerDelay_timer <= 0;
}

void RoleManager::CreatCustomer() {
    const size_t places = GameMapConst::V3int_customer_queue.size();
    if (list_queue_customer.size() >= places) return;  // a full queue freezes the countdown
    // The frame that brings the countdown to zero or below still returns, so the attempt itself
    // falls on the next call.
    if (creatCustomerDelay_timer > 0) {
        creatCustomerDelay_timer -= engine::Time::deltaTime();
        return;
    }
    // Restarted before the draw, so an attempt that finds nobody also waits the full interval
    // before the next one.
    creatCustomerDelay_timer = kSpawnInterval;
    if (!playerData) return;
    // Granted customers take precedence and may fill the queue to its last place; natural ones are
    // asked for only when none of those is left.
    std::optional<CustomerCacheItem> role = playerData->GetNotOrganicCustomer();
    if (!role) {
        // Natural customers come only while at most one customer queues.
        if (list_queue_customer.size() > 1) return;
        role = playerData->GetOrganicCustomer();
        if (!role) return;
    }
    CustomerController* customer = CreateCustomer(*role);
    if (!customer) return;
    list_queue_customer.emplace_back(customer);
    list_customer.emplace_back(customer);
}

CustomerController* RoleManager::CreateCustomer(const CustomerCacheItem& role) {
    GameMapManager* map = GameMapManager::Instance();
    if (!map) return nullptr;
    CustomerController* customer = nullptr;
    // Parked customers first, oldest first: objects are made only when none waits.
    while (!list_recycle_customer.empty() && !customer) {
        // A parked reference can outlive its object and then reads as null. It is dropped, and the
        // loop goes on to the next one.
        customer = list_recycle_customer.front().get();
        list_recycle_customer.erase(list_recycle_customer.begin());
    }
    if (customer) {
        customer->transform()->SetParent(map->trans_objs_parent.get());
    } else {
        const engine::TemplateRef* look = map->GetCustomerTemplate();
        engine::GameObject* go = look ? engine::Instantiate(*look, map->trans_objs_parent.get()) : nullptr;
        customer = go ? go->GetComponent<CustomerController>() : nullptr;
        if (!customer) {
            Debuger::LogError(">>>>>customer template missing: " +
                              (look ? look->name() : std::string("(none)")));
            if (go) engine::Destroy(go);
            return nullptr;
        }
    }
    customer->transform()->position(RolePosition(*map, GameMapConst::V3int_customer_begin));
    customer->InitCustomer(role);
    // Assigned rather than added, so a reused customer does not gather one listener per visit.
    customer->OnStatusChange = [this](BaseCharacter* c) { CustomerChangeStatus(c); };
    return customer;
}

// Takes the customer off list_customer and parks it; the queue list is not touched here but in
// CustomerChangeStatus or Clean. Since list_customer shrinks during the call, a caller must not be
// iterating over it.
void RoleManager::RecycleCustomer(CustomerController* customer) {
    if (!customer) return;
    GameMapManager* map = GameMapManager::Instance();
    customer->transform()->SetParent(map ? map->trans_recycle_parent.get() : nullptr);
    customer->transform()->localPosition({0, 0, 0});
    customer->LogicStatus(CharacterStatus::recycle);
    customer->BreakMove();
    Erase(list_customer, customer);
    list_recycle_customer.emplace_back(customer);
}

void RoleManager::CustomerChangeStatus(BaseCharacter* character) {
    auto* customer = dynamic_cast<CustomerController*>(character);
    if (customer && !customer->IsQueue()) Erase(list_queue_customer, customer);
}

int RoleManager::GetQueueIndex(const BaseCharacter* character) const {
    for (size_t i = 0; i < list_queue_customer.size(); ++i)
        if (list_queue_customer[i].get() == character) return static_cast<int>(i);
    // A character that is not listed gets the index behind the last one. For a new customer, which
    // CreatCustomer lists only after CreateCustomer returns, that is the place it is about to
    // take: with two in the queue, 2.
    return static_cast<int>(list_queue_customer.size());
}

void RoleManager::RandomDialog() {
    dialogDelayTimer += engine::Time::deltaTime();
    if (dialogDelayTimer < kQueueTalkInterval) return;
    if (list_queue_customer.size() > 1) {
        // The lower bound of 1 leaves out the head of the queue.
        const int i =
            engine::World::Current()->random().Range(1, static_cast<int>(list_queue_customer.size()));
        CustomerController* c = list_queue_customer[static_cast<size_t>(i)].get();
        if (c && c->LogicStatus() == CharacterStatus::idle_queue) c->ShowQueueDialog(true);
    }
    // Reset even when nobody spoke, so a pick that was not idle is not retried until the next
    // interval ends.
    dialogDelayTimer = 0;
}

void RoleManager::AutoCheckOrder() {
    auto customers = list_customer;  // an order changes no list, but stay safe
    for (auto& ref : customers)
        if (CustomerController* c = ref.get(); c && c->LogicStatus() == CharacterStatus::sit_idle)
            c->AutoCheckOrder();
}

// ---------------------------------------------------------------- chefs

void RoleManager::CreatChef() {
    GameMapManager* map = GameMapManager::Instance();
    if (!map) return;
    while (static_cast<int>(list_chef.size()) < kChefCount) {
        // The list grows only on success, so its size is the next chef's index, which also selects
        // the template, the id and the standing place. A later call resumes at the first missing
        // chef.
        const size_t i = list_chef.size();
        engine::GameObject* go =
            i < map->template_chef.size()
                ? engine::Instantiate(map->template_chef[i], map->trans_objs_parent.get())
                : nullptr;
        ChefController* chef = go ? go->GetComponent<ChefController>() : nullptr;
        if (!chef) {
            Debuger::LogError(">>>>>chef template " + std::to_string(i) + " missing");
            // The template gave an object without the chef component; it is removed so that it
            // does not stay on the map.
            if (go) engine::Destroy(go);
            return;  // tried again at the next Init
        }
        chef->InitCharacter(static_cast<int>(i));
        chef->transform()->position(RolePosition(*map, GameMapConst::V3int_chef_pos[i]));
        list_chef.emplace_back(chef);
    }
}

void RoleManager::ResetChef() {
    GameMapManager* map = GameMapManager::Instance();
    for (size_t i = 0; i < list_chef.size(); ++i) {
        ChefController* chef = list_chef[i].get();
        if (!chef) continue;
        chef->InitCharacter(static_cast<int>(i));
        if (map) chef->transform()->position(RolePosition(*map, GameMapConst::V3int_chef_pos[i]));
        // Ends any walk still under way, which would otherwise carry the chef off the place just
        // set.
        chef->BreakMove();
        if (map) map->StopCookProcess(static_cast<int>(i));
    }
}

// ---------------------------------------------------------------- clean-up

void RoleManager::Clean() {
    // RecycleCustomer removes the entry from list_customer, which is what ends the loop. A dead
    // reference cannot be recycled and is erased directly, otherwise the loop would never finish.
    while (!list_customer.empty()) {
        CustomerController* c = list_customer.front().get();
        if (c)
            RecycleCustomer(c);
        else
            list_customer.erase(list_customer.begin());
    }
    list_customer.clear();
    list_queue_customer.clear();
    // Same pattern as above: RecycleSpecialRole shortens the list for living characters, and dead
    // references are erased by hand.
    while (!current_special_role.empty()) {
        SpecialRoleController* s = current_special_role.front().get();
        if (s)
            RecycleSpecialRole(s);
        else
            current_special_role.erase(current_special_role.begin());
    }
    ResetChef();
}

// ---------------------------------------------------------------- map manager forwards

void GameMapManager::RecycleCustomer(CustomerController* customer) {
    if (customer && mgr_role) mgr_role->RecycleCustomer(customer);
}

int GameMapManager::GetQueueIndex(const BaseCharacter* character) const {
    // Without a role manager a character is told it stands at the head, place 0.
    return mgr_role ? mgr_role->GetQueueIndex(character) : 0;
}

}  // namespace sizzle
