// Points of one space in another through the cameras: a scene object's place on the screen, and
// the point of a canvas under a screen position. The restaurant's objects live in map units seen
// through the WorldCamera; UI objects live in their root canvas's space, which fills the screen.
#pragma once
#include "engine/hit_test.h"
#include "engine/math.h"
#include "engine/object.h"

namespace sizzle {

// Where `t` shows on the World's screen (pixels, origin bottom left): through its root canvas when
// it lies under one, else through the World's WorldCamera (the default view when none is set).
engine::Vector2 ScreenPointOf(engine::World& w, const engine::Transform* t);

// The point of the canvas space that `inCanvas` lives in (its root canvas's world space) which
// shows at `screen`; z is `inCanvas`'s own. Without a canvas above it, the world point through
// the WorldCamera.
engine::Vector3 CanvasPointAt(engine::World& w, const engine::Transform* inCanvas, engine::Vector2 screen);

}  // namespace sizzle
