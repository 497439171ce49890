// AnimationController: each play shows the object and plays through the object's animator; an
// index outside the clips plays nothing and gives 0; disabling the object destroys the graph.
#include <gtest/gtest.h>

#include "engine/registry.h"
#include "engine/template.h"
#include "simulation/animation_controller.h"
#include "simulation/register_simulation.h"
#include "tests/support/test_world.h"

using engine::GameObject;
using sizzle::AnimationController;
using sizzle::testing::TestWorld;

namespace {

// A hidden banner from scene data with its default clip and two more.
AnimationController* Banner(TestWorld& w) {
    // The template names its component by type, so the type has to be registered before
    // Instantiate can build it.
    sizzle::RegisterSimulationComponents();
    std::string error;
    // The object starts inactive so that the first Play has to show it. The default clip stands
    // apart from the clips list, so index 0 means "open", not "idle".
    EXPECT_TRUE(w->Get<engine::TemplateLibrary>().Add("banner", R"({"name": "banner", "objects": {
        "name": "Banner", "active": false,
        "components": [{"type": "AnimationController", "fields": {
            "clip": {"name": "idle", "length": 2, "loop": true},
            "clips": [{"name": "open", "length": 0.75}, {"name": "close", "length": 0.5}]}}]}})",
                                                      &error))
        << error;
    GameObject* go = engine::Instantiate("banner");
    // Null when the template could not be instantiated; the callers assert on this before using
    // the result.
    return go ? go->GetComponent<AnimationController>() : nullptr;
}

}  // namespace

TEST(AnimationController, EachPlayShowsTheObjectAndPlaysThroughItsAnimator) {
    TestWorld w;
    AnimationController* c = Banner(w);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->clips.size(), 2u);
    EXPECT_FALSE(c->gameObject()->activeSelf());

    c->Play();
    EXPECT_TRUE(c->gameObject()->activeSelf());
    auto* animator = c->gameObject()->GetComponent<engine::ClipAnimator>();
    ASSERT_NE(animator, nullptr) << "the engine's animator on the same object";
    EXPECT_EQ(animator->graph()->clip().name, "idle");

    // Hidden again so that the next Play must show it once more, and with a new graph, since
    // disabling destroys the old one.
    c->gameObject()->SetActive(false);
    c->Play(engine::AnimationClip{"shake", 0.3f, false});
    EXPECT_TRUE(c->gameObject()->activeSelf());
    EXPECT_EQ(c->graph()->clip().name, "shake");

    // The order of the cases matters. Index 2 is the first one past the two clips and -1 lies
    // below them; both must leave "close" from the case before as the current clip.
    struct Case {
        int index;
        float length;
        const char* clip;
    } cases[] = {{0, 0.75f, "open"}, {1, 0.5f, "close"}, {2, 0, "close"}, {-1, 0, "close"}};
    for (const Case& k : cases) {
        c->gameObject()->SetActive(false);
        EXPECT_FLOAT_EQ(c->Play(k.index), k.length) << k.index;
        EXPECT_EQ(c->graph()->clip().name, k.clip) << k.index;
        EXPECT_EQ(c->gameObject()->activeSelf(), k.length > 0) << "shown only when a clip plays";
    }
    // Four entries for six plays: the two calls with an index out of range never reached the
    // animator.
    EXPECT_EQ(animator->history(), (std::vector<std::string>{"idle", "shake", "open", "close"}));
}

TEST(AnimationController, DisablingTheObjectDestroysItsGraph) {
    TestWorld w;
    AnimationController* c = Banner(w);
    ASSERT_NE(c, nullptr);
    EXPECT_FLOAT_EQ(c->Play(0), 0.75f);
    // Held in a local so that this very graph can still be questioned after the object is
    // disabled.
    auto graph = c->graph();
    // A quarter second lies well inside the 0.75 s clip, so time that stands still later cannot be
    // explained by the clip having ended.
    w.Run(0.25, 100);
    EXPECT_NEAR(graph->time(), 0.25, 0.02);
    c->gameObject()->SetActive(false);
    EXPECT_FALSE(graph->IsValid());
    c->gameObject()->SetActive(true);
    w.Run(0.5, 100);
    EXPECT_NEAR(graph->time(), 0.25, 0.02) << "a destroyed graph plays no more";
}
