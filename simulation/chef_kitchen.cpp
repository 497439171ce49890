// The map manager's cooking operations: cooking times, the chefs' progress bars and idle talk,
// the order papers' source and the hand-over to the tables.
#include <string>

#include "engine/log.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "simulation/chef_process.h"
#include "simulation/configs_manager.h"
#include "simulation/map_manager.h"
#include "simulation/role_texts.h"
#include "simulation/sync_manager.h"
#include "simulation/table_manager.h"

namespace sizzle {

namespace {
constexpr double kChefDialogTime = 5;  // real seconds a chef's bubble shows

// Null without configs or without an entry whose `order` equals the dish id; the first match wins.
// The pointer leads into the config data and is not a copy.
const ConfigItem* MenuItem(const ConfigsManager* cfg, int id) {
    const ConfigsData* data = cfg ? cfg->Configs() : nullptr;
    if (!data) return nullptr;
    for (const ConfigItem& item : data->game_feature_configs.menu)
        if (item.order == id) return &item;
    return nullptr;
}
}  // namespace

float GameMapManager::FoodCookTime(int id) {
    const PlayerData* pd = mgr_syncData ? mgr_syncData->PlayerGameInfo() : nullptr;
    const ConfigItem* item = MenuItem(mgr_configs.get(), id);
    // Dish ids and levels count from 1, the lists from 0: dish 3 reads menu_status[2], and a level
    // of 2 there reads level_configs[1]. A level of 0, or one past the list, falls through to the
    // error below.
    if (pd && item && id >= 1 && id <= static_cast<int>(pd->menu_status.size())) {
        // The level's entry by position in the list, not by its level number.
        const int level = pd->menu_status[static_cast<size_t>(id - 1)];
        if (level >= 1 && level <= static_cast<int>(item->level_configs.size()))
            return static_cast<float>(item->level_configs[static_cast<size_t>(level - 1)].time);
    }
    // No entry: the dish is ready at once rather than never.
    Debuger::LogError(">>>>>no cooking time for dish " + std::to_string(id));
    return 0;
}

void GameMapManager::PlayCookProcess(int index, float time) {
    if (index < 0 || index >= static_cast<int>(process_chef_cook.size())) return;
    engine::GameObject* bar = process_chef_cook[static_cast<size_t>(index)].get();
    if (!bar) return;
    bar->SetActive(true);
    // The hide callback runs only after the cooking time, so it holds a Ref and tests it instead
    // of keeping the raw pointer.
    engine::Ref<engine::GameObject> barRef(bar);
    auto hide = [barRef] {
        if (engine::GameObject* b = barRef.get()) b->SetActive(false);
    };
    // The fill runs from 0 to 1 over `time`. A bar without a ProcessController is not hidden by
    // the callback and stays up until StopCookProcess.
    if (auto* process = bar->GetComponent<ProcessController>()) process->Play(time, 0, 1, hide);
}

// Only hides the bar: its finish callback is not called here, and the next PlayCookProcess starts
// the fill from 0 again.
void GameMapManager::StopCookProcess(int index) {
    if (index < 0 || index >= static_cast<int>(process_chef_cook.size())) return;
    if (engine::GameObject* bar = process_chef_cook[static_cast<size_t>(index)].get()) bar->SetActive(false);
}

void GameMapManager::TryToShowChefDialog(int index) {
    // A try made while a bubble is up is dropped, not queued; the chef's next chance is a new try.
    for (auto& d : arr_chef_idle_dialogs)
        if (d && d->activeSelf()) return;  // one chef talks at a time
    if (index < 0 || index >= static_cast<int>(arr_chef_idle_dialogs.size())) return;
    engine::GameObject* bubble = arr_chef_idle_dialogs[static_cast<size_t>(index)].get();
    if (!bubble) return;
    bubble->SetActive(true);
    if (auto* text = bubble->GetComponentInChildren<engine::Text>(true))
        text->text = std::string(ConstString::GetRandomChefIdleDialog());
    engine::Ref<engine::GameObject> ref(bubble);
    world()->Delay(
        kChefDialogTime,
        [ref] {
            if (engine::GameObject* b = ref.get()) b->SetActive(false);
        },
        engine::Clock::Real);
}

// A negative chef_id marks an order nobody has taken, since 0 is a valid station. The result
// points into list_orders, so the chef's mark lands on the stored order itself.
Order* GameMapManager::ChefGetOrder() {
    for (Order& o : list_orders)
        if (o.chef_id < 0) return &o;
    return nullptr;
}

void GameMapManager::ChefServingOrder(const Order& order) {
    if (mgr_table) mgr_table->ServingCustomer(order);
}

// Without a table manager this gives the zero cell, which FinishCook takes as "customer not
// found".
engine::Vector3Int GameMapManager::GetOrderPos(const Order& order) {
    return mgr_table ? mgr_table->GetOrderCustomerPosInt(order.customer_id) : engine::Vector3Int{};
}

}  // namespace sizzle
