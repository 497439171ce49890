#include "engine/world.h"
#include "net/net_hooks.h"
#include "sdk/sdk_hooks.h"
#include "ui/common_msg_box.h"
#include "ui/effect_panel.h"
#include "ui/load_panel.h"
#include "ui/ui_hooks.h"

namespace sizzle {

void InstallUiHooks(engine::World& w) {
    engine::World* world = &w;
    // Each entry makes its World current, so a caller on another World's scope still reaches
    // the panels of the World the hook belongs to.
    auto showTips = [world](const std::string& text) {
        engine::World::Scope scope(*world);
        EffectPanel::ShowTips(text);
    };
    auto lostConnect = [world] {
        engine::World::Scope scope(*world);
        CommonMsgBox::LostConnect();
    };

    NetHooks& net = w.Slot<NetHooks>();
    net.ShowTips = showTips;
    net.LostConnect = lostConnect;
    net.ShowMessageBox = [world](const std::string& des, const std::string& title,
                                 std::function<void()> onConfirm, std::function<void()> onClose) {
        engine::World::Scope scope(*world);
        CommonMsgBox::SetContent(des, title);
        CommonMsgBox::SetConfirmCallBackAction(std::move(onConfirm));
        CommonMsgBox::SetCloseCallBackAction(std::move(onClose));
        CommonMsgBox::OpenPanel();
    };
    net.ChangeProgress = [world](float startProgress, float maxProgress, const std::string& log,
                                 bool isOver) {
        engine::World::Scope scope(*world);
        LoadPanel::ChangeProgress(startProgress, maxProgress, log, isOver);
    };

    SdkHooks& sdk = w.Slot<SdkHooks>();
    sdk.ShowTips = showTips;
    sdk.LostConnect = lostConnect;
}

}  // namespace sizzle
