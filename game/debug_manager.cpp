/*
 * Connects two optional debug buttons to an advert switch and an invite tip, and shows the debug
 * panel only in debug mode.
 */
#include "game/debug_manager.h"

#include "base/constants_tool.h"
#include "base/hooks.h"
#include "engine/registry.h"
#include "invite/invite_controller.h"

namespace sizzle {

void DebugManager::Awake() {
    // The listeners test this reference on each click, so one that outlives the component does
    // nothing.
    engine::Ref<DebugManager> self(this);
    if (btn_ignore_ad)
        btn_ignore_ad->onClick.AddListener([self] {
            if (self) self->SwitchIgnoreAD();
        });
    if (btn_msg_list)
        btn_msg_list->onClick.AddListener([self] {
            if (self) self->testmsglist();
        });
}

void DebugManager::Start() {
    // With no panel set, the component's own object is shown or hidden instead.
    engine::GameObject* shown = panel ? panel.get() : gameObject();
    shown->SetActive(ConstantsTool::IsDebug());
}

void DebugManager::SwitchIgnoreAD() {
    const bool ignore = !ConstantsTool::IsIgnoreAD();
    ConstantsTool::IsIgnoreAD(ignore);
    Hooks::Current().ShowTips(ignore ? kTipIgnoreAD : kTipPlayAD);
}

void DebugManager::testmsglist() {
    // Without an invite controller the click does nothing.
    if (InviteController* invite = InviteController::Instance()) invite->TryShowInviteTips();
}

void RegisterGameLayerComponents() {
    engine::ComponentRegistry::RegisterIfAbsent<DebugManager>("DebugManager");
}

}  // namespace sizzle
