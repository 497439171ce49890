// InviteNewPanel: the referral home screen. It shows the commission balance in points and yuan,
// the number of succeeded and in-progress friends, and a scrolling withdrawal notice made up
// every 60 s of real time; from it the player opens the share, redeem, history, friend-record
// and help panels. The help opens by itself the first time the screen is shown.
#pragma once
#include <array>
#include <memory>

#include "engine/routine.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "invite/invite_beans.h"
#include "ui/ui_base.h"

namespace sizzle {

class InviteController;

class InviteNewPanel : public UIBase {
public:
    static constexpr const char* kFirstEnterKey = "is_first_enter";
    static constexpr double kTipInterval = 60;
    static constexpr float kHelpDelay = 0.3f;
    static constexpr float kRmbGap = 20;
    static constexpr float kRmbY = 117.2f;
    static constexpr std::array<int, 6> nums = {5, 10, 20, 30, 50, 100};

    engine::Ref<engine::Text> text_tcj;
    engine::Ref<engine::Text> text_rmb;
    engine::Ref<engine::Text> text_total;
    engine::Ref<engine::Text> text_ing;
    engine::Ref<engine::Text> text_tips;
    std::shared_ptr<InviteInfoBean> data;
    engine::TimerHandle tipsSequence;

    void OnShow(const std::any& data) override;
    void OnFetchInfo(const std::shared_ptr<InviteInfoBean>& record);
    // One fabricated withdrawal notice.
    void ShowWithdrawTip();

    SIZZLE_DERIVED_FIELDS(InviteNewPanel, UIBase)

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    engine::Routine PlaceRmbAtEndOfFrame();
    void PlaceRmb();
};

}  // namespace sizzle
