// The headless main camera scripts see as Camera.main: one per World, orthographic, looking at the
// position of the object tagged "MainCamera" (the origin without one). Its orthographic size (half
// the view's height in world units) is what a script set, or else follows the World's screen at
// 100 pixels per unit, the sprites' default, so a 1920-pixel-high screen shows 19.2 units.
#pragma once
#include <memory>

#include "engine/math.h"

namespace sizzle::bindings {

class HeadlessCamera {
public:
    static constexpr float kPixelsPerUnit = 100.0f;

    // The current World's main camera.
    static std::shared_ptr<HeadlessCamera> Main();

    bool orthographic = true;
    float depth = -1;
    engine::Color backgroundColor{0.19f, 0.30f, 0.47f, 0.0f};

    float orthographicSize() const;
    void orthographicSize(float size) { size_ = size; }
    int pixelWidth() const;
    int pixelHeight() const;
    float aspect() const;
    engine::Vector3 position() const;
    // Screen pixels (origin at the lower left) to world units and back; z is kept.
    engine::Vector3 ScreenToWorldPoint(engine::Vector3 p) const;
    engine::Vector3 WorldToScreenPoint(engine::Vector3 p) const;

    // The game's view height and width in world units (GameTool.ScreenHeight, ScreenWidth).
    float ViewHeight() const { return 2 * orthographicSize(); }
    float ViewWidth() const;

private:
    float size_ = 0;  // 0: from the screen
};

}  // namespace sizzle::bindings
