/*
 * Ties the class names that scene data uses to the C++ types behind them, so that a scene can name
 * a component and get the right one. A single call covers the panel stack, the invite controller
 * and its panels, and it has to come before the scenes that need those names.
 */
#include "invite/register_invite.h"

#include <mutex>

#include "engine/registry.h"
#include "invite/invite_controller.h"
#include "invite/invite_history_panel.h"
#include "invite/invite_new_panel.h"
#include "invite/invite_panel.h"
#include "invite/invite_record_panel.h"
#include "invite/invite_redeem_panel.h"
#include "invite/invite_share_panel.h"
#include "invite/invite_small_panels.h"
#include "ui/ui_base.h"
#include "ui/ui_manager.h"

namespace sizzle {

void RegisterInviteComponents() {
    // A thread that calls while another is still registering waits here until the whole list is
    // in.
    static std::once_flag once;
    std::call_once(once, [] {
        using engine::ComponentRegistry;
        // The string is the key and must match the scene data exactly, even if the C++ class is
        // renamed.
        ComponentRegistry::Register<UIBase>("UIBase");
        ComponentRegistry::Register<UIManager>("UIManager");
        ComponentRegistry::Register<InviteController>("InviteController");
        ComponentRegistry::Register<InvitePanel>("InvitePanel");
        ComponentRegistry::Register<InviteNewPanel>("InviteNewPanel");
        ComponentRegistry::Register<InviteRecordPanel>("InviteRecordPanel");
        ComponentRegistry::Register<InviteRedeemPanel>("InviteRedeemPanel");
        ComponentRegistry::Register<InviteRSuccessPanel>("InviteRSuccessPanel");
        ComponentRegistry::Register<InviteRHistoryPanel>("InviteRHistoryPanel");
        ComponentRegistry::Register<InviteTipsPanel>("InviteTipsPanel");
        ComponentRegistry::Register<InviteHelpPanel>("InviteHelpPanel");
        ComponentRegistry::Register<InviteSharePanel>("InviteSharePanel");
    });
}

}  // namespace sizzle
