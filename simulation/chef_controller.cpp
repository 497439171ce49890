/*
 * Steps a chef through taking, cooking, carrying and serving an order. UpdataLogic decides when a
 * status ends, LogicStatus changes it and so runs ChangeStatus, which sets the timer and clip, and
 * FinishedMove chooses what follows a walk from the status it began in. The chef works on its own
 * copy, chef_order, while the map's list keeps the open order, so hiding an order has to be
 * written to both. A chef whose level falls to 0 hands its order back through ReleaseOrder.
 */
#include "simulation/chef_controller.h"

#include <string>

#include "base/game_tool.h"
#include "base/hooks.h"
#include "engine/log.h"
#include "engine/world.h"
#include "simulation/configs_manager.h"
#include "simulation/map_const.h"
#include "simulation/map_controller.h"
#include "simulation/map_manager.h"
#include "simulation/sync_manager.h"

namespace sizzle {

namespace {
constexpr const char* kEventOrderChef = "Order_chef";

// The open order with the chef's order's customer (orders are told apart by their customer).
Order* OpenOrderOf(GameMapManager& map, const Order& order) {
    for (Order& o : map.list_orders)
        if (o.customer_id == order.customer_id) return &o;
    return nullptr;
}
}  // namespace

std::string ChefController::GetAnimName(AnimName anim) const {
    const int i = static_cast<int>(anim);
    return i >= 0 && i < 7 ? chef_anim[i] : "";
}

bool ChefController::IsCanMove() const {
    switch (current_logicStatus) {
        case CharacterStatus::init:
        case CharacterStatus::cook:
        case CharacterStatus::serving:
            return true;
        default:
            return false;
    }
}

// last_logicStatus is the status before `move`: after cook -> move the chef has reached the table
// and serves, after serving -> move it is home and free.
void ChefController::FinishedMove() {
    switch (last_logicStatus) {
        case CharacterStatus::cook:
            LogicStatus(CharacterStatus::serving);
            break;
        case CharacterStatus::serving:
            LogicStatus(CharacterStatus::idle_stand);
            break;
        default:
            break;
    }
}

void ChefController::InitCharacter(int id) {
    BaseCharacter::InitCharacter(id);
    // The base call has set `init` without a notice, so this is a real change: ChangeStatus runs
    // and plays the idle clip.
    LogicStatus(CharacterStatus::idle_stand);
    // Dropped before UpdataCharacter, so that at level 0 ReleaseOrder finds no order and returns
    // at once.
    chef_order.reset();
    UpdataCharacter();
}

int ChefController::Level() const {
    GameMapManager* map = GameMapManager::Instance();
    const PlayerData* pd = map && map->mgr_syncData ? map->mgr_syncData->PlayerGameInfo() : nullptr;
    // Missing data and a role_id outside the list count as level 0, so UpdataCharacter hides such
    // a chef.
    if (!pd || role_id < 0 || role_id >= static_cast<int>(pd->cook_status.size())) return 0;
    return pd->cook_status[static_cast<size_t>(role_id)];
}

void ChefController::UpdataCharacter() {
    const int level = Level();
    if (level <= 0) ReleaseOrder();
    gameObject()->SetActive(level > 0);
    if (level <= 0) return;
    GameMapManager* map = GameMapManager::Instance();
    const LevelConfigItem* cfg =
        map && map->mgr_configs ? map->mgr_configs->GetChefLevelCfg(role_id, level) : nullptr;
    // Without a usable entry the chef keeps the speed it had: a speed of 0 would never finish.
    if (cfg && cfg->speed > 0)
        cook_factor = cfg->speed;
    else
        Debuger::LogError(">>>>>no cooking speed for chef " + std::to_string(role_id) + " level " +
                          std::to_string(level));
}

void ChefController::ReleaseOrder() {
    if (!chef_order) return;
    GameMapManager* map = GameMapManager::Instance();
    // A hidden chef runs no step of its own: the order it cooks or carries goes back to the
    // counter for another chef, and the chef stands at its station, free, when it comes back.
    if (map) {
        if (Order* open = OpenOrderOf(*map, *chef_order)) {
            open->chef_id = -1;
            open->isShow = true;
        }
        map->StopCookProcess(role_id);
    }
    chef_order.reset();
    // Stopping the step skips its completion, so FinishedMove cannot send the chef on to `serving`
    // without an order.
    BreakMove();
    // Written directly, so ChangeStatus does not run; the idle clip therefore has to be started
    // separately.
    current_logicStatus = last_logicStatus = CharacterStatus::idle_stand;
    PlayAnim(AnimName::idle);
    if (map) {
        if (map->ctrl_map)
            transform()->position(map->ctrl_map->GetTilePosition_Role(
                GameMapConst::V3int_chef_pos[static_cast<size_t>(role_id) % 4]));
        map->RefreshOrderPaper();
    }
}

void ChefController::ChangeStatus() {
    GameMapManager* map = GameMapManager::Instance();
    switch (current_logicStatus) {
        case CharacterStatus::init:
            InitCharacter(role_id);
            break;
        case CharacterStatus::idle_stand:
            PlayAnim(AnimName::idle);
            break;
        case CharacterStatus::cook: {
            if (!map || !chef_order) break;
            chef_order->isShow = false;
            if (Order* open = OpenOrderOf(*map, *chef_order)) open->isShow = false;
            // A dish of 10 seconds at cook_factor 2 takes 5. The value is fixed here, so a level
            // gained during cooking counts from the next dish.
            timer = map->FoodCookTime(chef_order->menu_id) / cook_factor;
            PlayAnim(AnimName::work);
            map->PlayCookProcess(role_id, timer);
            map->RefreshOrderPaper();
            break;
        }
        case CharacterStatus::serving:
            timer = 0;
            PlayAnim(AnimName::idle);
            break;
        default:
            break;
    }
}

void ChefController::UpdataLogic() {
    GameMapManager* map = GameMapManager::Instance();
    if (!map) return;
    const float dt = DeltaTime();
    switch (current_logicStatus) {
        case CharacterStatus::idle_stand: {
            if (Order* order = map->ChefGetOrder()) {
                // The chef's id goes into the open order before the copy is made, so both carry
                // it, and the copy must exist before `cook`, whose ChangeStatus reads it.
                order->chef_id = role_id;
                chef_order = *order;
                LogicStatus(CharacterStatus::cook);
                GameTool::SendEvent(kEventOrderChef);
            }
            delayTime_dialog -= dt;
            if (delayTime_dialog <= 0) {
                delayTime_dialog = kDialogInterval;
                if (world()->random().Range(0, 100) < kDialogChance) map->TryToShowChefDialog(role_id);
            }
            break;
        }
        case CharacterStatus::cook:
            if (timer > 0) {
                timer -= dt;
            } else if (!FinishCook()) {
                LogicStatus(CharacterStatus::init);  // the order stays taken and is not cooked again
            }
            break;
        case CharacterStatus::serving:
            if (timer > 0) {
                timer -= dt;
            } else {
                if (chef_order) map->ChefServingOrder(*chef_order);
                // Cleared before the walk home, so a chef hidden on the way has no order for
                // ReleaseOrder to give back.
                chef_order.reset();
                map->CtrlPlayerMove(this, GameMapConst::V3int_chef_pos[static_cast<size_t>(role_id) % 4]);
                // If the walk has already written `move`, this changes nothing and
                // last_logicStatus stays `serving`, which FinishedMove needs.
                LogicStatus(CharacterStatus::move);
            }
            break;
        default:
            break;
    }
}

bool ChefController::FinishCook() {
    GameMapManager* map = GameMapManager::Instance();
    const engine::Vector3Int cell = map && chef_order ? map->GetOrderPos(*chef_order) : engine::Vector3Int{};
    // The zero cell means no seat was found; a missing map or order gives it too.
    if (cell == engine::Vector3Int{}) {
        Debuger::Log("严重错误！！没有找到订单上的客人。customer:" +
                     std::to_string(chef_order ? chef_order->customer_id : -1));
        return false;
    }
    map->CtrlPlayerMove(this, cell);
    LogicStatus(CharacterStatus::move);
    // ChangeStatus has no case for `move`, so the carrying clip has to be started here.
    PlayAnim(AnimName::walk_food);
    Hooks::Current().PlaySfx(MapSounds::kCookComplete);
    return true;
}

}  // namespace sizzle
