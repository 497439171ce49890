// CustomScrollRect: a scroll view inside another scroll view. A drag that starts across the
// view's own direction (sideways in a vertical list) goes to the nearest enclosing
// CustomScrollRect for its whole length, so a list inside a pager scrolls up and down while a
// sideways swipe on it turns the page.
#pragma once
#include "engine/ui.h"

namespace sizzle {

class CustomScrollRect : public engine::ScrollRect {
public:
    enum class Direction { Horizontal = 0, Vertical = 1 };

    void OnBeginDrag(engine::PointerEventData& e) override;
    void OnDrag(engine::PointerEventData& e) override;
    void OnEndDrag(engine::PointerEventData& e) override;
    void OnScroll(engine::PointerEventData& e) override;

    CustomScrollRect* parentView() const { return m_Parent.get(); }
    Direction direction() const { return m_Direction; }
    Direction beginDragDirection() const { return m_BeginDragDirection; }

    SIZZLE_DERIVED_FIELDS(CustomScrollRect, engine::ScrollRect)

protected:
    // Finds the enclosing view and takes the direction from the view's own setting.
    void Awake() override;

private:
    // The current drag belongs to the enclosing view.
    bool PassesOn() const { return m_Parent && m_BeginDragDirection != m_Direction; }

    engine::Ref<CustomScrollRect> m_Parent;
    Direction m_Direction = Direction::Horizontal;
    Direction m_BeginDragDirection = Direction::Horizontal;
};

}  // namespace sizzle
