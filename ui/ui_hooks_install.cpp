/*
 * Connects the World's hooks to the UI panels, so that code holding only the hooks can show tips,
 * flights, message boxes and loading progress. An entry first opens a scope on its World and then
 * calls a static operation or the panel found through instance(). The scope has to come first
 * because the lookup follows the current World.
 */
#include "base/hooks.h"
#include "engine/world.h"
#include "ui/common_msg_box.h"
#include "ui/effect_panel.h"
#include "ui/load_panel.h"
#include "ui/ui_hooks.h"

namespace sizzle {

void InstallUiHooks(engine::World& w) {
    // The entries keep this plain pointer and do not own the World, so none may be called after it
    // is gone.
    engine::World* world = &w;
    // Each entry makes its World current, so a caller on another World's scope still reaches
    // the panels of the World the hook belongs to.
    Hooks& h = w.Get<Hooks>();
    h.ShowTips = [world](const std::string& text) {
        engine::World::Scope scope(*world);
        EffectPanel::ShowTips(text);
    };
    h.ShowImageTips = [world](int type, const std::string& content, const std::string& yuanbao,
                              const std::string& hongbao) {
        engine::World::Scope scope(*world);
        EffectPanel::ShowImageTips(type, content, yuanbao, hongbao);
    };
    h.FlyBalance = [world](int kind, engine::Transform* from, int64_t amount) {
        engine::World::Scope scope(*world);
        EffectPanel* panel = EffectPanel::instance();
        // Without an overlay panel the flight is dropped.
        if (!panel) return;
        switch (kind) {
            case 1:
                panel->PlayMoneyFlyEffect(nullptr, from, amount);
                break;
            case 2:
                panel->PlayChipsFlyEffect(nullptr, from, amount);
                break;
            case 3:
                panel->PlayYuanbaoFlyEffect(nullptr, from, amount);
                break;
            // A kind other than 1, 2 or 3 plays nothing.
            default:
                break;
        }
    };
    h.PlayLevelUpEffect = [world](int level) {
        engine::World::Scope scope(*world);
        if (EffectPanel* panel = EffectPanel::instance()) panel->PlayLevelUPEffect(level);
    };
    h.LostConnect = [world] {
        engine::World::Scope scope(*world);
        CommonMsgBox::LostConnect();
    };
    h.ShowMessageBox = [world](const std::string& des, const std::string& title,
                               std::function<void()> onConfirm, std::function<void()> onClose) {
        engine::World::Scope scope(*world);
        // Text and both callbacks are handed over before the box opens. The callbacks are passed
        // on even when empty.
        CommonMsgBox::SetContent(des, title);
        CommonMsgBox::SetConfirmCallBackAction(std::move(onConfirm));
        CommonMsgBox::SetCloseCallBackAction(std::move(onClose));
        CommonMsgBox::OpenPanel();
    };
    h.ChangeProgress = [world](float startProgress, float maxProgress, const std::string& log, bool isOver) {
        engine::World::Scope scope(*world);
        LoadPanel::ChangeProgress(startProgress, maxProgress, log, isOver);
    };
}

}  // namespace sizzle
