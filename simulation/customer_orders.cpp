// The map manager's order operations: the weighted dish draw, placing an order, the dish lookup
// and the end of a customer's meal. Open orders are told apart by their customer: a customer has
// at most one order at a time.
#include <algorithm>
#include <cstdint>
#include <string>

#include "engine/log.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "simulation/configs_manager.h"
#include "simulation/map_manager.h"
#include "simulation/sync_manager.h"
#include "simulation/table_manager.h"

namespace sizzle {

int GameMapManager::GetRandomOrderId() {
    const PlayerData* pd = mgr_syncData ? mgr_syncData->PlayerGameInfo() : nullptr;
    const ConfigsData* cfg = mgr_configs ? mgr_configs->Configs() : nullptr;
    if (pd && cfg) {
        const auto& menu = cfg->game_feature_configs.menu;
        for (size_t i = 0; i < pd->menu_status.size() && i < menu.size(); ++i) {
            if (pd->menu_status[i] <= 0) continue;
            const ConfigItem& item = menu[i];
            // A dish keeps the weight it had when first seen unlocked.
            const bool known = std::any_of(dic_unlockMenu.begin(), dic_unlockMenu.end(),
                                           [&](const auto& e) { return e.first == item.order; });
            if (!known) dic_unlockMenu.emplace_back(item.order, item.weight);
        }
    }
    if (dic_unlockMenu.empty()) return 0;
    int64_t sum = 0;
    for (const auto& e : dic_unlockMenu) sum += e.second;
    const int r =
        sum > 0 ? world()->random().Range(0, static_cast<int>(std::min<int64_t>(sum, INT32_MAX))) : 0;
    // r falls in the span of exactly one dish: [running, running + weight). Taking the first
    // dish whose running total is at least r would give the first dish one draw too many and
    // the last one too few, and a dish of weight 0 could come.
    int64_t running = 0;
    for (const auto& e : dic_unlockMenu) {
        running += e.second;
        if (running > r) return e.first;
    }
    return dic_unlockMenu.front().first;  // every weight 0
}

void GameMapManager::PlaceOrder(const Order* order) {
    if (!order) return;
    list_orders.push_back(*order);
    if (mgr_syncData) mgr_syncData->UpdataCustomer_Order(order->customer_id, order->menu_id);
    RefreshOrderPaper();
}

const LevelConfigItem* GameMapManager::GetMenuItem(int id) {
    const PlayerData* pd = mgr_syncData ? mgr_syncData->PlayerGameInfo() : nullptr;
    if (!pd || id < 1 || id > static_cast<int>(pd->menu_status.size())) {
        Debuger::Log("获取菜单数据失败，id：" + std::to_string(id));
        return nullptr;
    }
    const int level = pd->menu_status[static_cast<size_t>(id - 1)];
    const ConfigsData* cfg = mgr_configs ? mgr_configs->Configs() : nullptr;
    if (!cfg) return nullptr;
    for (const ConfigItem& item : cfg->game_feature_configs.menu) {
        if (item.order != id) continue;
        for (const LevelConfigItem& l : item.level_configs)
            if (l.level == level) return &l;
        return nullptr;
    }
    return nullptr;
}

void GameMapManager::FinishOrderAndLeave(const Order& order) {
    auto it = std::find_if(list_orders.begin(), list_orders.end(),
                           [&](const Order& o) { return o.customer_id == order.customer_id; });
    if (it != list_orders.end()) list_orders.erase(it);
    if (mgr_table) mgr_table->CustomerPayBill(order);
    if (mgr_syncData) mgr_syncData->UpdataCustomer_Status(order.customer_id);
}

}  // namespace sizzle
