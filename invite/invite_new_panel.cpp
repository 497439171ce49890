/*
 * Drives the referral home screen: balance, friend counts, a rotating withdrawal notice and the
 * buttons to the other invite panels. Enabling it copies the configuration, asks the controller
 * for the record and starts the notice timer; disabling it stops the timer. The record comes back
 * through OnFetchInfo, which fills the texts and then places the yuan text beside the points text.
 * The first-visit help is handled apart from this, by a delayed check in OnShow.
 */
#include "invite/invite_new_panel.h"

#include "base/game_tool.h"
#include "base/qstring.h"
#include "engine/ui.h"
#include "invite/invite_controller.h"
#include "invite/invite_rows.h"
#include "invite/invite_texts.h"
#include "invite/ui_tool.h"
#include "storage/local_data_tool.h"
#include "ui/ui_manager.h"

namespace sizzle {

using invite_ui::WithUI;

void InviteNewPanel::Awake() {
    text_tips = UITool::Find<engine::Text>(this, "Content/top/img_mbg/text_mtips");
    text_tcj = UITool::Find<engine::Text>(this, "Content/mid/text_tcj");
    text_rmb = UITool::Find<engine::Text>(this, "Content/mid/text_rmb");
    text_total = UITool::Find<engine::Text>(this, "Content/mid/invite_success/text_count");
    text_ing = UITool::Find<engine::Text>(this, "Content/mid/invite_ing/text_count");
    UITool::BindClick(UITool::Find(this, "Content/bottom/bg/btn_invite"),
                      [] { WithUI([](UIManager& m) { m.ShowInviteShare(); }); });
    UITool::BindClick(UITool::Find(this, "Content/mid/btn_redeem"),
                      [] { WithUI([](UIManager& m) { m.ShowInviteRedeem(); }); });
    UITool::BindClick(UITool::Find(this, "Content/mid/btn_history"),
                      [] { WithUI([](UIManager& m) { m.ShowInviteRHistory(false); }); });
    UITool::BindClick(UITool::Find(this, "Content/top/btn_back"), [this] { Back(); });
    UITool::BindClick(UITool::Find(this, "Content/top/btn_help"),
                      [] { WithUI([](UIManager& m) { m.ShowInviteHelp(); }); });
    UITool::BindClick(UITool::Find(this, "Content/mid/invite_success"),
                      [] { WithUI([](UIManager& m) { m.ShowInviteRecord(true); }); });
    UITool::BindClick(UITool::Find(this, "Content/mid/invite_ing"),
                      [] { WithUI([](UIManager& m) { m.ShowInviteRecord(false); }); });
}

void InviteNewPanel::OnEnable() {
    if (InviteController* c = InviteController::Instance()) {
        c->UpdateConfig();
        engine::Ref<InviteNewPanel> self(this);
        // The panel becomes the controller's record callback, so a later redeem answer refreshes
        // the balance here too. The reference is tested because the controller can keep the
        // callback longer than the panel exists.
        c->FetchInviteInfo([self](const std::shared_ptr<InviteInfoBean>& record) {
            if (InviteNewPanel* p = self.get()) p->OnFetchInfo(record);
        });
    }
    // The notice runs at once and then every minute of real time while the screen is up.
    tipsSequence.Cancel();
    ShowWithdrawTip();
    engine::Ref<InviteNewPanel> self(this);
    tipsSequence = world()->Repeat(
        kTipInterval,
        [self] {
            if (InviteNewPanel* p = self.get()) p->ShowWithdrawTip();
        },
        engine::Clock::Real, kTipInterval);
}

void InviteNewPanel::OnDisable() {
    tipsSequence.Cancel();
}

// The first-visit flag is tested after the activity check and inside the delay, so leaving early
// does not use up the one automatic help. -1 stands for never stored; writing 1 before the panel
// opens keeps later visits from opening it again.
void InviteNewPanel::OnShow(const std::any&) {
    engine::Ref<InviteNewPanel> self(this);
    GameTool::DelayAction(
        [self] {
            // Only over the screen itself: a player who has left it within the delay sees no help.
            if (!self || !self->gameObject()->activeInHierarchy()) return;
            if (LocalDataTool::GetInt(kFirstEnterKey, -1) != -1) return;
            LocalDataTool::SetInt(kFirstEnterKey, 1);
            WithUI([](UIManager& m) { m.ShowInviteHelp(); });
        },
        kHelpDelay);
}

void InviteNewPanel::OnFetchInfo(const std::shared_ptr<InviteInfoBean>& record) {
    if (!record) return;
    data = record;
    const float cash = record->custom_invite.invite_cash;
    invite_ui::SetText(text_tcj.get(), invite_text::PointsText(cash));
    invite_ui::SetText(text_rmb.get(), invite_text::YuanText(cash));
    if (InviteController* c = InviteController::Instance()) {
        // The counts can be read here because the controller rebuilds both lists before it calls
        // back.
        invite_ui::SetText(text_total.get(), std::to_string(c->GetInviteSuccessList().size()));
        invite_ui::SetText(text_ing.get(), std::to_string(c->GetInviteIngList().size()));
    }
    // The yuan text follows the points text once the frame's layout is done.
    if (isActiveAndEnabled())
        StartCoroutine(PlaceRmbAtEndOfFrame());
    else
        PlaceRmb();
}

engine::Routine InviteNewPanel::PlaceRmbAtEndOfFrame() {
    co_await engine::EndOfFrame();
    PlaceRmb();
}

void InviteNewPanel::PlaceRmb() {
    engine::RectTransform* tcj = text_tcj ? text_tcj->rectTransform() : nullptr;
    engine::RectTransform* rmb = text_rmb ? text_rmb->rectTransform() : nullptr;
    if (!tcj || !rmb) return;
    // The yuan text starts where the points text ends: at x 10 and width 120 it goes to 130 plus
    // kRmbGap. Its height is fixed at kRmbY.
    rmb->anchoredPosition({tcj->anchoredPosition().x + tcj->rect().width + kRmbGap, kRmbY});
}

// The notice does not reflect a real withdrawal: name, time and amount are random picks and no
// server data is involved. The time is always in the past, as at least 300 is subtracted from the
// current timestamp.
void InviteNewPanel::ShowWithdrawTip() {
    InviteController* c = InviteController::Instance();
    engine::World* w = world();
    if (!c || !w) return;
    std::string name = c->GetOneUserName();
    int ago = w->random().Range(300, 86400);
    // The size of nums is the exclusive upper bound, so the index stays in range as long as the
    // list has an entry.
    int amount = nums[static_cast<size_t>(w->random().Range(0, static_cast<int>(nums.size())))];
    std::string time = GameTool::GetTimestampFormat(GameTool::GetTimestamp() - ago, "MM-dd HH:mm:ss");
    invite_ui::SetText(text_tips.get(), QString::Format("{0}玩家{1}提成金提现 <color=#FFF700FF>{2}元</color>",
                                                        {time, name, amount}));
}

}  // namespace sizzle
