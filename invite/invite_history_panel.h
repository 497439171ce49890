// InviteRHistoryPanel: the two histories of the referral system on two tabs: commission entries
// (only those earned through adverts, type "ad") and redemptions with their state. Rows are
// pooled; the redeem history is asked for afresh each time the panel is shown.
#pragma once
#include <vector>

#include "engine/math.h"
#include "invite/invite_beans.h"
#include "ui/ui_base.h"

namespace sizzle {

class InviteRHistoryPanel : public UIBase {
public:
    static constexpr float kAvatarSize = 120;
    static const engine::Color pink;
    static const engine::Color green;
    static const engine::Color lightBlue;

    engine::Ref<engine::GameObject> btn_cf, btn_cf_disable, btn_redeem, btn_redeem_disable;
    engine::Ref<engine::GameObject> list_pay, list_redeem;
    engine::Ref<engine::Transform> list_redeem_content, list_cash_content;
    engine::Ref<engine::GameObject> rHistoryItem, cHiStoryItem;
    std::vector<engine::Ref<engine::GameObject>> redeem_pool, cash_pool;
    std::vector<InviteRHistory> redeem_datas;
    std::vector<InviteCHistory> cash_datas;
    bool showRedeem = false;

    // `data`: true shows the redeem tab, false the commission tab.
    void OnShow(const std::any& data) override;
    void SelectTab(bool redeem);
    void BuildRedeemList();
    void BuildCashList();

    SIZZLE_DERIVED_FIELDS(InviteRHistoryPanel, UIBase)

protected:
    void Awake() override;
};

}  // namespace sizzle
