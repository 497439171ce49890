/*
 * Sends each event either to the engine's scroll view or to the enclosing CustomScrollRect, which
 * applies the same test in turn. The direction is measured once, at drag start, so later events of
 * that drag take the same route.
 */
#include "ui/custom_scroll_rect.h"

#include <cmath>

namespace sizzle {

void CustomScrollRect::Awake() {
    engine::ScrollRect::Awake();
    // The search starts at the parent; starting here would find this view itself.
    engine::Transform* up = transform()->parent();
    m_Parent = up ? up->gameObject()->GetComponentInParent<CustomScrollRect>() : nullptr;
    m_Direction = horizontal ? Direction::Horizontal : Direction::Vertical;
}

void CustomScrollRect::OnBeginDrag(engine::PointerEventData& e) {
    // A delta of (8, -3) is horizontal; a tie counts as vertical.
    m_BeginDragDirection =
        std::fabs(e.delta.x) > std::fabs(e.delta.y) ? Direction::Horizontal : Direction::Vertical;
    if (PassesOn())
        m_Parent->OnBeginDrag(e);
    else
        engine::ScrollRect::OnBeginDrag(e);
}

void CustomScrollRect::OnDrag(engine::PointerEventData& e) {
    if (PassesOn())
        m_Parent->OnDrag(e);
    else
        engine::ScrollRect::OnDrag(e);
}

void CustomScrollRect::OnEndDrag(engine::PointerEventData& e) {
    if (PassesOn())
        m_Parent->OnEndDrag(e);
    else
        engine::ScrollRect::OnEndDrag(e);
}

void CustomScrollRect::OnScroll(engine::PointerEventData& e) {
    if (PassesOn())
        m_Parent->OnScroll(e);
    else
        engine::ScrollRect::OnScroll(e);
}

}  // namespace sizzle
