// ChefController: one of the four chefs at their stations behind the counter (role_id = station
// index). A free chef takes the oldest order nobody cooks, cooks it for the dish's time divided
// by its own speed, carries it to the customer's table, hands it over on the first frame there
// and walks back; while free it now and then says a line. A chef whose level is 0 is not hired:
// its object is hidden and it does nothing.
//
//   idle_stand -> cook -> move -> serving -> move -> idle_stand
//
// ChangeStatus never calls the status listener.
#pragma once
#include <optional>

#include "records/synced_records.h"
#include "simulation/character_base.h"

namespace sizzle {

class ChefController : public BaseCharacter {
public:
    static constexpr const char* chef_anim[7] = {"idle",       "walk1",   "walk2", "sit_idle",
                                                 "sit_hellow", "sit_eat", "work"};
    static constexpr float kDialogInterval = 2;  // seconds between chances of idle talk
    static constexpr int kDialogChance = 30;     // percent

    void ChangeStatus() override;
    // Station id, then idle_stand at once; the order is dropped and the level refreshed.
    void InitCharacter(int id) override;
    // The chef's level: shown (with its speed) when above 0, hidden otherwise. A chef hidden
    // while it cooks or carries an order releases it first (ReleaseOrder).
    void UpdataCharacter() override;
    void UpdataLogic() override;
    bool IsCanMove() const override;
    void FinishedMove() override;
    std::string GetAnimName(AnimName anim) const override;

    // Takes the cooked dish to the customer's table; false (logged) when the customer is not
    // seated.
    bool FinishCook();
    // The chef's level from the synced state (0 = not hired).
    int Level() const;
    // Gives the order back: untaken (chef_id -1) and shown on the papers again; the bar stops,
    // the walk ends and the chef stands free at its station. Nothing without an order.
    void ReleaseOrder();

    float cook_factor = 1;
    std::optional<Order> chef_order;
    float delayTime_dialog = kDialogInterval;

    SIZZLE_DERIVED_FIELDS(ChefController, BaseCharacter, cook_factor, delayTime_dialog)
};

}  // namespace sizzle
