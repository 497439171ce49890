// ManageSlide: decides, for a press on the decoration list, between scrolling the list up and
// down and swiping sideways. A short while (`judgeTime`) after the press it compares the finger's
// movement: sideways wins the pager (`theScrollRect` is enabled and given the drag), otherwise
// the list keeps it. Releasing the finger disables the pager again.
//
// UI positions: the pointer is in screen pixels from the lower-left corner; UI world positions are
// pixels from the screen centre.
#pragma once
#include <string_view>
#include <vector>

#include "engine/math.h"
#include "engine/object.h"
#include "engine/ui.h"

namespace sizzle {

class ManageSlide : public engine::Component {
public:
    // The UI element a press must land on.
    static constexpr const char* kTouchArea = "ScrollView_DecorateContent";

    bool isMouseBtnDown = false;
    float judgeTime = 0.1f;  // seconds from the press to the decision
    engine::Vector2 startClickPos;
    engine::Vector2 judgeClickPos;
    float judgeRealTime = -1;  // the countdown; -1 when idle
    engine::Ref<engine::ScrollRect> theScrollRect;

    // One frame of the pointer as the engine reports it.
    struct PointerSample {
        bool down = false;  // pressed this frame
        bool held = false;
        bool up = false;  // released this frame
        engine::Vector2 position;
    };
    // One frame of the decision; Update feeds it the engine's pointer and the real frame time.
    void Tick(const PointerSample& pointer, float dt);

    // The UI objects under a screen point whose graphics take pointer hits (active, enabled,
    // raycast targets, not under a CanvasGroup that blocks no raycasts).
    static std::vector<engine::GameObject*> RaycastUI(engine::Vector2 screenPos);
    static bool IsOver(engine::Vector2 screenPos, std::string_view objectName);

    SIZZLE_FIELDS(ManageSlide, isMouseBtnDown, judgeTime, startClickPos, judgeClickPos, judgeRealTime,
                  theScrollRect)

protected:
    void Update() override;

private:
    engine::PointerEventData DragEvent(engine::Vector2 at) const;
    // A drag was started on theScrollRect; the finger's moves go to it until release.
    bool dragging_ = false;
    engine::Vector2 lastDragPos_;
};

}  // namespace sizzle
