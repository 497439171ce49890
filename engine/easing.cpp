// Easing functions and animation curves.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "engine/log.h"
#include "engine/object.h"
#include "engine/tween.h"
#include "engine/ui.h"
#include "engine/world.h"

namespace engine {

// ---------------------------------------------------------------- easing

namespace {

double Bounce(double t) {
    constexpr double n1 = 7.5625, d1 = 2.75;
    if (t < 1 / d1) return n1 * t * t;
    if (t < 2 / d1) {
        t -= 1.5 / d1;
        return n1 * t * t + 0.75;
    }
    if (t < 2.5 / d1) {
        t -= 2.25 / d1;
        return n1 * t * t + 0.9375;
    }
    t -= 2.625 / d1;
    return n1 * t * t + 0.984375;
}

// Expects t within 0 to 1, which EaseValue ensures; the square roots of the Circ cases would give
// NaN outside it. The InOut cases run the In shape at double speed up to 0.5 and its mirror image
// after that.
double EaseD(Ease e, double t) {
    using std::pow;
    constexpr double pi = std::numbers::pi;
    // c3 is c1 + 1 so that InBack ends at c3 - c1 = 1. The c1 term pulls the curve below zero
    // first: at t = 0.5 it is about 0.338 - 0.425 = -0.088.
    constexpr double c1 = 1.70158, c2 = c1 * 1.525, c3 = c1 + 1;
    constexpr double c4 = 2 * pi / 3, c5 = 2 * pi / 4.5;
    switch (e) {
        case Ease::Linear:
            return t;
        case Ease::InSine:
            return 1 - std::cos(t * pi / 2);
        case Ease::OutSine:
            return std::sin(t * pi / 2);
        case Ease::InOutSine:
            return -(std::cos(pi * t) - 1) / 2;
        case Ease::InQuad:
            return t * t;
        case Ease::OutQuad:
            return 1 - (1 - t) * (1 - t);
        case Ease::InOutQuad:
            // At 0.25 this gives 2 * 0.0625 = 0.125 and at 0.75 it gives 1 - 0.25 / 2 = 0.875, and
            // both halves meet at 0.5.
            return t < 0.5 ? 2 * t * t : 1 - pow(-2 * t + 2, 2) / 2;
        case Ease::InCubic:
            return t * t * t;
        case Ease::OutCubic:
            return 1 - pow(1 - t, 3);
        case Ease::InOutCubic:
            return t < 0.5 ? 4 * t * t * t : 1 - pow(-2 * t + 2, 3) / 2;
        case Ease::InQuart:
            return pow(t, 4);
        case Ease::OutQuart:
            return 1 - pow(1 - t, 4);
        case Ease::InOutQuart:
            return t < 0.5 ? 8 * pow(t, 4) : 1 - pow(-2 * t + 2, 4) / 2;
        case Ease::InQuint:
            return pow(t, 5);
        case Ease::OutQuint:
            return 1 - pow(1 - t, 5);
        case Ease::InOutQuint:
            return t < 0.5 ? 16 * pow(t, 5) : 1 - pow(-2 * t + 2, 5) / 2;
        case Ease::InExpo:
            // The power alone is 2^-10, about 0.001, at t = 0, so the exact start has to be set by
            // hand; OutExpo needs the same at its end.
            return t <= 0 ? 0 : pow(2, 10 * t - 10);
        case Ease::OutExpo:
            return t >= 1 ? 1 : 1 - pow(2, -10 * t);
        case Ease::InOutExpo:
            if (t <= 0) return 0;
            if (t >= 1) return 1;
            return t < 0.5 ? pow(2, 20 * t - 10) / 2 : (2 - pow(2, -20 * t + 10)) / 2;
        case Ease::InCirc:
            return 1 - std::sqrt(1 - t * t);
        case Ease::OutCirc:
            return std::sqrt(1 - (t - 1) * (t - 1));
        case Ease::InOutCirc:
            return t < 0.5 ? (1 - std::sqrt(1 - 4 * t * t)) / 2 : (std::sqrt(1 - pow(-2 * t + 2, 2)) + 1) / 2;
        case Ease::InElastic:
            if (t <= 0) return 0;
            if (t >= 1) return 1;
            return -pow(2, 10 * t - 10) * std::sin((t * 10 - 10.75) * c4);
        case Ease::OutElastic:
            // The formula misses the end slightly, giving about 1.0005 at t = 1, so the end points
            // are returned exactly.
            if (t <= 0) return 0;
            if (t >= 1) return 1;
            return pow(2, -10 * t) * std::sin((t * 10 - 0.75) * c4) + 1;
        case Ease::InOutElastic:
            if (t <= 0) return 0;
            if (t >= 1) return 1;
            // At t = 0.5 the sine is that of a quarter turn backwards, -1, so both branches give
            // 0.5 and the halves join.
            return t < 0.5 ? -(pow(2, 20 * t - 10) * std::sin((20 * t - 11.125) * c5)) / 2
                           : (pow(2, -20 * t + 10) * std::sin((20 * t - 11.125) * c5)) / 2 + 1;
        case Ease::InBack:
            return c3 * t * t * t - c1 * t * t;
        case Ease::OutBack:
            return 1 + c3 * pow(t - 1, 3) + c1 * pow(t - 1, 2);
        case Ease::InOutBack:
            return t < 0.5 ? (pow(2 * t, 2) * ((c2 + 1) * 2 * t - c2)) / 2
                           : (pow(2 * t - 2, 2) * ((c2 + 1) * (t * 2 - 2) + c2) + 2) / 2;
        case Ease::InBounce:
            // The In form is OutBounce run backwards and upside down, so Bounce is the only place
            // that holds the arcs.
            return 1 - Bounce(1 - t);
        case Ease::OutBounce:
            return Bounce(t);
        case Ease::InOutBounce:
            return t < 0.5 ? (1 - Bounce(1 - 2 * t)) / 2 : (1 + Bounce(2 * t - 1)) / 2;
    }
    // Reached only for a value that is no listed Ease; it then acts as linear, matching the
    // fallback in EaseName.
    return t;
}

// Indexed by the numeric value of Ease, so the order must follow the enum. A name left out at the
// end would compile and leave a null pointer.
constexpr const char* kEaseNames[kEaseCount] = {
    "Linear",    "InSine",     "OutSine",    "InOutSine",    "InQuad",    "OutQuad",    "InOutQuad",
    "InCubic",   "OutCubic",   "InOutCubic", "InQuart",      "OutQuart",  "InOutQuart", "InQuint",
    "OutQuint",  "InOutQuint", "InExpo",     "OutExpo",      "InOutExpo", "InCirc",     "OutCirc",
    "InOutCirc", "InElastic",  "OutElastic", "InOutElastic", "InBack",    "OutBack",    "InOutBack",
    "InBounce",  "OutBounce",  "InOutBounce"};

}  // namespace

// Time is limited to 0 to 1, but the result is not: the Back and Elastic curves go beyond that
// range on purpose of their shape, so callers must not assume a bounded value.
float EaseValue(Ease ease, float t) {
    double x = std::clamp(static_cast<double>(t), 0.0, 1.0);
    return static_cast<float>(EaseD(ease, x));
}

const char* EaseName(Ease ease) {
    int i = static_cast<int>(ease);
    return i >= 0 && i < kEaseCount ? kEaseNames[i] : "Linear";
}

// Requires keys sorted by time. Outside their range the first or last value holds, and no keys
// give 0. Between two keys it uses a cubic Hermite curve through both values, shaped by the
// tangents facing each other.
float AnimationCurve::Evaluate(float time) const {
    if (keys.empty()) return 0;
    if (time <= keys.front().time) return keys.front().value;
    if (time >= keys.back().time) return keys.back().value;
    for (size_t i = 0; i + 1 < keys.size(); ++i) {
        const Keyframe& a = keys[i];
        const Keyframe& b = keys[i + 1];
        // Picks the first segment that ends at or after time. With keys at 0, 1, 1 and 2, time 1
        // gives the first key at 1 and any later time starts from the second, which makes a jump.
        if (time > b.time) continue;
        float dt = b.time - a.time;
        // Keeps a segment without length out of the division below.
        if (dt <= 0) return b.value;
        // The value of a holds for the whole segment, including the moment b.time when b is not
        // the last key.
        if (!std::isfinite(a.outTangent) || !std::isfinite(b.inTangent)) return a.value;  // stepped key
        float s = (time - a.time) / dt, s2 = s * s, s3 = s2 * s;
        float h00 = 2 * s3 - 3 * s2 + 1, h10 = s3 - 2 * s2 + s, h01 = -2 * s3 + 3 * s2, h11 = s3 - s2;
        // Tangents are slopes per unit of time while s runs from 0 to 1, hence the factor dt. With
        // flat tangents and values 0 and 10, s = 0.25 gives h01 = 0.15625 and so 1.5625.
        return h00 * a.value + h10 * dt * a.outTangent + h01 * b.value + h11 * dt * b.inTangent;
    }
    return keys.back().value;
}

AnimationCurve AnimationCurve::Linear(float t0, float v0, float t1, float v1) {
    // Equal times would divide by zero; a slope of 0 is used and Evaluate then jumps from v0 to
    // v1. From (0, 0) to (2, 10) the slope is 5, and at time 1 the tangent terms cancel, leaving
    // 5.
    float m = t1 != t0 ? (v1 - v0) / (t1 - t0) : 0;
    return {{{t0, v0, 0, m}, {t1, v1, m, 0}}};
}

// Zero tangents make the curve leave and arrive flat, which in Evaluate reduces to the smooth step
// 3s^2 - 2s^3.
AnimationCurve AnimationCurve::EaseInOut(float t0, float v0, float t1, float v1) {
    return {{{t0, v0, 0, 0}, {t1, v1, 0, 0}}};
}

}  // namespace engine
