// Due times: when a source of frame work (a timer, a routine's wait, a tween, a component's
// per-frame callback, an inbound queue) next needs a frame, on the World's device clock
// (TimeState::unscaledTime, which runs while the game clock is stopped).
//
// A source answers conservatively: kDueNow when the next frame may change anything it holds (or
// when it cannot tell), a later time when a frame that ends at that time changes nothing that a
// run of frames up to it would not, and kNeverDue when only something else can give it work. The
// World's answer is the earliest of its sources'; a headless loop runs one longer frame straight
// to it instead of the frames in between.
#pragma once
#include <limits>

namespace engine {

inline constexpr double kDueNow = -std::numeric_limits<double>::infinity();
inline constexpr double kNeverDue = std::numeric_limits<double>::infinity();

// The device time at which a point of the scaled (game) clock is reached: `scaledDue` on the
// scaled clock, now at `scaledNow` and `unscaledNow`, the clock running at `timeScale`. A stopped
// game clock never reaches it.
inline double DueOnDeviceClock(double scaledDue, double scaledNow, double unscaledNow, float timeScale) {
    if (scaledDue <= scaledNow) return unscaledNow;
    if (timeScale <= 0) return kNeverDue;
    return unscaledNow + (scaledDue - scaledNow) / static_cast<double>(timeScale);
}

}  // namespace engine
