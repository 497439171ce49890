// The cooking progress bar over a chef (ProcessController) and its cooking effect
// (CookEffectController). The bar's fill runs from `process_begin` to `process_end` over the
// cooking time on the scaled clock while the looping "cooking" effect shows; when it is full the
// one-shot done effect plays and 0.84 seconds later the bar's callback runs.
#pragma once
#include <functional>

#include "engine/armature.h"
#include "engine/object.h"
#include "engine/ui.h"

namespace sizzle {

class CookEffectController : public engine::Component {
public:
    static constexpr float kCompletedTime = 0.84f;  // seconds of the done effect

    // The cooking effect shows, the done effect hides.
    void PlayCooking();
    // The done effect's "animation" once on track 0; 0.84 s later it hides and `callback` runs.
    void PlayCookCompleted(std::function<void()> callback);

    engine::Ref<engine::SkeletonAnimation> anim_cooking;
    engine::Ref<engine::SkeletonAnimation> anim_completed;

    SIZZLE_FIELDS(CookEffectController, anim_cooking, anim_completed)
};

class ProcessController : public engine::Component {
public:
    // Runs the bar over `time` seconds from fill `begin` to `end`; `callback` after the done
    // effect.
    void Play(float time, float begin, float end, std::function<void()> callback);

    engine::Ref<engine::Image> img_process;
    engine::Ref<CookEffectController> effectController;
    std::function<void()> OnFinished;
    float duration = 0;
    float process_begin = 0;
    float process_end = 1;
    bool isBegin = false;
    float timer = 0;

    SIZZLE_FIELDS(ProcessController, img_process, effectController, duration, process_begin, process_end)

    // The bar fills on the game clock.
    double NextUpdateDue() const override;

protected:
    void Update() override;

private:
    void SetFill();
};

}  // namespace sizzle
