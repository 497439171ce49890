// UIBase: the base of every native panel (the invite and share screens). A panel is an object of
// the scene shown and hidden through the page stack of UIManager; its hooks tell it when it is
// shown (with the data the caller handed over) and hidden, and its flags say how it animates, whether
// "back" may close it and whether it hides the panel below it.
#pragma once
#include <any>
#include <string>

#include "engine/object.h"
#include "sdk/advertising_manager.h"

namespace sizzle {

// How ShowPanel treats a panel that is already in the stack.
enum class SingleMode : int { Standard = 0, SingleTop = 1, SingleTask = 2 };

class UIBase : public engine::Component, public NativeClosedListener {
public:
    std::string titleStr;
    bool backable = true;
    // Showing this panel leaves the one below it visible.
    bool noStack = false;
    // The part that animates; the panel's own rect transform when unset.
    engine::Ref<engine::RectTransform> aniRect;
    // True: slides in from the right; false: pops (scales) in.
    bool Right = false;

    virtual std::string GetTitle() const { return titleStr; }
    virtual void OnShow(const std::any& /*data*/) {}
    virtual void OnHide() {}
    virtual bool IsPauseGame() const { return true; }
    virtual bool IsBackEnable() const { return backable; }
    // A panel that answers true refuses "back".
    virtual bool Block() const { return false; }
    // The enter animation has ended: the panel below is hidden unless this one is `noStack`.
    virtual void OnShowAnimatorFinished();
    // The exit animation has ended: the panel is deactivated.
    virtual void OnHideAnimatorFinished();
    // 0 = slide, 1 = pop.
    virtual int GetEnterAniType() const { return Right ? 0 : 1; }
    virtual int GetExitAniType() const { return Right ? 0 : 1; }
    // Closes the top panel of the stack (with animation).
    virtual void Back();
    virtual engine::RectTransform* GetAniRectTransform() const;
    // A native advert above the panel has closed: the animated part goes back to its place.
    void onNativeClosed() override;

    SIZZLE_FIELDS(UIBase, titleStr, backable, noStack, aniRect, Right)
};

}  // namespace sizzle
