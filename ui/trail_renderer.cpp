/*
 * Keeps the trail's points in order of age: each LateUpdate ages them, drops the expired ones and
 * then appends the current place.
 */
#include "ui/trail_renderer.h"

#include <algorithm>

#include "engine/world.h"

namespace sizzle {

double TrailRenderer::NextUpdateDue() const {
    const engine::World* w = world();
    return w && engine::GameClockHeld(w->time()) ? engine::kNeverDue : engine::kDueNow;
}

void TrailRenderer::LateUpdate() {
    const float dt = engine::Time::deltaTime();
    for (Point& p : points_) p.age += dt;
    points_.erase(
        std::remove_if(points_.begin(), points_.end(), [this](const Point& p) { return p.age > time; }),
        points_.end());
    const engine::Vector3 at = transform()->position();
    // An empty trail takes the place even without a move, so a resting object keeps one point.
    if (points_.empty() || points_.back().position.x != at.x || points_.back().position.y != at.y ||
        points_.back().position.z != at.z)
        points_.push_back({at, 0});
}

}  // namespace sizzle
