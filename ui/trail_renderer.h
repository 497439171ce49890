// A trail behind a moving UI object: the places the object passed through in the last `time`
// seconds, newest last. The flying effects clear it when they put their object at a new start,
// so no streak runs from where the last flight ended.
#pragma once
#include <vector>

#include "engine/math.h"
#include "engine/object.h"

namespace sizzle {

class TrailRenderer : public engine::Component {
public:
    struct Point {
        engine::Vector3 position;
        float age = 0;  // seconds since the object was there
    };

    float time = 0.3f;  // how long a point stays on the trail, seconds

    const std::vector<Point>& points() const { return points_; }
    // Forgets every point: the trail starts again where the object is now.
    void Clear() { points_.clear(); }

    SIZZLE_FIELDS(TrailRenderer, time)

    // The points age on the game clock, and the object moves only in frames its mover keeps
    // due: nothing to do once it had a frame at the stopped game clock.
    double NextUpdateDue() const override;

protected:
    // While enabled: the points age by the frame's time, old ones drop, and the object's place is
    // added when it moved.
    void LateUpdate() override;

private:
    std::vector<Point> points_;
};

}  // namespace sizzle
