// Special characters (stars): three visitors with a limited number of visits a day, one on the
// map at a time. Each walks in from the street to its stand, waits there with a gift button, and
// when tapped (or after a minute alone, then every 5 seconds) opens a script screen; once the
// screen is done it walks out and is parked for the next visit.
//
// SpecialRole is the record of one character (made once by the role manager); its controller is
// the one scene object made for it and reused for every visit.
#pragma once
#include <functional>

#include "engine/template.h"
#include "engine/ui.h"
#include "simulation/character_base.h"

namespace sizzle {

class SpecialRoleController;

struct SpecialRole {
    int role_id = 0;  // 1, 2 or 3
    engine::TemplateRef template_role;
    engine::Ref<SpecialRoleController> role_cache;
    engine::Vector3Int endPosInt;  // where it stands and waits
    int role_count = 0;            // visits left today
    std::function<bool()> OnCheckCondition;
    std::function<void(SpecialRoleController*, bool isAuto)> OnClickRole;

    // The condition's answer; true without one.
    bool CheckCreatCondition() const { return !OnCheckCondition || OnCheckCondition(); }
};

class SpecialRoleController : public BaseCharacter {
public:
    static constexpr const char* customer_anim[7] = {"walk", "walk", "walk", "walk", "walk", "walk", "act"};
    static constexpr float kFirstAutoTap = 60;  // seconds alone at the stand before acting as tapped
    static constexpr float kNextAutoTap = 5;

    // A new visit: status init, gift hidden.
    void InitSpecialRole(SpecialRole* role);

    void ChangeStatus() override;
    void UpdataLogic() override;
    bool IsCanMove() const override;
    void FinishedMove() override;
    std::string GetAnimName(AnimName anim) const override;

    // The gift button.
    void OnClickRole();
    // Walks out (refused while still walking in).
    void RoleLeave();
    void RecycleRole();

    SpecialRole* role_data = nullptr;
    float delayTime_idle_stand = kFirstAutoTap;
    engine::Ref<engine::Button> btn_gift;

    SIZZLE_DERIVED_FIELDS(SpecialRoleController, BaseCharacter, delayTime_idle_stand, btn_gift)

protected:
    void Awake() override;

private:
    void ShowGift(bool on);
};

}  // namespace sizzle
