/*
 * Turns pointer samples into a choice between the vertical list and the sideways pager. Update
 * feeds Tick once a frame; Tick arms a countdown when a press hits the touch area, compares the
 * movement when the time is up, and then either forwards the drag to theScrollRect or leaves it
 * alone. The hit test walks the World's graphics and compares their rectangles with the pointer in
 * centre-based coordinates. Release resets the state, whatever was decided.
 */
#include "ui/manage_slide.h"

#include <cmath>
#include <utility>

#include "engine/log.h"
#include "engine/world.h"

namespace sizzle {

namespace {

bool BlocksRaycasts(const engine::GameObject* go) {
    // Walks from the object up to the root. Disabled groups do not count, the first enabled group
    // that lets hits through decides against the object, and ignoreParentGroups cuts off the
    // groups further up.
    for (engine::Transform* t = go->transform(); t; t = t->parent()) {
        auto* group = t->gameObject()->GetComponent<engine::CanvasGroup>();
        if (!group || !group->enabled()) continue;
        if (!group->blocksRaycasts) return false;
        if (group->ignoreParentGroups) break;
    }
    return true;
}

bool Hit(const engine::Graphic* g, engine::Vector2 uiPos) {
    auto* rt = g->gameObject()->rectTransform();
    if (!rt) return false;
    const engine::Vector3 p = rt->position();
    const engine::Vector3 s = rt->lossyScale();
    const engine::Rect r = rt->rect();
    // The rectangle is relative to the position and scaled: position 100, r.x -50, width 100 and
    // scale 2 give 0 to 200. A negative scale reverses the ends, hence the swaps. The upper edges
    // are exclusive, so touching neighbours do not both match.
    float x0 = p.x + r.x * s.x, x1 = p.x + (r.x + r.width) * s.x;
    float y0 = p.y + r.y * s.y, y1 = p.y + (r.y + r.height) * s.y;
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    return uiPos.x >= x0 && uiPos.x < x1 && uiPos.y >= y0 && uiPos.y < y1;
}

}  // namespace

std::vector<engine::GameObject*> ManageSlide::RaycastUI(engine::Vector2 screenPos) {
    std::vector<engine::GameObject*> hits;
    engine::World* w = engine::World::Current();
    if (!w) return hits;
    // Moves the origin from the corner to the centre: on a 1080 x 1920 screen, (0, 0) becomes
    // (-540, -960).
    const engine::Vector2 uiPos{screenPos.x - static_cast<float>(w->screenWidth()) / 2.0f,
                                screenPos.y - static_cast<float>(w->screenHeight()) / 2.0f};
    for (engine::Graphic* g : w->FindObjectsOfType<engine::Graphic>()) {
        if (!g->enabled() || !g->raycastTarget || !BlocksRaycasts(g->gameObject())) continue;
        if (Hit(g, uiPos)) hits.push_back(g->gameObject());
    }
    return hits;
}

bool ManageSlide::IsOver(engine::Vector2 screenPos, std::string_view objectName) {
    // Any hit with the name counts, not just the topmost, so graphics drawn over the touch area do
    // not hide it.
    for (engine::GameObject* go : RaycastUI(screenPos))
        if (go->name() == objectName) return true;
    return false;
}

void ManageSlide::Update() {
    Tick({engine::Input::GetMouseButtonDown(0), engine::Input::GetMouseButton(0),
          engine::Input::GetMouseButtonUp(0), engine::Input::mousePosition()},
         engine::Time::unscaledDeltaTime());
}

engine::PointerEventData ManageSlide::DragEvent(engine::Vector2 at) const {
    engine::PointerEventData e;
    e.position = at;
    e.pressPosition = startClickPos;
    e.dragging = true;
    return e;
}

void ManageSlide::Tick(const PointerSample& pointer, float dt) {
    if (pointer.down) {
        if (IsOver(pointer.position, kTouchArea)) {
            startClickPos = pointer.position;
            isMouseBtnDown = true;
            judgeRealTime = judgeTime;
        }
    } else if (judgeRealTime >= 0) {
        // The countdown starts on the frame after the press. With 0.1 s and frames of 0.016 s, the
        // seventh such frame brings it below zero and decides.
        judgeRealTime -= dt;
        if (judgeRealTime <= 0 && isMouseBtnDown && pointer.held) {
            judgeRealTime = -1;
            judgeClickPos = pointer.position;
            const engine::Vector2 moved = judgeClickPos - startClickPos;
            // A tie goes to the list, and so does a finger that has not moved: (12, 5) is
            // sideways, (5, 5) is not.
            if (std::fabs(moved.x) > std::fabs(moved.y)) {
                if (theScrollRect) {
                    theScrollRect->set_enabled(true);
                    engine::PointerEventData e = DragEvent(judgeClickPos);
                    // The first event carries all the movement since the press, not just that of
                    // this frame.
                    e.delta = moved;
                    theScrollRect->OnBeginDrag(e);
                    dragging_ = true;
                    lastDragPos_ = judgeClickPos;
                }
                Debuger::Log("左右");
            } else {
                Debuger::Log("上下");
            }
        }
    } else if (dragging_ && pointer.held && theScrollRect && !(pointer.position == lastDragPos_)) {
        // The pager now follows the finger, as the event system would feed it.
        engine::PointerEventData e = DragEvent(pointer.position);
        e.delta = pointer.position - lastDragPos_;
        lastDragPos_ = pointer.position;
        theScrollRect->OnDrag(e);
    }

    // Tested apart from the chain above, so a press and release in one frame still resets
    // everything. The drag is ended before the pager is disabled.
    if (pointer.up) {
        if (theScrollRect) {
            if (dragging_) {
                engine::PointerEventData e = DragEvent(pointer.position);
                theScrollRect->OnEndDrag(e);
            }
            theScrollRect->set_enabled(false);
        }
        dragging_ = false;
        isMouseBtnDown = false;
        judgeRealTime = -1;
    }
}

}  // namespace sizzle
