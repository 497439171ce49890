/*
 * Runs the pet as a small status machine driven by one timer. ChangeStatus sets the timer and
 * animation for a status, UpdataLogic counts the timer down and picks what follows, and
 * FinishedMove brings a walking pet back to standing.
 */
#include "simulation/pet_controller.h"

#include "engine/world.h"
#include "simulation/map_manager.h"

namespace sizzle {

std::string PetController::GetAnimName(AnimName anim) const {
    const int i = static_cast<int>(anim);
    return i >= 0 && i < 7 ? pet_anim[i] : "";
}

bool PetController::IsCanMove() const {
    switch (current_logicStatus) {
        case CharacterStatus::init:
        case CharacterStatus::idle_stand:
        case CharacterStatus::sit_idle:
            return true;
        default:
            return false;
    }
}

void PetController::InitCharacter(int id) {
    BaseCharacter::InitCharacter(id);
    // Set after the base initialisation, so the pet's own speed is the one that stays.
    move_speed = kPetMoveSpeed;
    LogicStatus(CharacterStatus::idle_stand);
}

void PetController::ChangeStatus() {
    BaseCharacter::ChangeStatus();
    switch (current_logicStatus) {
        case CharacterStatus::idle_stand:
            timer = kStandTime;
            PlayAnim(AnimName::idle);
            break;
        case CharacterStatus::sit_idle:
            timer = kSleepTime;
            PlayAnim(AnimName::sit_idle);
            break;
        case CharacterStatus::init:
            timer = 1;
            InitCharacter(role_id);
            break;
        default:
            break;
    }
}

void PetController::UpdataLogic() {
    switch (current_logicStatus) {
        case CharacterStatus::sit_idle:
            timer -= DeltaTime();
            if (timer <= 0) LogicStatus(CharacterStatus::idle_stand);
            break;
        case CharacterStatus::idle_stand: {
            timer -= DeltaTime();
            if (timer > 0) break;
            // Drawn only once the timer has run out: 3 leads to sleep, 6 to a step and 7 to more
            // standing.
            const int d = world()->random().Range(0, 10);
            if (d < 4) {
                LogicStatus(CharacterStatus::sit_idle);
            } else if (d < 7) {
                if (GameMapManager* map = GameMapManager::Instance())
                    map->CtrlPlayerMove(this, map->GetRandomPosInt(this));
                LogicStatus(CharacterStatus::move);
            } else {
                // The status stays the same, so only the timer is renewed, for 3 s.
                timer = kStandAgain;
            }
            break;
        }
        // A moving pet has no countdown here; FinishedMove ends that status.
        default:
            break;
    }
}

}  // namespace sizzle
