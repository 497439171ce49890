// InviteRedeemPanel: redeeming commission in one of the configured amounts (up to six option
// slots). A redeem is refused with a tip when no option is chosen, when the option has no chance
// left today or when the balance is short; otherwise it is sent and the panel blocks "back"
// while the request is on its way.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/math.h"
#include "engine/ui.h"
#include "ui/ui_base.h"

namespace sizzle::HttpModule {
class APIRequest;
}

namespace sizzle {

class InviteRedeemPanel : public UIBase {
public:
    static constexpr int kSlots = 6;
    static const engine::Color red;
    static const engine::Color white;

    // Pictures of a selected and a plain option slot (sprite names, set in the scene).
    std::string selectSpr;
    std::string normalSpr;
    std::vector<engine::Ref<engine::GameObject>> items;  // slots 1..6
    engine::Ref<engine::Text> text_money;
    engine::Ref<engine::Text> text_rmb;
    engine::Ref<engine::Transform> selectTrans;
    int selectItem = -1;
    bool isInited = false;
    bool loading = false;

    // Blocked only while a redeem request is on its way: an answer that ends it without success
    // (an error code, a lost connection, a log-out) releases the panel.
    bool Block() const override;
    void OnShow(const std::any& data) override;
    void OnClickItem(int index);
    void OnClickRedeem();
    void OnClickHistory();

    SIZZLE_DERIVED_FIELDS(InviteRedeemPanel, UIBase, selectSpr, normalSpr)

protected:
    void Awake() override;
    void Update() override;

private:
    void Refresh();
    void BuildOptions();
    void Paint(int index, bool selected);
    bool RedeemUnderWay() const;
    std::weak_ptr<HttpModule::APIRequest> pending_;
};

}  // namespace sizzle
