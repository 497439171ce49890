#include "invite/invite_panel.h"

#include <algorithm>
#include <cmath>

#include "base/qstring.h"
#include "engine/tween.h"
#include "engine/ui.h"
#include "invite/invite_controller.h"
#include "invite/invite_rows.h"
#include "invite/invite_texts.h"
#include "invite/ui_tool.h"
#include "ui/effect_panel.h"
#include "ui/ui_manager.h"

namespace sizzle {

using invite_ui::SetText;
using invite_ui::WithUI;

namespace {
void OpenShare() {
    WithUI([](UIManager& m) { m.ShowInviteShare(); });
}
}  // namespace

void InvitePanel::Awake() {
    // The controller is looked for on the direct parent only. Placed elsewhere in the scene, the
    // panel has no controller: it fetches nothing, and the task builders and claims return early.
    if (engine::Transform* parent = transform()->parent())
        controller = parent->gameObject()->GetComponent<InviteController>();
    text_desc = UITool::Find<engine::Text>(this, "top/large_task/text_desc");
    text_reward = UITool::Find<engine::Text>(this, "top/large_task/text_reward");
    text_reward_process = UITool::Find<engine::Text>(this, "top/large_task/text_invite_process");
    image_process_bar = UITool::Find<engine::Image>(this, "top/large_task/image_bar");
    text_money = UITool::Find<engine::Text>(this, "mid/text_money");
    text_rmb = UITool::Find<engine::Text>(this, "mid/text_rmb");
    list_invite = UITool::Find(this, "bottom/list_yqtx");
    list_friends = UITool::Find(this, "bottom/list_zytc");
    if (auto* c = UITool::Find(this, "bottom/list_zytc/ScrollView/Viewport/Content"))
        list_friends_content = c->transform();
    list_friends_item = UITool::Find(this, "bottom/list_zytc/ScrollView/Viewport/Content/Item");
    UITool::SetActive(list_friends_item.get(), false);
    btn_tab_invite = UITool::Find<engine::Button>(this, "bottom/tab1");
    btn_tab_friends = UITool::Find<engine::Button>(this, "bottom/tab2");

    inviteList.clear();
    for (int i = 1; i <= kInviteSlots; ++i) {
        engine::GameObject* slot = UITool::Find(this, "mid/invite_item_" + std::to_string(i));
        // A slot missing from the scene is still added, as an empty Ref, so that index i - 1 keeps
        // matching invite_item_i. BuildFriends skips the empty ones.
        inviteList.emplace_back(slot);
        UITool::BindClick(slot ? UITool::Find(slot->transform(), "btn_invite") : nullptr, OpenShare);
    }
    UITool::BindClick(UITool::Find(this, "top/large_task/btn_invite_now"), OpenShare);
    UITool::BindClick(UITool::Find(this, "top/large_task/btn_redeem_now"), [this] { ClaimLargeTask(); });
    UITool::BindClick(UITool::Find(this, "top/btn_back"), [this] { Back(); });
    UITool::BindClick(UITool::Find(this, "top/btn_help"),
                      [] { WithUI([](UIManager& m) { m.ShowInviteHelp(); }); });
    UITool::BindClick(UITool::Find(this, "mid/btn_redeem"),
                      [] { WithUI([](UIManager& m) { m.ShowInviteRedeem(); }); });
    UITool::BindClick(UITool::Find(this, "mid/btn_history"),
                      [] { WithUI([](UIManager& m) { m.ShowInviteRHistory(false); }); });
    UITool::BindClick(btn_tab_invite.get(), [this] { OnClickTab(true); });
    UITool::BindClick(btn_tab_friends.get(), [this] { OnClickTab(false); });
}

// Each leg of the pulse takes 0.4 s, so growing to 1.1 and shrinking back takes 0.8 s.
void InvitePanel::Start() {
    // The invite button pulses for good, on unscaled time so it moves while the game is paused.
    if (engine::GameObject* b = UITool::Find(this, "top/large_task/btn_invite_now"))
        engine::Tweens::Scale(b->transform(), 1.1f, 0.4f)
            ->SetLoops(-1, engine::LoopType::Yoyo)
            ->SetUpdate(true);
}

void InvitePanel::OnEnable() {
    InviteController* c = controller.get();
    if (c) {
        c->UpdateConfig();
        // Drawing the cached record first gives the player tasks and friends before the request is
        // answered. The two balance texts are not part of Rebuild and are set when OnFetchInfo
        // runs.
        if (c->GetInviteData()) {
            data = c->GetInviteData();
            Rebuild();
        }
        engine::Ref<InvitePanel> self(this);
        c->FetchInviteInfo([self](const std::shared_ptr<InviteInfoBean>& record) {
            if (InvitePanel* p = self.get()) p->OnFetchInfo(record);
        });
    }
    // Every enable returns to the invite tab. tabInInvite starts as false, so the first call is
    // not taken for a repeat and does set the pictures and lists.
    OnClickTab(true);
}

void InvitePanel::OnFetchInfo(const std::shared_ptr<InviteInfoBean>& record) {
    // A null record keeps the previous data and everything drawn from it.
    if (!record) return;
    data = record;
    const float cash = record->custom_invite.invite_cash;
    SetText(text_money.get(), invite_text::PointsText(cash));
    SetText(text_rmb.get(), "约" + invite_text::Fixed(cash, 3) + "元");
    Rebuild();
}

// The order matters for the success count: with a newly fetched record, BuildFriends reads
// invite_success before BuildLargeTask caps it at the large task's target.
void InvitePanel::Rebuild() {
    BuildFriends();
    BuildSmallTasks();
    BuildLargeTask();
}

void InvitePanel::BuildFriends() {
    if (!data) return;
    auto& invites = data->custom_invite.invites;
    // Moves active friends to the front, and the stable sort keeps the given order within each
    // group: flags 0, 1, 0, 1 put the second and fourth friends before the first and third. The
    // invite slots below take their friends from the front of this order.
    std::stable_sort(
        invites.begin(), invites.end(),
        [](const InviteFriendsBean& a, const InviteFriendsBean& b) { return a.active > b.active; });
    // Covers both the friends to show and rows left from a longer list. With 6 pooled rows and 4
    // friends, rows 0 to 3 are filled and rows 4 and 5 hidden. An index past the friends is always
    // inside the pool, because rows is the larger of the two sizes.
    const size_t rows = std::max(friends_pool.size(), invites.size());
    for (size_t i = 0; i < rows; ++i) {
        if (i < invites.size()) {
            engine::GameObject* row =
                invite_ui::Row(friends_pool, i, list_friends_item.get(), list_friends_content.get());
            if (row) FillFriendRow(row, static_cast<int>(i) + 1, invites[i]);
        } else {
            UITool::SetActive(friends_pool[i].get(), false);
        }
    }
    // The smallest of three limits: with 7 friends, 3 successes and 5 slots, three slots are
    // filled. A count of zero leaves the slots as they are.
    const int shown =
        std::min({static_cast<int>(invites.size()), data->custom_invite.invite_success, kInviteSlots});
    for (int i = 0; i < shown && static_cast<size_t>(i) < inviteList.size(); ++i) {
        engine::GameObject* slot = inviteList[static_cast<size_t>(i)].get();
        if (!slot) continue;
        const InviteFriendsBean& f = invites[static_cast<size_t>(i)];
        UITool::SetActive(UITool::Find(slot->transform(), "btn_invite"), false);
        auto* img = UITool::Find<engine::Image>(slot->transform(), "img_avatar");
        UITool::SetActive(img, true);
        SetText(slot, "text_desc", f.nickname);
        if (!f.headimgurl.empty()) invite_ui::LoadAvatar(img, f.headimgurl, kAvatarSize, kAvatarSize);
    }
}

// Rows are reused for different friends as the order changes, so the groups, background and texts
// are set again on each call. The number is the place in the sorted list, counted from 1.
void InvitePanel::FillFriendRow(engine::GameObject* row, int number, const InviteFriendsBean& f) {
    SetText(row, "text_num", std::to_string(number));
    SetText(row, "text_name", f.nickname);
    UITool::SetActive(UITool::Find(row->transform(), "obj_active"), f.active == 1);
    UITool::SetActive(UITool::Find(row->transform(), "not_active"), f.active == 0);
    auto* background = row->GetComponent<engine::Image>();
    if (f.active != 0) {
        if (background) background->spriteName = itemActive;
        SetText(row, "obj_active/text_txj", invite_text::Fixed(f.reward_money, 3));
        SetText(row, "obj_active/text_ljtx", QString::Format("{0}次", {f.assist}));
    } else {
        if (background) background->spriteName = itemNotActive;
        SetText(row, "not_active", QString::Format("激活进度：{0}/{1}", {f.progress, f.target}));
    }
}

void InvitePanel::BuildSmallTasks() {
    if (!data || !controller) return;
    for (int k = 1; k <= kSmallTasks; ++k) {
        const std::string key = std::to_string(k);
        const InviteTaskBean* task = controller->GetSmallTaskConfigByKey(key);
        // Tasks are keyed "1" to "4", and the same key finds the config, the claim entry and the
        // scene item. A task lacking its config or item is skipped without stopping the others.
        if (!task) continue;
        const auto& claims = data->custom_invite.task_claim_small;
        auto it = claims.find(key);
        // A task with no entry in the claim map counts as unclaimed, just like one whose entry is
        // 0.
        const bool claimed = it != claims.end() && it->second != 0;
        engine::GameObject* item =
            list_invite ? UITool::Find(list_invite->transform(), "Item_" + key) : nullptr;
        if (!item) continue;
        SetText(item, "text_title",
                QString::Format("拥有赚友{0}人", {invite_text::Fixed(task->target, 0, true)}));
        SetText(item, "text_amount", invite_text::Fixed(task->reward, 1) + "元");
        engine::GameObject* redeem = UITool::Find(item->transform(), "btn_redeem");
        UITool::SetActive(redeem, !claimed);
        UITool::SetActive(UITool::Find(item->transform(), "btn_no"), claimed);
        if (claimed || !redeem) continue;
        if (auto* b = redeem->GetComponent<engine::Button>()) {
            // Rebuild runs again with each record, so the earlier listener has to go first;
            // otherwise one click would send as many claims as there had been rebuilds.
            b->onClick.RemoveAllListeners();
            // Rounded up so a fractional target cannot be met early: 2.5 needs 3 friends. The
            // listener keeps its own copies of key and needed and does not read the config again
            // on a click.
            const int needed = static_cast<int>(std::ceil(task->target));
            b->onClick.AddListener([this, key, needed] { ClaimSmallTask(key, needed); });
        }
    }
}

void InvitePanel::BuildLargeTask() {
    if (!data || !controller) return;
    const InviteTaskBean& task = controller->GetLargeTaskConfig();
    CustomInviteBean& rec = data->custom_invite;
    SetText(text_reward.get(), invite_text::Shortest(task.reward) + "元");
    // The shared record keeps the capped count.
    rec.invite_success = std::min(rec.invite_success, static_cast<int>(task.target));
    SetText(text_reward_process.get(),
            QString::Format("{0}/{1}", {rec.invite_success, invite_text::Shortest(task.target)}));
    // With a target of 10 and 4 successes, 6 remain, the text reads 4/10 and the bar is 0.4 * 420
    // = 168 wide. With 12 successes the count is capped at 10, nothing remains and the bar is
    // full.
    const int remaining = std::max(0, static_cast<int>(std::ceil(task.target)) - rec.invite_success);
    SetText(text_desc.get(),
            QString::Format("再邀请<color=#FF0000>{0}</color>名赚友即可获得现金奖励", {remaining}));
    if (image_process_bar)
        if (engine::RectTransform* bar = image_process_bar->rectTransform()) {
            // A task without a target counts as done rather than drawing a bar of no size.
            const float share = task.target > 0 ? static_cast<float>(rec.invite_success) / task.target : 1.0f;
            bar->sizeDelta({share * kBarWidth, kBarHeight});
        }
    // A claim flag of 1 hides the whole block. Otherwise exactly one of the two buttons below
    // shows: invite while friends are still needed, redeem once none remain.
    UITool::SetActive(UITool::Find(this, "top/large_task"), rec.task_claim_large != 1);
    UITool::SetActive(UITool::Find(this, "top/large_task/btn_invite_now"), remaining > 0);
    UITool::SetActive(UITool::Find(this, "top/large_task/btn_redeem_now"), remaining == 0);
}

void InvitePanel::OnClickTab(bool isInvite) {
    // A click on the tab already open does nothing. Pictures and lists therefore change only here,
    // together with tabInInvite, and must not be switched elsewhere without updating that flag.
    if (isInvite == tabInInvite) return;
    tabInInvite = isInvite;
    if (btn_tab_invite)
        if (auto* img = btn_tab_invite->GetComponent<engine::Image>())
            img->spriteName = isInvite ? tabSelect : tabNotSelect;
    if (btn_tab_friends)
        if (auto* img = btn_tab_friends->GetComponent<engine::Image>())
            img->spriteName = isInvite ? tabNotSelect : tabSelect;
    UITool::SetActive(list_invite.get(), isInvite);
    UITool::SetActive(list_friends.get(), !isInvite);
}

void InvitePanel::ClaimSmallTask(const std::string& key, int needed) {
    if (loading || !data || !controller) return;
    // The button is visible for any unclaimed task, so the count is checked at the click: with 3
    // needed, 2 successes bring the tip and 3 go on to the claim.
    if (data->custom_invite.invite_success < needed) {
        EffectPanel::ShowTips(kTaskUnmetTip);
        return;
    }
    // Nothing answers a claim, so the panel does not wait for one.
    engine::Ref<InvitePanel> self(this);
    // std::stoi throws on text that is not a number; the keys come from BuildSmallTasks, which
    // makes them from integers.
    controller->InviteSmallTask(std::stoi(key), [self](float amount) {
        if (InvitePanel* p = self.get()) p->OnTaskServer(amount);
    });
}

// Makes no count check of its own: BuildLargeTask shows the button bound to this method only when
// no friends remain to be invited. The record is not read, so unlike ClaimSmallTask it does not
// require data.
void InvitePanel::ClaimLargeTask() {
    if (loading || !controller) return;
    engine::Ref<InvitePanel> self(this);
    controller->InviteLargeTask([self](float amount) {
        if (InvitePanel* p = self.get()) p->OnTaskServer(amount);
    });
}

// Shared end of both kinds of claim. It passes on the amount given by the controller and leaves
// the record alone, so the task items keep their state until the next Rebuild.
void InvitePanel::OnTaskServer(float amount) {
    loading = false;
    WithUI([amount](UIManager& m) { m.ShowInviteRSuccess(amount); });
}

}  // namespace sizzle
