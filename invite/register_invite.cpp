#include "invite/register_invite.h"

#include <mutex>

#include "engine/registry.h"
#include "invite/invite_controller.h"
#include "ui/ui_base.h"
#include "ui/ui_manager.h"

namespace sizzle {

void RegisterInviteComponents() {
    static std::once_flag once;
    std::call_once(once, [] {
        using engine::ComponentRegistry;
        ComponentRegistry::Register<UIBase>("UIBase");
        ComponentRegistry::Register<UIManager>("UIManager");
        ComponentRegistry::Register<InviteController>("InviteController");
    });
}

}  // namespace sizzle
