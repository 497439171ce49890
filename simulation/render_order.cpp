/*
 * Puts the children of a transform into falling order of world height by rewriting their sibling
 * order. ObjsSortController sorts the children of its own transform on a timer, while
 * TikoRenderOrderController sorts those of ItemsParent on each Update. The latter is reached
 * through a slot in the current World that its Start fills, so SetItemParent has an effect only
 * after that. Both report through NextUpdateDue that they need no frame while the game clock is
 * held.
 */
#include "simulation/render_order.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/world.h"

namespace sizzle {

int64_t ObjsSortController::SortKey(float worldY) {
    const float scaled = worldY * 10000.0f;
    // NaN has to be caught first: it fails both range tests below and would reach the integer
    // cast, where its result is undefined. In the normal case 1.23456 scales to 12345.6 and gives
    // the key 12346.
    if (std::isnan(scaled)) return 0;
    if (scaled >= 2147483647.0f) return INT32_MAX;
    if (scaled <= -2147483648.0f) return INT32_MIN;
    return static_cast<int64_t>(std::nearbyint(scaled));
}

void ObjsSortController::Update() {
    // The timer is tested before this frame's time is added, and the overshoot is dropped. With
    // frames of 0.04 s it reaches 0.12 in three updates, and the next update sorts.
    if (timer >= 0.1f) {
        timer = 0;
        SortAllObjs();
    }
    timer += engine::Time::deltaTime();
}

double ObjsSortController::NextUpdateDue() const {
    const engine::World* w = world();
    return w && engine::GameClockHeld(w->time()) ? engine::kNeverDue : engine::kDueNow;
}

double TikoRenderOrderController::NextUpdateDue() const {
    const engine::World* w = world();
    if (!ItemsParent) return engine::kNeverDue;
    return w && engine::GameClockHeld(w->time()) ? engine::kNeverDue : engine::kDueNow;
}

void ObjsSortController::SortAllObjs() {
    engine::Transform* parent = transform();
    // Works on a copy, because SetSiblingIndex below reorders the parent's own list of children.
    childs.clear();
    childs.insert(childs.end(), parent->children().begin(), parent->children().end());
    // Highest first. The keys are computed once so that the order is a strict weak one.
    std::vector<std::pair<int64_t, engine::Transform*>> keyed;
    keyed.reserve(childs.size());
    for (engine::Transform* c : childs) keyed.emplace_back(SortKey(c->position().y), c);
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (size_t i = 0; i < keyed.size(); ++i) childs[i] = keyed[i].second;
    for (size_t i = 0; i < childs.size(); ++i) childs[i]->SetSiblingIndex(static_cast<int>(i));
}

TikoRenderOrderController* TikoRenderOrderController::instance() {
    engine::World* w = engine::World::Current();
    return w ? w->Slot<engine::Ref<TikoRenderOrderController>>().get() : nullptr;
}

void TikoRenderOrderController::instance(TikoRenderOrderController* c) {
    if (engine::World* w = engine::World::Current()) w->Slot<engine::Ref<TikoRenderOrderController>>() = c;
}

void TikoRenderOrderController::SetItemParent(engine::RectTransform* parentTransform) {
    if (TikoRenderOrderController* c = instance()) c->ItemsParent = parentTransform;
}

void TikoRenderOrderController::Start() {
    world()->Slot<engine::Ref<TikoRenderOrderController>>() = this;
}

void TikoRenderOrderController::Update() {
    if (ItemsParent) SortItemsRender();
}

void TikoRenderOrderController::SortItemsRender() {
    engine::RectTransform* parent = ItemsParent.get();
    if (!parent) return;
    std::vector<engine::Transform*> items(parent->children().begin(), parent->children().end());
    std::vector<float> y(items.size());
    for (size_t i = 0; i < items.size(); ++i) y[i] = items[i]->position().y;
    // The exchange sort as the scripts expect it (a few dozen children).
    for (size_t i = 0; i < items.size(); ++i)
        for (size_t j = i + 1; j < items.size(); ++j)
            if (y[i] < y[j]) {
                // Height and item are swapped together so that y[i] stays the height of items[i].
                std::swap(items[i], items[j]);
                std::swap(y[i], y[j]);
            }
    // Sending each item to the end in turn leaves the parent's children in the order of the list:
    // heights A 1, B 3, C 2 end up as B, C, A.
    for (engine::Transform* t : items) t->SetAsLastSibling();
}

}  // namespace sizzle
