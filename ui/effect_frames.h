// Frame-driven effects: a sprite flip-book and a counting number.
#pragma once
#include <string>
#include <vector>

#include "engine/routine.h"
#include "engine/ui.h"
#include "ui/effect_base.h"

namespace sizzle {

// A flip-book over anim_sprite (sprite names) at `frame` sprites per second on the object's image.
// Looping by default; a counted play runs the sprites MaxRound + 1 times, leaves the last sprite
// shown and calls back.
class ImageSwitchEffect : public BaseEffect {
public:
    std::vector<std::string> anim_sprite;
    float frame = 30;
    bool bAutoPlay = false;
    float timer = 0;
    float Time_offset = 0;
    engine::Ref<engine::Image> obj_image;
    int spr_index = 0;
    bool bPlay = false;
    bool bLoop = true;
    int MaxRound = 0;
    int currentRound = 0;
    EffectCallback completed_callback;

    void Play() override { Play(true); }
    void Play(bool isLoop);
    // Runs the sprites round + 1 times, then `callback`.
    void Play(EffectCallback callback, int round);

    SIZZLE_DERIVED_FIELDS(ImageSwitchEffect, BaseEffect, anim_sprite, frame, bAutoPlay, bLoop, MaxRound)

protected:
    void Start() override;
    void Update() override;

private:
    void Show(int index);
    bool ready_ = false;  // started with sprites
};

enum class ShowType : int { IntType = 0, FloatType = 1 };

// Counts a number up on a text: Step increments between the start and the end value, one every
// Speed seconds. Integers are shown floored with thousands separators, floats with two decimals.
class NumberChangeEffect : public BaseEffect {
public:
    ShowType type = ShowType::IntType;
    int Step = 100;
    float Speed = 0.05f;
    engine::Ref<engine::Text> txt_score;  // found on the object when not set
    float currentValue = 0;
    float endValue = 0;
    float offsetValue = 0;

    using BaseEffect::Init;
    // Stops a running count and shows `begin`; the increment is (end - begin) / Step, at least 1
    // for integers.
    void Init(float begin, float end);
    void Play() override;
    // Lands on the end value at once.
    void Stop();
    // Counts up to `end`, or shows it at once when it is not above the current value or when
    // `immediately`.
    void SetTextValue(float end, bool immediately);
    // The text a value is shown as.
    std::string Format(float value) const;

    SIZZLE_DERIVED_FIELDS(NumberChangeEffect, BaseEffect, type, Step, Speed, txt_score)

protected:
    void Awake() override;

private:
    engine::Routine Count();
    void Show(float value);
    engine::RoutineHandle routine_;
};

}  // namespace sizzle
