// The debug panel as the game scene places it (assets/scenes/ui/debug_panel.json): shown only in a
// debug build, its buttons switch rewarded videos for the run and ask for the invite tips.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/constants_tool.h"
#include "base/hooks.h"
#include "base/settings.h"
#include "engine/files.h"
#include "engine/registry.h"
#include "engine/template.h"
#include "engine/ui.h"
#include "game/debug_manager.h"
#include "tests/support/test_world.h"

using sizzle::ConstantsTool;
using sizzle::DebugManager;
using sizzle::testing::TestWorld;

namespace {

// Builds the panel in a World of its own, with settings and component types in place before the
// template is instantiated.
struct DebugPanel {
    explicit DebugPanel(bool debugBuild) {
        sizzle::Settings::Current().LoadFile(std::string(SIZZLE_SOURCE_DIR) + "/assets/settings/dev.toml");
        // Set after the file is loaded, so the test's value replaces whatever the file holds, and
        // before the panel exists to read it.
        sizzle::Settings::Current().SetBool("IsDebug", debugBuild);
        engine::RegisterEngineComponents();
        sizzle::RegisterGameLayerComponents();
        w->Get<sizzle::Hooks>().ShowTips = [this](const std::string& t) { tips.push_back(t); };
        std::string error;
        auto text = engine::ReadFile(std::string(SIZZLE_SOURCE_DIR) + "/assets/scenes/ui/debug_panel.json");
        // The check on the text comes first, so an unreadable file fails the expectation instead
        // of being dereferenced.
        EXPECT_TRUE(text && w->Get<engine::TemplateLibrary>().Add("ui/debug_panel", *text, &error)) << error;
        EXPECT_NE(engine::Instantiate("ui/debug_panel"), nullptr);
        w.Frame();
        // The message is only evaluated on failure, so front() is not called on an empty list.
        EXPECT_TRUE(w.world().log().Errors().empty()) << w.world().log().Errors().front();
    }
    // A missing object and one hidden by an inactive parent both count as not shown.
    static bool Shows(const char* path) {
        engine::GameObject* go = engine::GameObject::Find(path);
        return go && go->activeInHierarchy();
    }
    TestWorld w;
    std::vector<std::string> tips;
};

}  // namespace

TEST(DebugManager, ThePanelShowsOnlyInADebugBuild) {
    for (bool debug : {true, false}) {
        DebugPanel p(debug);
        EXPECT_EQ(DebugPanel::Shows("DebugPanel(Clone)/Panel"), debug) << "IsDebug " << debug;
    }
}

TEST(DebugManager, TheAdvertSwitchFlipsForTheRunWithItsTwoTips) {
    DebugPanel p(true);
    // Starting from off is required, because each click flips the flag: the first turns it on, the
    // second off again.
    ASSERT_FALSE(ConstantsTool::IsIgnoreAD());
    const char* button = "DebugPanel(Clone)/Panel/btn_ignore_ad";
    ASSERT_TRUE(engine::ClickButton(button));
    EXPECT_TRUE(ConstantsTool::IsIgnoreAD());
    ASSERT_TRUE(engine::ClickButton(button));
    EXPECT_FALSE(ConstantsTool::IsIgnoreAD());
    EXPECT_EQ(p.tips, (std::vector<std::string>{"忽略激励视频", "开启激励视频"}));
}

TEST(DebugManager, TheTipsButtonWithoutAnInviteControllerDoesNothing) {
    DebugPanel p(true);
    // True only says that the button was found and clicked; the checks after the frame prove that
    // the click had no effect.
    EXPECT_TRUE(engine::ClickButton("DebugPanel(Clone)/Panel/btn_msg_list"));
    p.w.Frame();
    EXPECT_TRUE(p.tips.empty());
    EXPECT_TRUE(p.w.world().log().Errors().empty());
}
