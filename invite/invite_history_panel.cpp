/*
 * Shows commission entries and redemptions as pooled rows on two tabs. OnShow copies the
 * controller's last histories and builds both lists at once, so the panel has content before any
 * answer arrives; a fresh redeem history then replaces that copy and rebuilds its list. The
 * commission list is drawn from the stored history alone. Both builders reuse rows by entry index
 * and hide what is left over, so they can be run repeatedly on changed data.
 */
#include "invite/invite_history_panel.h"

#include "base/qstring.h"
#include "engine/ui.h"
#include "invite/invite_controller.h"
#include "invite/invite_rows.h"
#include "invite/invite_texts.h"
#include "invite/ui_tool.h"

namespace sizzle {

using invite_ui::SetText;

// Colour of a failed redemption (status 4).
const engine::Color InviteRHistoryPanel::pink{0.84f, 0.18f, 0.27f, 1};
const engine::Color InviteRHistoryPanel::green{0.14f, 0.76f, 0.36f, 1};
// Despite its name this is a reddish brown, with red the strongest component; it marks a paid
// redemption (status 3).
const engine::Color InviteRHistoryPanel::lightBlue{0.66f, 0.36f, 0.22f, 1};

void InviteRHistoryPanel::Awake() {
    btn_cf = UITool::Find(this, "Bg/list_bg/tab1");
    btn_cf_disable = UITool::Find(this, "Bg/list_bg/tab_disable_1");
    btn_redeem = UITool::Find(this, "Bg/list_bg/tab2");
    btn_redeem_disable = UITool::Find(this, "Bg/list_bg/tab_disable_2");
    list_pay = UITool::Find(this, "Bg/list_bg/pay_list");
    list_redeem = UITool::Find(this, "Bg/list_bg/redeem_list");
    if (auto* c = UITool::Find(this, "Bg/list_bg/pay_list/pay_view/Viewport/Content"))
        list_cash_content = c->transform();
    if (auto* c = UITool::Find(this, "Bg/list_bg/redeem_list/redeem_view/Viewport/Content"))
        list_redeem_content = c->transform();
    cHiStoryItem = UITool::Find(this, "Bg/list_bg/pay_list/pay_view/Viewport/Content/Item");
    rHistoryItem = UITool::Find(this, "Bg/list_bg/redeem_list/redeem_view/Viewport/Content/Item");
    // The items inside the two Content nodes are the templates that rows are made from, so they
    // are hidden to keep them from showing as entries.
    UITool::SetActive(cHiStoryItem.get(), false);
    UITool::SetActive(rHistoryItem.get(), false);
    // Only the unselected look of a tab is bound, as SelectTab shows that object just when the
    // other tab is open.
    UITool::BindClick(btn_cf_disable.get(), [this] { SelectTab(false); });
    UITool::BindClick(btn_redeem_disable.get(), [this] { SelectTab(true); });
    UITool::BindClick(UITool::Find(this, "Bg/top/btn_close"), [this] { Back(); });
}

void InviteRHistoryPanel::OnShow(const std::any& data) {
    // Shown again from the stack (no data): the tab stays.
    const bool* redeem = std::any_cast<bool>(&data);
    // The pointer form of any_cast yields null instead of throwing when no bool was passed.
    // showRedeem starts as false, so a first showing without data opens the commission tab.
    SelectTab(redeem ? *redeem : showRedeem);
    InviteController* c = InviteController::Instance();
    // Cleared first, so that without a controller or a stored history the panel shows empty lists
    // and not the entries of its last showing.
    redeem_datas.clear();
    cash_datas.clear();
    if (c) {
        if (const auto& r = c->GetInviteRHistories()) redeem_datas = r->custom_invite_redeem_history;
        if (const auto& h = c->GetInviteCHistories()) cash_datas = h->custom_invite_cash_history;
        engine::Ref<InviteRHistoryPanel> self(this);
        c->InviteRHistory([self](const InviteRHistoryBean& fresh) {
            InviteRHistoryPanel* p = self.get();
            if (!p) return;
            // The data is taken even when the panel is hidden, but rows are only rebuilt while it
            // is active; the next OnShow builds them anyway.
            p->redeem_datas = fresh.custom_invite_redeem_history;
            if (p->gameObject()->activeInHierarchy()) p->BuildRedeemList();
        });
    }
    BuildRedeemList();
    BuildCashList();
}

// Every tab has a selected and an unselected object, and exactly one of the two is active. With
// redeem true, btn_redeem, list_redeem and btn_cf_disable are on and the other three are off.
void InviteRHistoryPanel::SelectTab(bool redeem) {
    showRedeem = redeem;
    UITool::SetActive(btn_cf.get(), !redeem);
    UITool::SetActive(list_pay.get(), !redeem);
    UITool::SetActive(btn_cf_disable.get(), redeem);
    UITool::SetActive(btn_redeem.get(), redeem);
    UITool::SetActive(list_redeem.get(), redeem);
    UITool::SetActive(btn_redeem_disable.get(), !redeem);
}

void InviteRHistoryPanel::BuildRedeemList() {
    float total = 0;
    for (size_t i = 0; i < redeem_datas.size(); ++i) {
        const InviteRHistory& h = redeem_datas[i];
        // Added before the row is made, so an entry whose row could not be made still counts: 1, 2
        // and 5 yuan total 8.
        total += h.money;
        engine::GameObject* row =
            invite_ui::Row(redeem_pool, i, rHistoryItem.get(), list_redeem_content.get());
        if (!row) continue;
        SetText(row, "text_name", invite_text::Shortest(h.money) + "元-提现至微信");
        SetText(row, "text_time", InviteController::ConvertUtcTime2LocalTime(h.created_at));
        SetText(row, "amount/text_amount", "-" + invite_text::PointsRounded(h.money));
        if (auto* desc = UITool::Find<engine::Text>(row->transform(), "text_desc")) {
            if (h.status == 3) {
                desc->text = "已到账";
                desc->color = lightBlue;
            } else if (h.status == 4) {
                desc->text = "提现失败";
                desc->color = pink;
            } else {
                desc->text = "提现中";
                desc->color = green;
            }
        }
    }
    // Rows past the entries are left from a longer list: with 3 entries and 5 pooled rows, hiding
    // starts at index 3.
    invite_ui::HideRowsFrom(redeem_pool, redeem_datas.size());
    engine::GameObject* list = list_redeem.get();
    SetText(list, "total/text_total",
            QString::Format("累计提现:<color=#995800>{0}元</color>", {invite_text::Shortest(total)}));
    UITool::SetActive(list ? UITool::Find(list->transform(), "image_empty") : nullptr, redeem_datas.empty());
}

void InviteRHistoryPanel::BuildCashList() {
    InviteController* c = InviteController::Instance();
    for (size_t i = 0; i < cash_datas.size(); ++i) {
        const InviteCHistory& h = cash_datas[i];
        // Only advert commission is listed; other entries keep their row hidden.
        if (h.type != "ad") {
            // The row at this index may have shown an advert entry in an earlier build, so it is
            // hidden explicitly. If the pool does not reach this far there is nothing to hide.
            if (i < cash_pool.size()) UITool::SetActive(cash_pool[i].get(), false);
            continue;
        }
        // Rows keep the entries' positions, so earlier hidden rows may still have to be made.
        while (cash_pool.size() < i &&
               invite_ui::Row(cash_pool, cash_pool.size(), cHiStoryItem.get(), list_cash_content.get()))
            UITool::SetActive(cash_pool.back().get(), false);
        // Row i belongs to entry i. With an empty pool and an advert entry only at index 2, the
        // loop above first makes rows 0 and 1 and hides them, then this call makes row 2. The loop
        // also stops when a row cannot be made.
        engine::GameObject* row = invite_ui::Row(cash_pool, i, cHiStoryItem.get(), list_cash_content.get());
        if (!row) continue;
        SetText(row, "text_time", InviteController::ConvertUtcTime2LocalTime(h.created_at));
        // The friend is looked up in the current record, so a guest who is not among its invites
        // is shown under the anonymous name.
        const InviteFriendsBean* f = c ? c->GetFriendsNameByID(h.guest) : nullptr;
        SetText(row, "text_name", f ? f->nickname : "匿名用户");
        if (f)
            invite_ui::LoadAvatar(UITool::Find<engine::Image>(row->transform(), "image_avatar"),
                                  f->headimgurl, kAvatarSize, kAvatarSize);
        SetText(row, "today/text_amount", "+" + invite_text::PointsRounded(h.amount));
    }
    invite_ui::HideRowsFrom(cash_pool, cash_datas.size());
    // This total is the record's invite_cash_today, not a sum of the rows above, so the two need
    // not agree.
    SetText(list_pay.get(), "total/text_total",
            QString::Format("今日累计财富:<color=#995800>{0}元</color>",
                            {invite_text::Shortest(c ? c->GetTodayReward() : 0.0f)}));
}

}  // namespace sizzle
