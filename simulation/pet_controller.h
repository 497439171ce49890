// PetController: the cat that wanders about the restaurant while the food bowl is owned. It
// stands (at least 2 s), sleeps (5 s) or steps to a random walkable neighbour cell, at half the
// walking pace of the others, whatever the map's status.
#pragma once

#include "simulation/character_base.h"

namespace sizzle {

class PetController : public BaseCharacter {
public:
    static constexpr const char* pet_anim[7] = {"idle", "walk", "walk", "sleep", "sleep", "sleep", "idle"};
    static constexpr float kPetMoveSpeed = 0.8f;
    static constexpr float kStandTime = 2;
    static constexpr float kSleepTime = 5;
    static constexpr float kStandAgain = 3;

    void ChangeStatus() override;
    void InitCharacter(int id) override;
    void UpdataLogic() override;
    bool IsCanMove() const override;
    void FinishedMove() override { LogicStatus(CharacterStatus::idle_stand); }
    std::string GetAnimName(AnimName anim) const override;

    SIZZLE_DERIVED_FIELDS(PetController, BaseCharacter)

protected:
    void Start() override { InitCharacter(0); }
};

}  // namespace sizzle
