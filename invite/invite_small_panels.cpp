/*
 * Wires up three small dialogs of the referral screens: their buttons are bound in Awake, and they
 * either close the dialog or swap it for the share panel. Only the redeem notice takes data, the
 * amount it puts into its text.
 */
#include "invite/invite_small_panels.h"

#include "base/qstring.h"
#include "engine/ui.h"
#include "invite/invite_rows.h"
#include "invite/invite_texts.h"
#include "invite/ui_tool.h"
#include "ui/ui_manager.h"

namespace sizzle {

namespace {
// Back, then the share panel.
void BackAndShare() {
    // Going back must come first: once the share panel is on the stack, Back would act on that
    // panel instead.
    UIManager::Back(true);
    invite_ui::WithUI([](UIManager& m) { m.ShowInviteShare(); });
}
}  // namespace

void InviteRSuccessPanel::Awake() {
    text_amount = UITool::Find<engine::Text>(this, "Bg/Image/text_amount");
    UITool::BindClick(UITool::Find(this, "Bg/btn_invite"), BackAndShare);
    UITool::BindClick(UITool::Find(this, "Bg/btn_close"), [this] { Back(); });
}

// The pointer form of any_cast gives nullptr for empty data or any type but float, even double,
// and the text then stays. A float of 20 shows as "成功提现20.0元".
void InviteRSuccessPanel::OnShow(const std::any& data) {
    // Shown again from the stack (no data): the amount stays.
    if (const float* value = std::any_cast<float>(&data))
        invite_ui::SetText(text_amount.get(),
                           QString::Format("成功提现{0}元", {invite_text::Fixed(*value, 1)}));
}

void InviteTipsPanel::Awake() {
    UITool::BindClick(UITool::Find(this, "Content/btn_invite"), BackAndShare);
    UITool::BindClick(UITool::Find(this, "Content/btn_close"), [this] { Back(); });
}

void InviteHelpPanel::Awake() {
    UITool::BindClick(UITool::Find(this, "Content/btn_close"), [this] { Back(); });
}

}  // namespace sizzle
