// Draw order: children sorted by world height, highest first (drawn first).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "simulation/render_order.h"
#include "tests/support/test_world.h"

using engine::GameObject;
using engine::Transform;
using sizzle::ObjsSortController;
using sizzle::TikoRenderOrderController;
using sizzle::testing::TestWorld;

namespace {

std::string Order(const Transform* parent) {
    std::string s;
    for (Transform* c : parent->children()) s += c->gameObject()->name() + " ";
    return s;
}

GameObject* Child(GameObject* parent, const std::string& name, float y) {
    auto* go = GameObject::Create(name, parent->transform());
    go->transform()->position({0, y, 0});
    return go;
}

}  // namespace

TEST(ObjsSortController, SortsByHeightAboutTenTimesASecond) {
    TestWorld w;
    auto* parent = GameObject::Create("objs");
    parent->transform()->position({0, -3, 0});  // world heights, not local ones
    auto* sorter = parent->AddComponent<ObjsSortController>();
    Child(parent, "low", -1);
    Child(parent, "high", 5);
    auto* walker = Child(parent, "walker", 3);
    Child(parent, "mid", 2);
    w.Frame(0.05f);  // timer 0 -> 0.05: no sort yet
    EXPECT_EQ(Order(parent->transform()), "low high walker mid ");
    w.Frame(0.05f);
    w.Frame(0.05f);  // timer reached 0.1 on the previous frame
    EXPECT_EQ(Order(parent->transform()), "high walker mid low ");

    // A customer walking down past a table comes in front of it within 0.1 s of crossing it.
    walker->transform()->position({0, 1.9f, 0});  // below mid (2)
    w.Frame(0.05f);
    w.Frame(0.05f);
    w.Frame(0.05f);
    EXPECT_EQ(Order(parent->transform()), "high mid walker low ");
    EXPECT_EQ(sorter->childs.size(), 4u);
}

TEST(ObjsSortController, HeightsWithinATenThousandthCompareEqual) {
    TestWorld w;
    auto* parent = GameObject::Create("objs");
    auto* sorter = parent->AddComponent<ObjsSortController>();
    Child(parent, "a", 2.00001f);
    Child(parent, "b", 2.00004f);
    Child(parent, "top", 2.0002f);
    Child(parent, "odd", std::nanf(""));  // never breaks the sort
    sorter->SortAllObjs();
    const std::string o = Order(parent->transform());
    EXPECT_EQ(o.substr(0, 4), "top ") << o;
    EXPECT_NE(o.find("a "), std::string::npos);
    EXPECT_NE(o.find("b "), std::string::npos);
}

TEST(ObjsSortController, SortKeyIsTheHeightInTenThousandths) {
    const float nan = std::nanf("");
    const struct {
        float y;
        int64_t key;
    } cases[] = {
        {2.00001f, 20000}, {2.00004f, 20000},  {2.0002f, 20002}, {-1.5f, -15000},
        {0.00004f, 0},     {0.00006f, 1},      {-0.00006f, -1},  {nan, 0},
        {1e6f, INT32_MAX}, {-1e6f, INT32_MIN}, {3.5f, 35000},
    };
    for (const auto& c : cases) EXPECT_EQ(ObjsSortController::SortKey(c.y), c.key) << "height " << c.y;
}

TEST(TikoRenderOrderController, SortsTheChosenParentEveryFrame) {
    TestWorld w;
    auto* host = GameObject::Create("host");
    auto* ctrl = host->AddComponent<TikoRenderOrderController>();
    w.Frame();
    ASSERT_EQ(TikoRenderOrderController::instance(), ctrl);

    auto* items = GameObject::Create("items", nullptr, true);
    Child(items, "a", 1);
    Child(items, "b", 4);
    Child(items, "c", 1);
    Child(items, "d", 9);
    w.Frame();
    EXPECT_EQ(Order(items->transform()), "a b c d ") << "no parent set: nothing";

    TikoRenderOrderController::SetItemParent(items->rectTransform());
    w.Frame();
    // The exchange sort: d b, then the two equal heights in the order the exchanges leave them.
    EXPECT_EQ(Order(items->transform()), "d b c a ");
    items->transform()->GetChild(0)->position({0, -5, 0});  // d drops to the bottom
    w.Frame();
    EXPECT_EQ(Order(items->transform()), "b c a d ");

    engine::Destroy(items);
    w.Frame();
    w.Frame();
    EXPECT_FALSE(ctrl->ItemsParent) << "a destroyed parent reads as none";
}
