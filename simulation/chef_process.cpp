/*
 * Fills the bar over a set time and reports the end. Play stores the run and starts the cooking
 * effect, and Update advances it while isBegin is set. At the full time the callback goes to the
 * effect controller, which runs it after the done effect; without a controller it is called at
 * once.
 */
#include "simulation/chef_process.h"

#include "engine/world.h"

namespace sizzle {

namespace {
void Show(engine::Component* c, bool on) {
    if (c) c->gameObject()->SetActive(on);
}
}  // namespace

void CookEffectController::PlayCooking() {
    Show(anim_cooking.get(), true);
    Show(anim_completed.get(), false);
}

void CookEffectController::PlayCookCompleted(std::function<void()> callback) {
    Show(anim_cooking.get(), false);
    if (engine::SkeletonAnimation* done = anim_completed.get()) {
        Show(done, true);
        done->state().SetAnimation(0, "animation", false);
    }
    // The delayed call checks this Ref again, as the effect object may be gone by then; the
    // callback runs either way.
    engine::Ref<engine::SkeletonAnimation> done(anim_completed.get());
    world()->Delay(kCompletedTime, [done, callback = std::move(callback)] {
        if (engine::SkeletonAnimation* d = done.get()) d->gameObject()->SetActive(false);
        if (callback) callback();
    });
}

void ProcessController::Play(float time, float begin, float end, std::function<void()> callback) {
    duration = time;
    process_begin = begin;
    process_end = end;
    OnFinished = std::move(callback);
    if (img_process) {
        img_process->gameObject()->SetActive(true);
        img_process->fillAmount = begin;
    }
    timer = 0;
    isBegin = true;
    if (effectController) effectController->PlayCooking();
}

void ProcessController::SetFill() {
    if (!img_process) return;
    // From 0 to 1 over 8 seconds, a timer of 2 gives 0.25; a duration of 0 shows the end value
    // instead of dividing by zero.
    img_process->fillAmount =
        duration > 0 ? process_begin + timer * (process_end - process_begin) / duration : process_end;
}

double ProcessController::NextUpdateDue() const {
    const engine::World* w = world();
    if (!isBegin || (w && engine::GameClockHeld(w->time()))) return engine::kNeverDue;
    return engine::kDueNow;
}

void ProcessController::Update() {
    if (!isBegin) return;
    timer += engine::Time::deltaTime();
    if (timer >= duration) {
        // Clamped so that a long last frame does not push the fill past process_end.
        timer = duration;
        isBegin = false;
        if (effectController)
            effectController->PlayCookCompleted(OnFinished);
        else if (OnFinished)
            OnFinished();
    }
    SetFill();
}

}  // namespace sizzle
