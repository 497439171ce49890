/*
 * Moves a special character through its visit: init starts the walk in, idle_stand waits at the
 * stand with the gift button, and a second walk ends in recycling. UpdataLogic starts the first
 * walk and runs the countdown, while RoleLeave starts the walk out. Both walks share the status
 * move, so FinishedMove tells them apart by last_logicStatus. InitSpecialRole must set role_data
 * first, because the stand cell and the tap handler come from it.
 */
#include "simulation/guest_role.h"

#include <string>

#include "base/game_tool.h"
#include "base/hooks.h"
#include "simulation/map_const.h"
#include "simulation/map_manager.h"
#include "simulation/role_manager.h"

namespace sizzle {

namespace {
constexpr const char* kEventStarClick = "Star_click_";
}

void SpecialRoleController::Awake() {
    BaseCharacter::Awake();
    if (btn_gift) {
        engine::Ref<SpecialRoleController> self(this);
        // Captures a Ref instead of this, so a tap that comes when the controller can no longer be
        // reached does nothing.
        btn_gift->onClick.AddListener([self] {
            if (SpecialRoleController* s = self.get()) s->OnClickRole();
        });
    }
}

void SpecialRoleController::ShowGift(bool on) {
    if (btn_gift) btn_gift->gameObject()->SetActive(on);
}

std::string SpecialRoleController::GetAnimName(AnimName anim) const {
    const int i = static_cast<int>(anim);
    return i >= 0 && i < 7 ? customer_anim[i] : "";
}

bool SpecialRoleController::IsCanMove() const {
    return current_logicStatus == CharacterStatus::init || current_logicStatus == CharacterStatus::idle_stand;
}

void SpecialRoleController::InitSpecialRole(SpecialRole* role) {
    role_data = role;
    BaseCharacter::InitCharacter(role ? role->role_id : 0);
    ShowGift(false);
    PlayAnim(AnimName::idle);
}

void SpecialRoleController::ChangeStatus() {
    BaseCharacter::ChangeStatus();
    if (current_logicStatus == CharacterStatus::init) {
        timer = 1;
        BaseCharacter::InitCharacter(role_id);
    }
}

void SpecialRoleController::FinishedMove() {
    switch (last_logicStatus) {
        case CharacterStatus::init:
            LogicStatus(CharacterStatus::idle_stand);
            delayTime_idle_stand = kFirstAutoTap;
            ShowGift(true);
            PlayAnim(AnimName::work);
            break;
        case CharacterStatus::idle_stand:
            RecycleRole();
            break;
        default:
            break;
    }
}

void SpecialRoleController::UpdataLogic() {
    GameMapManager* map = GameMapManager::Instance();
    if (!map) return;
    switch (current_logicStatus) {
        case CharacterStatus::init:
            map->CtrlPlayerMove(this, role_data ? role_data->endPosInt : GameMapConst::V3int_star_stand);
            LogicStatus(CharacterStatus::move);
            break;
        case CharacterStatus::idle_stand:
            delayTime_idle_stand -= DeltaTime();
            if (delayTime_idle_stand <= 0) {
                if (role_data && role_data->OnClickRole) role_data->OnClickRole(this, true);
                // The countdown is set again, not added to, and the status stays idle_stand, so
                // automatic taps come at about 60, 65, 70 seconds until RoleLeave changes the
                // status.
                delayTime_idle_stand = kNextAutoTap;
            }
            break;
        default:
            break;
    }
}

void SpecialRoleController::OnClickRole() {
    if (!role_data) return;
    if (role_data->OnClickRole) role_data->OnClickRole(this, false);
    // Sent for real taps only, for example "Star_click_2"; the automatic path in UpdataLogic calls
    // the record's handler directly and skips this event.
    GameTool::SendEvent(kEventStarClick + std::to_string(role_id));
}

void SpecialRoleController::RoleLeave() {
    ShowGift(false);
    if (GameMapManager* map = GameMapManager::Instance())
        map->CtrlPlayerMove(this, GameMapConst::V3int_customer_end);
    // Set after the move command, since IsCanMove answers false once the status is move.
    LogicStatus(CharacterStatus::move);
}

void SpecialRoleController::RecycleRole() {
    GameMapManager* map = GameMapManager::Instance();
    if (map && map->mgr_role) map->mgr_role->RecycleSpecialRole(this);
}

}  // namespace sizzle
