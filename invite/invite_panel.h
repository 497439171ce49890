// InvitePanel: the task-oriented referral screen, a child of the invite controller's object. It
// shows the commission balance, the large task (invite N friends for a cash reward) with its
// progress bar, up to four small tasks, five invite slots with the first succeeded friends'
// avatars, and a tab with every friend and their activation progress or earnings.
//
// The task claims have no server operation, so a claim never waits for an answer: the panel is
// never blocked by one (an unmet small task still says why).
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/ui.h"
#include "invite/invite_beans.h"
#include "ui/ui_base.h"

namespace sizzle {

class InviteController;

class InvitePanel : public UIBase {
public:
    static constexpr int kInviteSlots = 5;
    static constexpr int kSmallTasks = 4;
    static constexpr float kBarWidth = 420;
    static constexpr float kBarHeight = 32;
    static constexpr float kAvatarSize = 112;
    static constexpr const char* kTaskUnmetTip = "未满足提现条件";

    // Set in the scene.
    engine::Rect rect;
    std::string tabSelect, tabNotSelect;    // tab pictures (sprite names)
    std::string itemActive, itemNotActive;  // friend row backgrounds (sprite names)
    // Looked up under the panel.
    engine::Ref<engine::Button> btn_tab_invite, btn_tab_friends;
    engine::Ref<engine::Text> text_desc, text_money, text_reward, text_reward_process, text_rmb;
    engine::Ref<engine::Image> image_process_bar;
    engine::Ref<engine::GameObject> list_invite, list_friends;
    engine::Ref<engine::Transform> list_friends_content;
    engine::Ref<engine::GameObject> list_friends_item;
    std::vector<engine::Ref<engine::GameObject>> inviteList;
    std::vector<engine::Ref<engine::GameObject>> friends_pool;
    bool tabInInvite = false;
    engine::Ref<InviteController> controller;
    std::shared_ptr<InviteInfoBean> data;
    bool loading = false;

    bool Block() const override { return loading; }
    void OnFetchInfo(const std::shared_ptr<InviteInfoBean>& record);
    void OnClickTab(bool isInvite);
    void ClaimSmallTask(const std::string& key, int needed);
    void ClaimLargeTask();
    void OnTaskServer(float amount);

    SIZZLE_DERIVED_FIELDS(InvitePanel, UIBase, tabSelect, tabNotSelect, itemActive, itemNotActive)

protected:
    void Awake() override;
    void Start() override;
    void OnEnable() override;

private:
    void Rebuild();
    void BuildFriends();
    void FillFriendRow(engine::GameObject* row, int number, const InviteFriendsBean& f);
    void BuildSmallTasks();
    void BuildLargeTask();
};

}  // namespace sizzle
