// InviteRecordPanel: the friend records of the referral home screen, on two tabs: the friends
// who activated (with what each brought today and in total) and those still in progress (with
// when they were invited and whether they registered). Rows are pooled.
#pragma once
#include <vector>

#include "ui/ui_base.h"

namespace sizzle {

struct InviteFriendsBean;

class InviteRecordPanel : public UIBase {
public:
    static constexpr float kAvatarSize = 120;

    engine::Ref<engine::GameObject> tab1, tab_disable_1, tab2, tab_disable_2;
    engine::Ref<engine::GameObject> success_list, ing_list;
    engine::Ref<engine::Transform> success_content, ing_content;
    engine::Ref<engine::GameObject> success_item, ing_item;
    std::vector<engine::Ref<engine::GameObject>> success_pool, ing_pool;
    bool showSuccess = true;

    // `data`: true shows the succeeded tab.
    void OnShow(const std::any& data) override;
    void SelectTab(bool success);

    SIZZLE_DERIVED_FIELDS(InviteRecordPanel, UIBase)

protected:
    void Awake() override;

private:
    void BuildSuccess(const std::vector<InviteFriendsBean>& friends);
    void BuildIng(const std::vector<InviteFriendsBean>& friends);
};

}  // namespace sizzle
