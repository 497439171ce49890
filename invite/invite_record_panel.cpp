#include "invite/invite_record_panel.h"

#include "base/qstring.h"
#include "engine/ui.h"
#include "invite/invite_controller.h"
#include "invite/invite_rows.h"
#include "invite/invite_texts.h"
#include "invite/ui_tool.h"

namespace sizzle {

using invite_ui::SetText;

void InviteRecordPanel::Awake() {
    tab1 = UITool::Find(this, "Bg/list_bg/tab1");
    tab_disable_1 = UITool::Find(this, "Bg/list_bg/tab_disable_1");
    tab2 = UITool::Find(this, "Bg/list_bg/tab2");
    tab_disable_2 = UITool::Find(this, "Bg/list_bg/tab_disable_2");
    success_list = UITool::Find(this, "Bg/list_bg/success_list");
    ing_list = UITool::Find(this, "Bg/list_bg/ing_list");
    // Content stays null when its node is missing. Row then returns nullptr for a row it would
    // have to clone, and the build loop stops there.
    if (auto* c = UITool::Find(this, "Bg/list_bg/success_list/success_view/Viewport/Content"))
        success_content = c->transform();
    if (auto* c = UITool::Find(this, "Bg/list_bg/ing_list/ing_view/Viewport/Content"))
        ing_content = c->transform();
    success_item = UITool::Find(this, "Bg/list_bg/success_list/success_view/Viewport/Content/Item");
    ing_item = UITool::Find(this, "Bg/list_bg/ing_list/ing_view/Viewport/Content/Item");
    // The templates lie inside the Content that receives the clones, so a visible template would
    // appear as an extra row. Row activates each clone itself, so hiding the template does not
    // hide the rows.
    UITool::SetActive(success_item.get(), false);
    UITool::SetActive(ing_item.get(), false);
    // Only the tab_disable nodes take clicks: each is visible just while the other tab is open,
    // and the open tab needs no click.
    UITool::BindClick(tab_disable_1.get(), [this] { SelectTab(true); });
    UITool::BindClick(tab_disable_2.get(), [this] { SelectTab(false); });
    UITool::BindClick(UITool::Find(this, "Bg/top/btn_close"), [this] { Back(); });
}

void InviteRecordPanel::OnShow(const std::any& data) {
    // The pointer form of any_cast gives null instead of throwing when data is empty or holds
    // another type. The tab chosen last is then kept, which is the success tab at first.
    if (const bool* flag = std::any_cast<bool>(&data))
        SelectTab(*flag);
    else
        SelectTab(showSuccess);
    if (InviteController* c = InviteController::Instance()) {
        BuildSuccess(c->GetInviteSuccessList());
        BuildIng(c->GetInviteIngList());
    }
}

// Each pair has exactly one active node. With success true, tab1, tab_disable_2 and success_list
// show while their counterparts are hidden.
void InviteRecordPanel::SelectTab(bool success) {
    showSuccess = success;
    UITool::SetActive(tab1.get(), success);
    UITool::SetActive(tab_disable_1.get(), !success);
    UITool::SetActive(tab2.get(), !success);
    UITool::SetActive(tab_disable_2.get(), success);
    UITool::SetActive(success_list.get(), success);
    UITool::SetActive(ing_list.get(), !success);
}

void InviteRecordPanel::BuildSuccess(const std::vector<InviteFriendsBean>& friends) {
    for (size_t i = 0; i < friends.size(); ++i) {
        const InviteFriendsBean& f = friends[i];
        engine::GameObject* row = invite_ui::Row(success_pool, i, success_item.get(), success_content.get());
        // A row that cannot be cloned means the template or content is missing, which the next
        // index would not change.
        if (!row) break;
        SetText(row, "text_name", f.nickname);
        SetText(row, "text_times", QString::Format("贡献:{0}次", {f.assist}));
        // The record holds yuan and the row shows points: 0.3 yuan reads as "3,000" before any
        // words PointsText's caller might add.
        SetText(row, "today/text_amount", invite_text::PointsText(f.daily_reward_money));
        SetText(row, "total/text_amount", invite_text::PointsText(f.reward_money));
        invite_ui::LoadAvatar(UITool::Find<engine::Image>(row->transform(), "image_avatar"), f.headimgurl,
                              kAvatarSize, kAvatarSize);
    }
    // Rows left from a longer list are hidden, not destroyed: after five friends, a list of three
    // hides pool entries 3 and 4.
    invite_ui::HideRowsFrom(success_pool, friends.size());
    engine::GameObject* list = success_list.get();
    SetText(list, "bg_txt/text_total",
            QString::Format("有效好友：<color=#FF4784>{0}人</color>", {friends.size()}));
    // SetText accepts a null list, but list->transform() does not, hence the check. The call also
    // runs for a filled list, to take the empty picture away again.
    UITool::SetActive(list ? UITool::Find(list->transform(), "image_empty") : nullptr, friends.empty());
}

// Works like BuildSuccess but on ing_pool; the pools must stay apart because their rows are cloned
// from different templates under different parents.
void InviteRecordPanel::BuildIng(const std::vector<InviteFriendsBean>& friends) {
    for (size_t i = 0; i < friends.size(); ++i) {
        const InviteFriendsBean& f = friends[i];
        engine::GameObject* row = invite_ui::Row(ing_pool, i, ing_item.get(), ing_content.get());
        if (!row) break;
        SetText(row, "text_name", f.nickname);
        // An empty created_at stays an empty text; otherwise the row shows the local time as
        // "yyyy-MM-dd HH:mm:ss".
        SetText(row, "text_times", InviteController::ConvertUtcTime2LocalTime(f.created_at));
        SetText(row, "text_status", f.not_register ? "未注册" : "未提现");
        invite_ui::LoadAvatar(UITool::Find<engine::Image>(row->transform(), "image_avatar"), f.headimgurl,
                              kAvatarSize, kAvatarSize);
    }
    invite_ui::HideRowsFrom(ing_pool, friends.size());
    engine::GameObject* list = ing_list.get();
    SetText(list, "bg_txt/text_total",
            QString::Format("等待激活：<color=#FF4784>{0}人</color>", {friends.size()}));
    UITool::SetActive(list ? UITool::Find(list->transform(), "image_empty") : nullptr, friends.empty());
}

}  // namespace sizzle
