// The role manager's special characters: three records made once, brought in turn (1, 2, 3 among
// those with visits left), one at a time; the tap opens the character's script screen.
#include <algorithm>
#include <string>

#include "base/game_tool.h"
#include "base/hooks.h"
#include "engine/template.h"
#include "engine/world.h"
#include "events/script_host.h"
#include "simulation/guest_role.h"
#include "simulation/map_const.h"
#include "simulation/map_controller.h"
#include "simulation/map_manager.h"
#include "simulation/role_manager.h"
#include "simulation/sync_manager.h"

namespace sizzle {

namespace {
constexpr const char* kEventStar = "Star_";
constexpr int kSpecialRoleCount = 3;
}  // namespace

void RoleManager::LoadSpecialRoleData() {
    // The records are built once. A repeated Init returns here and leaves the counts to the
    // RefreshRoleData call that follows in Init.
    if (list_special_roles.size() > 2) return;
    GameMapManager* map = GameMapManager::Instance();
    for (int i = 0; i < kSpecialRoleCount; ++i) {
        auto role = std::make_unique<SpecialRole>();
        role->role_id = i + 1;
        // All three characters share the same standing place, which fits the rule that one is
        // present at a time.
        role->endPosInt = GameMapConst::V3int_star_stand;
        if (map && i < static_cast<int>(map->template_star.size())) {
            role->template_role = map->template_star[static_cast<size_t>(i)];
            // The object is made up front and parked; CreatSpecialRole later brings out this same
            // object instead of making one. A record left without its object stays in the list but
            // is passed over there.
            if (engine::GameObject* go =
                    engine::Instantiate(role->template_role, map->trans_recycle_parent.get())) {
                go->transform()->localPosition({0, 0, 0});
                role->role_cache = go->GetComponent<SpecialRoleController>();
                if (SpecialRoleController* c = role->role_cache.get())
                    c->LogicStatus(CharacterStatus::recycle);
            }
        }
        // The first two characters need only an empty current_special_role. The third also depends
        // on the synced state, through IsCreatPublicityRole.
        if (i < 2)
            role->OnCheckCondition = [this] { return CheckSpecialRoleCreateCondition(); };
        else
            role->OnCheckCondition = [this] { return CheckThirdCondition(); };
        role->OnClickRole = [this](SpecialRoleController* c, bool isAuto) { OnClickSpecialRole(c, isAuto); };
        list_special_roles.push_back(std::move(role));
    }
    RefreshSpecialRoleCount();
}

// Overwrites the counts, including what CreatSpecialRole has subtracted since the last notice.
// Without game state they all become 0, so no character comes.
void RoleManager::RefreshSpecialRoleCount() {
    const PlayerData* pd = playerData ? playerData->PlayerGameInfo() : nullptr;
    for (auto& role : list_special_roles) {
        switch (role->role_id) {
            case 1:
                role->role_count = pd ? pd->daily_royal_wine : 0;
                break;
            case 2:
                role->role_count = pd ? pd->daily_god_money : 0;
                break;
            case 3:
                role->role_count = pd ? pd->daily_publicity : 0;
                break;
            default:
                break;
        }
    }
}

bool RoleManager::CheckSpecialRoleCreateCondition() const {
    return current_special_role.empty();
}

bool RoleManager::CheckThirdCondition() const {
    return current_special_role.empty() && playerData && playerData->IsCreatPublicityRole();
}

void RoleManager::CreatSpecialRole() {
    const int n = static_cast<int>(list_special_roles.size());
    if (n == 0) return;
    SpecialRole* taken = nullptr;
    // Looks at each record at most once, starting at createIndex. With createIndex 1 and no visits
    // left for record 2, it moves to 2 and can take record 3. If none qualifies, the index has
    // gone full circle and is back where it began.
    for (int k = 0; k < n; ++k) {
        createIndex %= n;
        SpecialRole* cand = list_special_roles[static_cast<size_t>(createIndex)].get();
        if (cand->role_count > 0 && cand->role_cache && cand->CheckCreatCondition()) {
            taken = cand;
            break;
        }
        createIndex = (createIndex + 1) % n;
    }
    if (!taken) return;
    // Counted down locally so that the visit is used up at once, without waiting for the next
    // notice.
    --taken->role_count;
    SpecialRoleController* c = taken->role_cache.get();
    GameMapManager* map = GameMapManager::Instance();
    if (map) {
        c->transform()->SetParent(map->trans_objs_parent.get());
        if (map->ctrl_map)
            c->transform()->position(map->ctrl_map->GetTilePosition_Role(GameMapConst::V3int_customer_end));
    }
    c->InitSpecialRole(taken);
    current_special_role.emplace_back(c);
    // Must come before the index moves on: createIndex still points at the character taken, so
    // index 2 is reported as Star_3.
    GameTool::SendEvent(kEventStar + std::to_string(createIndex + 1));
    createIndex = (createIndex + 1) % kSpecialRoleCount;
}

void RoleManager::RecycleSpecialRole(SpecialRoleController* character) {
    if (!character) return;
    GameMapManager* map = GameMapManager::Instance();
    character->transform()->SetParent(map ? map->trans_recycle_parent.get() : nullptr);
    character->transform()->localPosition({0, 0, 0});
    character->LogicStatus(CharacterStatus::recycle);
    character->BreakMove();
    // Leaving this list is what lets the next character come, as both creation conditions require
    // it to be empty.
    std::erase_if(current_special_role,
                  [character](const engine::Ref<SpecialRoleController>& r) { return r.get() == character; });
}

void RoleManager::OnClickSpecialRole(SpecialRoleController* controller, bool isAuto) {
    if (!controller) return;
    // Noted before the script is called, so that SpecialRoleLeave finds the character even if it
    // is called while the screen opens.
    star_waiting_leave = controller;
    Util::CallMethod("Game", "OpenSpecialCustomerUI", controller->role_id, isAuto);
}

void RoleManager::SpecialRoleLeave() {
    if (SpecialRoleController* s = star_waiting_leave.get()) s->RoleLeave();
    // Forgotten after use, so a second call does not send the same character away again.
    star_waiting_leave.reset();
}

}  // namespace sizzle
