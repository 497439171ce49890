#include "invite/invite_redeem_panel.h"

#include "engine/ui.h"
#include "invite/invite_controller.h"
#include "invite/invite_rows.h"
#include "invite/invite_texts.h"
#include "invite/ui_tool.h"
#include "net/api_request.h"
#include "net/http_api_manager.h"
#include "ui/effect_panel.h"
#include "ui/ui_manager.h"

namespace sizzle {

const engine::Color InviteRedeemPanel::red{189 / 255.0f, 95 / 255.0f, 49 / 255.0f, 1};
const engine::Color InviteRedeemPanel::white{255 / 255.0f, 254 / 255.0f, 231 / 255.0f, 1};

void InviteRedeemPanel::Awake() {
    text_money = UITool::Find<engine::Text>(this, "Bg/top/money/text_money");
    text_rmb = UITool::Find<engine::Text>(this, "Bg/top/text_rmb");
    items.clear();
    for (int i = 1; i <= kSlots; ++i) {
        engine::GameObject* slot = UITool::Find(this, "Bg/mid/Items/item_" + std::to_string(i));
        // A missing slot still gets a null entry, so items[i - 1] stays slot i for those after it.
        items.emplace_back(slot);
        UITool::BindClick(slot, [this, i] { OnClickItem(i); });
    }
    UITool::BindClick(UITool::Find(this, "Bg/btn_close"), [this] { Back(); });
    UITool::BindClick(UITool::Find(this, "Bg/btn_redeem"), [this] { OnClickRedeem(); });
    UITool::BindClick(UITool::Find(this, "Bg/btn_history"), [this] { OnClickHistory(); });
}

// The weak pointer does not keep the request alive, so a request already released counts as ended.
bool InviteRedeemPanel::RedeemUnderWay() const {
    auto req = pending_.lock();
    return req && req->InFlight();
}

// Both conditions matter: the success callback frees the panel by clearing loading, and a request
// that ended otherwise frees it even before Update has tidied up.
bool InviteRedeemPanel::Block() const {
    return loading && RedeemUnderWay();
}

void InviteRedeemPanel::Update() {
    if (loading && !RedeemUnderWay()) {
        loading = false;
        pending_.reset();
    }
}

void InviteRedeemPanel::OnShow(const std::any&) {
    Refresh();
}

void InviteRedeemPanel::Refresh() {
    InviteController* c = InviteController::Instance();
    const float cash = c ? c->GetInviteMoney() : 0;
    invite_ui::SetText(text_money.get(), invite_text::Shortest(invite_text::Points(cash)));
    invite_ui::SetText(text_rmb.get(), invite_text::YuanText(cash));
    BuildOptions();
}

void InviteRedeemPanel::BuildOptions() {
    InviteController* c = InviteController::Instance();
    // Without a controller or a config the pointer is null and n is 0, so the loop below hides
    // every slot.
    const auto* redeem = c && c->GetRedeemConfig() ? &*c->GetRedeemConfig() : nullptr;
    const int n = redeem ? static_cast<int>(redeem->size()) : 0;
    for (int i = 1; i <= kSlots; ++i) {
        engine::GameObject* slot =
            items.size() >= static_cast<size_t>(i) ? items[static_cast<size_t>(i - 1)].get() : nullptr;
        bool shown = false;
        // Config keys are slot numbers as text. With entries "1" to "3", n is 3 and slots 4 to 6
        // are hidden.
        if (redeem && i <= n)
            if (auto it = redeem->find(std::to_string(i)); it != redeem->end()) {
                shown = true;
                invite_ui::SetText(slot, "text_amount", invite_text::Shortest(it->second) + "元");
            }
        UITool::SetActive(slot, shown);
    }
    // Preselects slot 1 once, on the first build that has options. Without isInited a later
    // Refresh would call OnClickItem(1) again and, since a second click deselects, drop the
    // choice.
    if (!isInited && n > 0) {
        isInited = true;
        OnClickItem(1);
    }
}

// Changes only the look of a slot and, when selecting, selectTrans. Keeping selectItem and
// clearing selectTrans is left to OnClickItem.
void InviteRedeemPanel::Paint(int index, bool selected) {
    if (index < 1 || static_cast<size_t>(index) > items.size()) return;
    engine::GameObject* slot = items[static_cast<size_t>(index - 1)].get();
    if (!slot) return;
    if (auto* img = slot->GetComponent<engine::Image>()) img->spriteName = selected ? selectSpr : normalSpr;
    if (engine::Transform* t = slot->transform()->Find("text_amount"))
        if (auto* text = t->gameObject()->GetComponent<engine::Text>()) text->color = selected ? white : red;
    if (selected) selectTrans = slot->transform();
}

// A click toggles. With slot 2 selected, clicking 3 paints 2 plain and 3 selected; clicking 3
// again leaves selectItem at -1.
void InviteRedeemPanel::OnClickItem(int index) {
    if (index == selectItem) {
        Paint(index, false);
        selectItem = -1;
        selectTrans.reset();
        return;
    }
    if (selectItem != -1) Paint(selectItem, false);
    Paint(index, true);
    selectItem = index;
}

namespace {
// What a refused redeem shows when the server gives no message of its own.
constexpr const char* kTipRedeemRefused = "提现失败，请稍后再试";
}  // namespace

void InviteRedeemPanel::OnClickRedeem() {
    if (Block()) return;
    if (selectItem == -1) {
        EffectPanel::ShowTips("请选择提现金额");
        return;
    }
    InviteController* c = InviteController::Instance();
    if (!c) return;
    const std::string key = std::to_string(selectItem);
    int chances = 0;
    if (const auto* chance = c->GetRedeemData())
        if (auto it = chance->find(key); it != chance->end()) chances = it->second;
    if (chances <= 0) {
        EffectPanel::ShowTips("已达当日最大提现次数，\n请明日再来提现");
        return;
    }
    float amount = 0;
    if (const auto& redeem = c->GetRedeemConfig())
        if (auto it = redeem->find(key); it != redeem->end()) amount = it->second;
    if (c->GetInviteMoney() < amount) {
        EffectPanel::ShowTips("提成金不足，\n请和好友多多努力");
        return;
    }
    engine::Ref<InviteRedeemPanel> self(this);
    auto req = c->InviteRedeem(
        selectItem,
        [self](float paid) {
            InviteRedeemPanel* p = self.get();
            if (!p) return;
            p->loading = false;
            p->pending_.reset();
            invite_ui::WithUI([paid](UIManager& m) { m.ShowInviteRSuccess(paid); });
        },
        [self](int64_t code, const std::string& message) {
            // The redeem ended without success: the panel takes clicks again. A refusal of the
            // server says why; an answer that is no answer has shown the lost-connection prompt.
            if (InviteRedeemPanel* p = self.get()) {
                p->loading = false;
                p->pending_.reset();
            }
            if (code != HttpAPIManager::kNoEnvelopeCode)
                EffectPanel::ShowTips(message.empty() ? kTipRedeemRefused : message);
        });
    if (!req) return;
    pending_ = req;
    loading = true;
}

void InviteRedeemPanel::OnClickHistory() {
    // Brings the balance and options up to date before the history covers them; the selection
    // survives because isInited is already set.
    Refresh();
    invite_ui::WithUI([](UIManager& m) { m.ShowInviteRHistory(true); });
}

}  // namespace sizzle
