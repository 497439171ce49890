// The effect pool: put and take, pool sources made from templates, growing sources, removal of a
// source and of a key, effects giving their objects back.
#include <gtest/gtest.h>

#include "engine/registry.h"
#include "engine/template.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "tests/support/test_world.h"
#include "ui/effect_float.h"
#include "ui/effect_pool.h"
#include "ui/register_ui.h"

using namespace sizzle;
using engine::GameObject;
using PoolEnums::PoolId;
using sizzle::testing::TestWorld;

namespace {

// Sets up a pool manager and one template, "fx/coin", and lets a test add sources that fill the
// pool from it. Objects go in and out through PoolExtension, while the tests look into the
// manager's lists to see what is kept. The component types are registered first, because the
// template names them as text.
class PoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::RegisterEngineComponents();
        RegisterUiComponents();
        std::string error;
        ASSERT_TRUE(w->Get<engine::TemplateLibrary>().Add("fx/coin",
                                                          R"({"objects": {"name": "Coin", "rect": {},
            "components": [{"type": "Image"}, {"type": "FloatImageEffect", "fields": {"poolId": 1,
            "move_time": 0.25, "delay_time": 0, "fade_time": 0.25}}]}})",
                                                          &error))
            << error;
        mgr = GameObject::Create("PoolManager")->AddComponent<PoolManager>();
    }
    PoolRegister* Source(int quantity, bool expand) {
        // The fields are filled between BeginLoad and EndLoad so that the source already has its
        // data when it wakes. The pool holds the objects by the time Source returns, without a
        // frame in between.
        w->BeginLoad();
        GameObject* go = GameObject::Create("Source");
        auto* src = go->AddComponent<PoolRegister>();
        PoolData d;
        // The id's text is "1", the same as the poolId in the template, so a finished coin comes
        // back to the key it was taken from.
        d.poolID = PoolId::Coin_s_yellow;
        d.poolPrefab.name("fx/coin");
        d.quantity = quantity;
        d.IsExpand = expand;
        src->poolDatas.push_back(d);
        w->EndLoad(go);
        return src;
    }
    TestWorld w;
    PoolManager* mgr = nullptr;
};

}  // namespace

TEST_F(PoolTest, PutDeactivatesReparentsResetsAndKeepsOneEntryPerObject) {
    GameObject* parent = GameObject::Create("Elsewhere");
    // The parent, position, scale and rotation all differ from the pooled state, so every reset
    // below is visible.
    GameObject* go = GameObject::Create("thing", parent->transform());
    go->transform()->localPosition({5, 6, 0});
    go->transform()->localScale({2, 2, 2});
    go->transform()->localEulerAngles({0, 0, 45});
    PoolExtension::SetPool(PoolId::Special_2, go);
    PoolExtension::SetPool(PoolId::Special_2, go);
    EXPECT_EQ(mgr->poolSaver["12"].size(), 1u) << "keyed by the id's decimal text, once";
    EXPECT_FALSE(go->activeSelf());
    EXPECT_EQ(go->transform()->parent(), mgr->transform());
    EXPECT_EQ(go->transform()->localPosition(), (engine::Vector3{0, 0, 0}));
    EXPECT_EQ(go->transform()->localScale(), (engine::Vector3{1, 1, 1}));
    EXPECT_EQ(go->transform()->localEulerAngles(), (engine::Vector3{0, 0, 0}));

    EXPECT_EQ(PoolExtension::GetPool(PoolId::Special_2, true), go);
    EXPECT_TRUE(go->activeSelf());
    EXPECT_EQ(PoolExtension::GetPool(PoolId::Special_2, true), nullptr) << "taken objects leave the pool";
    EXPECT_EQ(PoolExtension::GetPool(PoolId::Special_3, true), nullptr) << "an unknown key gives nothing";
}

TEST_F(PoolTest, TakeSkipsDestroyedObjectsAndHonoursTheActiveFlag) {
    GameObject* a = GameObject::Create("a");
    GameObject* b = GameObject::Create("b");
    PoolExtension::SetPool(PoolId::Coin_power, a);
    PoolExtension::SetPool(PoolId::Coin_power, b);
    // The destruction takes effect in the frame that follows; the pool is then left with a dead
    // entry beside b, which the take has to pass over.
    engine::Destroy(a);
    w.Frame();
    GameObject* got = PoolExtension::GetPool(PoolId::Coin_power, false);
    EXPECT_EQ(got, b);
    EXPECT_FALSE(got->activeSelf());
}

TEST_F(PoolTest, SourceFillsThePoolAndGrowsOnlyWhenAllowed) {
    for (bool expand : {false, true}) {
        PoolRegister* src = Source(2, expand);
        EXPECT_EQ(mgr->m_Length, 1);
        EXPECT_EQ(mgr->FreeCount(PoolId::Coin_s_yellow), 2u);
        // Ref is used rather than a plain pointer because it turns false once its object is
        // destroyed, which the checks after the source's removal depend on.
        engine::Ref<GameObject> first = PoolExtension::GetPool(PoolId::Coin_s_yellow, true);
        engine::Ref<GameObject> second = PoolExtension::GetPool(PoolId::Coin_s_yellow, true);
        ASSERT_TRUE(first && second);
        EXPECT_NE(first.get(), second.get());
        // Both pooled objects are out by now. A growing source makes a third from its template; a
        // fixed one yields null.
        engine::Ref<GameObject> third = PoolExtension::GetPool(PoolId::Coin_s_yellow, true);
        EXPECT_EQ(bool(third), expand) << "expand " << expand;
        if (third) {
            EXPECT_TRUE(third->activeSelf());
        }
        engine::Destroy(src->gameObject());
        w.Frame();
        EXPECT_EQ(mgr->m_Length, 0);
        // count does not insert; reading the map with [] would create the key it is looking for.
        EXPECT_EQ(mgr->poolSaver.count("1"), 0u);
        EXPECT_TRUE(first && second) << "objects in use outlive their source";
        if (expand) {
            EXPECT_TRUE(third);
        }
        for (auto* r : {&first, &second, &third}) engine::Destroy(*r);
        w.Frame();
    }
}

TEST_F(PoolTest, RemovingASourceKeepsPooledObjectsButRemovingAKeyWithDestructionDoesNot) {
    PoolRegister* src = Source(3, false);
    // Copied, because the key and its list go when the source is destroyed, as the test above
    // shows.
    std::vector<engine::Ref<GameObject>> pooled(mgr->poolSaver["1"].begin(), mgr->poolSaver["1"].end());
    ASSERT_EQ(pooled.size(), 3u);
    engine::Destroy(src->gameObject());
    w.Frame();
    for (auto& g : pooled) EXPECT_TRUE(g) << "pooled objects live under the manager, not the source";

    // The key is gone with its source. Putting the objects back creates it again, so RemoveKey has
    // three objects to destroy.
    for (auto& g : pooled) PoolExtension::SetPool(PoolId::Coin_s_yellow, g.get());
    mgr->RemoveKey("1", true);
    w.Frame();
    for (auto& g : pooled) EXPECT_FALSE(g);
}

TEST_F(PoolTest, FinishedEffectReturnsItselfUnderItsPoolId) {
    Source(1, false);
    GameObject* coin = PoolExtension::GetPool(PoolId::Coin_s_yellow, true);
    ASSERT_NE(coin, nullptr);
    // Moved out of the manager's hierarchy so that the parent check below can pass only if the
    // return puts it back.
    coin->transform()->SetParent(nullptr);
    auto* fx = coin->GetComponent<FloatImageEffect>();
    ASSERT_NE(fx, nullptr);
    fx->Init();
    fx->Play();
    // Move and fade take 0.25 + 0.25 = 0.5 s with no delay, so 0.6 s is enough.
    w.Run(0.6);
    EXPECT_FALSE(coin->activeSelf());
    EXPECT_EQ(coin->transform()->parent(), mgr->transform());
    EXPECT_EQ(mgr->FreeCount(PoolId::Coin_s_yellow), 1u);
}

TEST(PoolWithoutManager, KillOnlyHidesAndTakeGivesNothing) {
    TestWorld w;
    GameObject* go = GameObject::Create("fx", nullptr, true);
    auto* fx = go->AddComponent<FloatImageEffect>();
    fx->Kill();
    EXPECT_FALSE(go->activeSelf());
    EXPECT_EQ(go->transform()->parent(), nullptr);
    EXPECT_EQ(PoolExtension::GetPool(PoolId::None, true), nullptr);
}

TEST(PoolManagerSingleton, SecondManagerRemovesItself) {
    TestWorld w;
    auto* first = GameObject::Create("A")->AddComponent<PoolManager>();
    GameObject* other = GameObject::Create("B");
    other->AddComponent<PoolManager>();
    // The surplus object disappears with this frame, and the first manager stays the instance.
    w.Frame();
    EXPECT_EQ(PoolManager::Instance(), first);
    EXPECT_EQ(w->FindObject("B"), nullptr);
    EXPECT_TRUE(w.LogHas(">>>>>PoolManager Awake Completed!"));
}
