// UIManager: the page stack of the native panels. Showing a panel pushes it and plays its enter
// animation (a slide from the right or a pop), after which the panel below is hidden; "back" hides
// the top panel with its exit animation and brings the one below back. Every animation runs on
// unscaled time, so the stack works while the game is paused.
//
// One manager per World (instance(), set when it is created). The invite panels it opens are set
// in the scene data (assets/scenes/invite/invite_ui.json).
#pragma once
#include <any>
#include <vector>

#include "engine/object.h"
#include "ui/ui_base.h"

namespace sizzle {

class UIManager : public engine::Component {
public:
    static constexpr float kEnterSeconds = 0.3f;
    static constexpr float kExitSeconds = 0.2f;

    // The current World's manager (nullptr before one was created).
    static UIManager* instance();

    engine::Ref<UIBase> inviteNewPanel;
    engine::Ref<UIBase> inviteRHistoryPanel;
    engine::Ref<UIBase> inviteRedeemPanel;
    engine::Ref<UIBase> inviteRSuccessPanel;
    engine::Ref<UIBase> inviteHelpPanel;
    engine::Ref<UIBase> inviteSharePanel;
    engine::Ref<UIBase> inviteTipsPanel;
    engine::Ref<UIBase> inviteRecordPanel;
    // The page stack, bottom first.
    std::vector<engine::Ref<UIBase>> mPages;

    virtual void ShowPanel(UIBase* ui, bool ani, const std::any& data = {},
                           SingleMode mode = SingleMode::Standard);
    // Closes the top panel unless it blocks.
    static void Back(bool ani = true);
    // Closes `panel` wherever it is in the stack; nothing below is brought back.
    static void Remove(UIBase* panel, bool ani = true);
    // Closes every panel without animation.
    void Clear();
    // Whether the top panel allows "back"; false with an empty stack.
    static bool IsBackEnabled();
    // Position of the first panel with the object name of `ui`; -1 when none.
    int IndexOf(const UIBase* ui) const;
    bool IsTop(const UIBase* ui) const;
    // Hides and removes every panel above `index`.
    void Pop(int index);
    // The end of `shown`'s enter animation: the panel just below it is hidden. (Below the panel
    // that finished, not below whatever is on top by then: a panel pushed during the animation
    // must not get the finished panel itself hidden.)
    void HideBelow(const UIBase* shown);

    // --- the invite panels, each shown SingleTop with animation ---
    void ShowInvite();
    void ShowInviteRHistory(bool isRedeem);
    void ShowInviteRedeem();
    void ShowInviteRSuccess(float value);
    void ShowInviteHelp();
    void ShowInviteShare();
    void ShowInviteTips();
    void ShowInviteRecord(bool isSuccess);

    SIZZLE_FIELDS(UIManager, inviteNewPanel, inviteRHistoryPanel, inviteRedeemPanel, inviteRSuccessPanel,
                  inviteHelpPanel, inviteSharePanel, inviteTipsPanel, inviteRecordPanel)

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    UIBase* Top() const;
    void PlayEnter(UIBase* ui);
    // OnHide, then the exit animation (or deactivation at once).
    static void HidePanel(UIBase* ui, bool ani);
};

}  // namespace sizzle
