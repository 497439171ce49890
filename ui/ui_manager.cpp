/*
 * Keeps the open panels in mPages, with the last entry on top. ShowPanel() pushes a panel,
 * activates it and calls OnShow(), then either plays the enter animation or finishes at once; both
 * ways end in the panel's OnShowAnimatorFinished(). Back(), Remove() and Clear() take the entry
 * off the stack before HidePanel() runs, while Pop() deactivates panels directly. The static calls
 * work on the manager that Awake() registered in the current World and change no stack when there
 * is none.
 */
#include "ui/ui_manager.h"

#include "engine/tween.h"
#include "engine/world.h"
#include "sdk/advertising_manager.h"

namespace sizzle {

namespace {
// Panels are matched by object name, so two different objects with one name count as the same
// panel. A null on either side never matches, which makes IsTop() false on an empty stack.
bool SameName(const UIBase* a, const UIBase* b) {
    return a && b && a->gameObject() && b->gameObject() && a->gameObject()->name() == b->gameObject()->name();
}
}  // namespace

UIManager* UIManager::instance() {
    engine::World* w = engine::World::Current();
    return w ? w->Slot<engine::Ref<UIManager>>().get() : nullptr;
}

void UIManager::Awake() {
    world()->Slot<engine::Ref<UIManager>>() = this;
}

void UIManager::OnDestroy() {
    auto& slot = world()->Slot<engine::Ref<UIManager>>();
    // Clears the slot only while it still points here, so destroying an old manager does not
    // unregister one that awoke later.
    if (slot.get() == this) slot.reset();
}

UIBase* UIManager::Top() const {
    return mPages.empty() ? nullptr : mPages.back().get();
}

int UIManager::IndexOf(const UIBase* ui) const {
    for (size_t i = 0; i < mPages.size(); ++i)
        if (SameName(mPages[i].get(), ui)) return static_cast<int>(i);
    return -1;
}

bool UIManager::IsTop(const UIBase* ui) const {
    return SameName(Top(), ui);
}

// Standard mode pushes without looking for duplicates, so one panel can be in the stack twice.
// `data` goes to OnShow() of whichever panel ends up on top.
void UIManager::ShowPanel(UIBase* ui, bool ani, const std::any& data, SingleMode mode) {
    if (!ui || !ui->gameObject()) return;
    if (mode == SingleMode::SingleTask) {
        int index = IndexOf(ui);
        if (index >= 0) {
            // SingleTask goes back to the entry already in the stack. With A, B, C stacked,
            // showing A pops C and B and calls OnShow() on A again, with no new push and no enter
            // animation.
            Pop(index);
            // The panel was hidden when another covered it; as the new top it is shown again.
            if (UIBase* top = Top(); top && top->gameObject()) {
                top->gameObject()->SetActive(true);
                top->OnShow(data);
            }
            return;
        }
    }
    if (mode == SingleMode::SingleTop && IsTop(ui)) {
        // The stacked panel gets the data, not `ui`, which may be another object with the same
        // name.
        Top()->OnShow(data);
        return;
    }
    mPages.emplace_back(ui);
    engine::RectTransform* part = ui->GetAniRectTransform();
    // A panel shown again while its exit animation runs must not be deactivated by it.
    if (part) engine::Tweens::Kill(part);
    ui->gameObject()->SetActive(true);
    ui->OnShow(data);
    if (!ani || !part) {
        // Without an animation the panel is set straight to its resting place, since an earlier
        // exit may have left it shrunk or slid out.
        if (part) {
            part->localScale({1, 1, 1});
            part->anchoredPosition({0, 0});
        }
        ui->OnShowAnimatorFinished();
        return;
    }
    PlayEnter(ui);
}

void UIManager::PlayEnter(UIBase* ui) {
    engine::RectTransform* part = ui->GetAniRectTransform();
    // The tween ends kEnterSeconds later, so the callback holds a Ref and tests it before the
    // call.
    engine::Ref<UIBase> ref(ui);
    auto finished = [ref] {
        if (UIBase* p = ref.get()) p->OnShowAnimatorFinished();
    };
    if (ui->GetEnterAniType() == 0) {
        part->localScale({1, 1, 1});
        // Type 0 slides in: a part 720 wide starts at x = 720 and moves to 0, keeping its y. Other
        // types grow from scale 0 to 1.
        part->anchoredPosition({part->rect().width, part->anchoredPosition().y});
        engine::Tweens::AnchorPosX(part, 0, kEnterSeconds)->SetUpdate(true)->OnComplete(finished);
    } else {
        part->localScale({0, 0, 1});
        engine::Tweens::Scale(part, 1.0f, kEnterSeconds)->SetUpdate(true)->OnComplete(finished);
    }
}

// OnHide() runs first, before any animation. After an animated exit the object is not deactivated
// here; the end is handed to OnHideAnimatorFinished().
void UIManager::HidePanel(UIBase* ui, bool ani) {
    if (!ui || !ui->gameObject()) return;
    ui->OnHide();
    engine::RectTransform* part = ui->GetAniRectTransform();
    // Stops a running enter tween, which would otherwise move the same part against the exit.
    if (part) engine::Tweens::Kill(part);
    if (!ani || !part || !ui->gameObject()->activeInHierarchy()) {
        ui->gameObject()->SetActive(false);
        return;
    }
    engine::Ref<UIBase> ref(ui);
    auto finished = [ref] {
        if (UIBase* p = ref.get()) p->OnHideAnimatorFinished();
    };
    if (ui->GetExitAniType() == 0)
        engine::Tweens::AnchorPosX(part, part->rect().width, kExitSeconds)
            ->SetUpdate(true)
            ->OnComplete(finished);
    else
        engine::Tweens::Scale(part, 0.0f, kExitSeconds)->SetUpdate(true)->OnComplete(finished);
}

void UIManager::HideBelow(const UIBase* shown) {
    // Searches from the top down to index 1; the bottom entry has nothing below it to hide. With
    // three entries it checks 2, then 1.
    for (size_t i = mPages.size(); i-- > 1;) {
        if (mPages[i].get() != shown) continue;
        UIBase* below = mPages[i - 1].get();
        // The same panel pushed twice in a row stays.
        if (!below || below == shown || !below->gameObject()) return;
        below->OnHide();
        below->gameObject()->SetActive(false);
        return;
    }
}

// The entry at `index` itself stays. With four entries and index 1, panels 3 and 2 are hidden and
// the stack shrinks to two. A negative index empties the stack, and one at or above the top
// changes nothing.
void UIManager::Pop(int index) {
    if (index < 0) index = -1;
    for (int i = static_cast<int>(mPages.size()) - 1; i > index; --i) {
        if (UIBase* p = mPages[static_cast<size_t>(i)].get(); p && p->gameObject()) {
            p->OnHide();
            p->gameObject()->SetActive(false);
        }
    }
    if (static_cast<int>(mPages.size()) > index + 1) mPages.resize(static_cast<size_t>(index + 1));
}

void UIManager::Back(bool ani) {
    // Runs before the checks below, so the native ad is hidden even when the stack is empty or the
    // top panel blocks.
    if (AdvertisingManager* ads = AdvertisingManager::Instance()) ads->HideNative();
    UIManager* m = instance();
    if (!m || m->mPages.empty()) return;
    UIBase* top = m->Top();
    if (top && top->Block()) return;
    m->mPages.pop_back();
    // A panel pushed twice in a row stays shown as its own twin below: no exit for it.
    if (m->Top() != top) HidePanel(top, ani);
    if (UIBase* next = m->Top(); next && next->gameObject()) {
        // Its exit animation may have left it slid out or shrunk (or still be running): it comes
        // back where a shown panel stands.
        if (engine::RectTransform* part = next->GetAniRectTransform()) {
            engine::Tweens::Kill(part);
            part->localScale({1, 1, 1});
            part->anchoredPosition({0, 0});
        }
        next->gameObject()->SetActive(true);
        // The panel coming back gets empty data, not what it was first shown with, so its OnShow()
        // has to cope with an empty std::any.
        next->OnShow({});
    }
}

void UIManager::Remove(UIBase* panel, bool ani) {
    UIManager* m = instance();
    if (!m || !panel) return;
    // Matches by pointer, not by name, and from the top, so of two entries for one panel the upper
    // one goes. A panel that is not in the stack is left untouched.
    for (size_t i = m->mPages.size(); i-- > 0;) {
        if (m->mPages[i].get() != panel) continue;
        m->mPages.erase(m->mPages.begin() + static_cast<std::ptrdiff_t>(i));
        HidePanel(panel, ani);
        return;
    }
}

void UIManager::Clear() {
    while (!mPages.empty()) {
        UIBase* top = Top();
        // The entry is removed before the hide, so the loop ends even if an entry's Ref is empty.
        mPages.pop_back();
        HidePanel(top, false);
    }
}

bool UIManager::IsBackEnabled() {
    UIManager* m = instance();
    UIBase* top = m ? m->Top() : nullptr;
    return top && top->IsBackEnable();
}

// An unset panel reference makes this and the other invite calls do nothing, as ShowPanel()
// returns on null. If the panel is already on top, only its OnShow() runs again.
void UIManager::ShowInvite() {
    ShowPanel(inviteNewPanel.get(), true, {}, SingleMode::SingleTop);
}
// The flag travels as a bool inside std::any, so the panel must cast it to exactly bool; likewise
// float in ShowInviteRSuccess().
void UIManager::ShowInviteRHistory(bool isRedeem) {
    ShowPanel(inviteRHistoryPanel.get(), true, isRedeem, SingleMode::SingleTop);
}
void UIManager::ShowInviteRedeem() {
    ShowPanel(inviteRedeemPanel.get(), true, {}, SingleMode::SingleTop);
}
void UIManager::ShowInviteRSuccess(float value) {
    ShowPanel(inviteRSuccessPanel.get(), true, value, SingleMode::SingleTop);
}
void UIManager::ShowInviteHelp() {
    ShowPanel(inviteHelpPanel.get(), true, {}, SingleMode::SingleTop);
}
void UIManager::ShowInviteShare() {
    ShowPanel(inviteSharePanel.get(), true, {}, SingleMode::SingleTop);
}
void UIManager::ShowInviteTips() {
    ShowPanel(inviteTipsPanel.get(), true, {}, SingleMode::SingleTop);
}
void UIManager::ShowInviteRecord(bool isSuccess) {
    ShowPanel(inviteRecordPanel.get(), true, isSuccess, SingleMode::SingleTop);
}

}  // namespace sizzle
