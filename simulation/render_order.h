// Draw order of the map: a later sibling is drawn over an earlier one, so objects lower on the
// screen are moved after objects higher up.
//   ObjsSortController: on the parent whose children it sorts (characters and tables); re-sorts
//     about every 0.1 s of game time by world height, heights within 1/10000 of a unit equal.
//   TikoRenderOrderController: sorts the children of a parent the scripts choose, every frame.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/object.h"

namespace sizzle {

class ObjsSortController : public engine::Component {
public:
    void SortAllObjs();
    // The key of a world height: 1/10000 units, rounded to nearest (ties to even). Heights that
    // cannot be represented (not finite, or beyond the int range) are pinned so the ordering
    // stays consistent.
    static int64_t SortKey(float worldY);

    float timer = 0;                         // seconds since the last sort
    std::vector<engine::Transform*> childs;  // reused by every sort

    SIZZLE_FIELDS(ObjsSortController, timer)

    // Sorts on the game clock: nothing more to do once it had a frame at the stopped clock.
    double NextUpdateDue() const override;

protected:
    void Update() override;
};

class TikoRenderOrderController : public engine::Component {
public:
    // The last controller that started in the current World.
    static TikoRenderOrderController* instance();
    static void instance(TikoRenderOrderController* c);
    // Sets ItemsParent of `instance` (nothing without one).
    static void SetItemParent(engine::RectTransform* parentTransform);

    void SortItemsRender();

    engine::Ref<engine::RectTransform> ItemsParent;

    SIZZLE_FIELDS(TikoRenderOrderController, ItemsParent)

    // The sort follows the items' places, which stand still with the game clock (an item moved
    // on the device clock keeps its tween, and so the frames, going).
    double NextUpdateDue() const override;

protected:
    void Start() override;
    void Update() override;
};

}  // namespace sizzle
