// The small native panels of the referral system: the redeem success notice, the invite tips
// shown when a record is pending, and the help.
#pragma once
#include "engine/ui.h"
#include "ui/ui_base.h"

namespace sizzle {

class InviteRSuccessPanel : public UIBase {
public:
    engine::Ref<engine::Text> text_amount;
    // `data`: the amount redeemed (float, yuan).
    void OnShow(const std::any& data) override;
    SIZZLE_DERIVED_FIELDS(InviteRSuccessPanel, UIBase)

protected:
    void Awake() override;
};

class InviteTipsPanel : public UIBase {
public:
    SIZZLE_DERIVED_FIELDS(InviteTipsPanel, UIBase)

protected:
    void Awake() override;
};

class InviteHelpPanel : public UIBase {
public:
    SIZZLE_DERIVED_FIELDS(InviteHelpPanel, UIBase)

protected:
    void Awake() override;
};

}  // namespace sizzle
