/*
 * Changes what an image or a text shows over time: Update steps a flip-book through its sprites,
 * and a coroutine counts a number up. The flip-book works only once Start has found sprites; until
 * then both Play overloads return at once. The counter keeps its single running count in routine_,
 * and SetTextValue chooses between counting from the current value and landing on the end.
 */
#include "ui/effect_frames.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/game_tool.h"
#include "engine/log.h"
#include "engine/world.h"

namespace sizzle {

// ---------------------------------------------------------------- ImageSwitchEffect

void ImageSwitchEffect::Start() {
    if (anim_sprite.empty()) {
        Debuger::Log(">>>>>自定义帧动画组件的动画帧数据为空！！！");
        return;
    }
    // At 30 sprites per second the interval is about 0.033 seconds.
    timer = Time_offset = 1.0f / frame;
    obj_image = GetComponent<engine::Image>();
    ready_ = true;
    Show(0);
    bPlay = bAutoPlay;
}

void ImageSwitchEffect::Show(int index) {
    if (obj_image && index >= 0 && index < static_cast<int>(anim_sprite.size()))
        obj_image->spriteName = anim_sprite[static_cast<size_t>(index)];
}

void ImageSwitchEffect::Update() {
    if (!bPlay || !ready_) return;
    timer -= engine::Time::deltaTime();
    if (timer > 0) return;
    // Restarts from a full interval and moves one sprite per update, so when updates take longer
    // than the interval, the flip-book advances at the update rate.
    timer = Time_offset;
    ++spr_index;
    if (spr_index >= static_cast<int>(anim_sprite.size())) {
        spr_index = 0;
        if (!bLoop) {
            // currentRound counts the passes already repeated: with MaxRound 2 it goes 0, 1, 2 and
            // the third pass is the last.
            if (currentRound >= MaxRound) {
                // Cleared before the callback, so a Play made from inside it stays in force.
                bPlay = false;  // the last sprite stays shown
                if (EffectCallback cb = completed_callback) cb();
                return;
            }
            ++currentRound;
        }
    }
    Show(spr_index);
}

void ImageSwitchEffect::Play(bool isLoop) {
    if (!ready_) return;  // no sprites: nothing to play
    bLoop = isLoop;
    spr_index = 0;
    currentRound = 0;
    // Forgets the callback of an earlier counted play.
    completed_callback = nullptr;
    timer = Time_offset;
    Show(0);
    bPlay = true;
}

void ImageSwitchEffect::Play(EffectCallback callback, int round) {
    if (!ready_) return;
    bLoop = false;
    MaxRound = round;
    spr_index = 0;
    currentRound = 0;
    completed_callback = std::move(callback);
    timer = Time_offset;
    Show(0);
    bPlay = true;
}

// ---------------------------------------------------------------- NumberChangeEffect

void NumberChangeEffect::Awake() {
    if (!txt_score) txt_score = GetComponent<engine::Text>();
}

std::string NumberChangeEffect::Format(float value) const {
    if (type == ShowType::FloatType) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(value));
        return buf;
    }
    const double f = std::floor(static_cast<double>(value));
    const double lo = -2147483648.0, hi = 2147483647.0;
    // Clamped before the cast, since converting a double outside the int range is undefined; NaN
    // shows as 0. Flooring turns 12.9 into 12 and -0.5 into -1.
    return GameTool::IntToString(static_cast<int>(std::clamp(std::isnan(f) ? 0.0 : f, lo, hi)));
}

void NumberChangeEffect::Show(float value) {
    if (txt_score) txt_score->text = Format(value);
}

void NumberChangeEffect::Init(float begin, float end) {
    routine_.Stop();
    currentValue = begin;
    endValue = end;
    offsetValue = (end - begin) / static_cast<float>(Step);
    // From 0 to 30 in 100 steps would give 0.3, which mostly repeats the same floored integer;
    // raised to 1, the count takes 30 steps.
    if (type == ShowType::IntType) offsetValue = std::max(offsetValue, 1.0f);
    Show(currentValue);
}

// The first increment comes before the first wait, and a start at or above the end counts nothing.
// The defaults, 100 steps of 0.05 seconds, take about 5 seconds.
engine::Routine NumberChangeEffect::Count() {
    while (currentValue < endValue) {
        float next = std::min(currentValue + offsetValue, endValue);
        // An increment too small to move a large float (or a non-positive one) would count
        // forever: land on the end instead.
        if (!(next > currentValue)) next = endValue;
        currentValue = next;
        Show(currentValue);
        co_await engine::Seconds(Speed);
    }
}

void NumberChangeEffect::Play() {
    // One count at a time: a second Play replaces the running one instead of doubling its speed.
    routine_.Stop();
    routine_ = StartCoroutine(Count());
}

void NumberChangeEffect::Stop() {
    routine_.Stop();
    Show(endValue);
    // Keeps the current value equal to what is shown, so the next SetTextValue counts on from
    // here.
    currentValue = endValue;
}

void NumberChangeEffect::SetTextValue(float end, bool immediately) {
    // Set first because Stop lands on endValue. Init then starts from currentValue, so a new
    // target during a count continues from the number on show.
    endValue = end;
    if (end <= currentValue || immediately) {
        Stop();
    } else {
        Init(currentValue, end);
        Play();
    }
}

}  // namespace sizzle
