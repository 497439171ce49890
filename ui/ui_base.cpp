/*
 * Default panel behaviour around the page stack: finished animations hide what is no longer
 * needed, and Back goes through UIManager.
 */
#include "ui/ui_base.h"

#include "ui/ui_manager.h"

namespace sizzle {

void UIBase::OnShowAnimatorFinished() {
    if (noStack) return;
    if (UIManager* m = UIManager::instance()) m->HideBelow(this);
}

void UIBase::OnHideAnimatorFinished() {
    if (gameObject()) gameObject()->SetActive(false);
}

void UIBase::Back() {
    UIManager::Back(true);
}

engine::RectTransform* UIBase::GetAniRectTransform() const {
    // Panels without a separate animated part animate as a whole.
    if (aniRect) return aniRect.get();
    return gameObject() ? gameObject()->rectTransform() : nullptr;
}

void UIBase::onNativeClosed() {
    if (engine::RectTransform* part = GetAniRectTransform()) part->anchoredPosition({0, 0});
}

}  // namespace sizzle
