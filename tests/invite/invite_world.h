// The invite tests' world: development settings, the engine's, UI and invite component types,
// the effects overlay (its text tip is where the panels' refusals show) and the invite scene
// (panel stack, controller, panels) built from assets/scenes/invite/invite_ui.json.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "base/settings.h"
#include "engine/registry.h"
#include "engine/template.h"
#include "engine/ui.h"
#include "invite/invite_controller.h"
#include "invite/register_invite.h"
#include "tests/support/recording_host.h"
#include "tests/support/source_files.h"
#include "tests/support/test_world.h"
#include "ui/effect_panel.h"
#include "ui/register_ui.h"
#include "ui/ui_hooks.h"
#include "ui/ui_manager.h"

namespace invitetest {

using sizzle::testing::ReadSourceFile;

using json = nlohmann::ordered_json;

// A record as the server sends it, under "custom_invite".
inline std::shared_ptr<sizzle::InviteInfoBean> Record(const json& custom_invite) {
    // Adds the outer "custom_invite" member that ParamBean is given here, so a test writes only
    // the fields it needs.
    return sizzle::InviteInfoBean::ParamBean(json{{"custom_invite", custom_invite}});
}

inline json Friend(const std::string& id, int active, const std::string& nickname = "") {
    // `active` also sets the progress: 30 of 30 when it is not 0, otherwise 12 of 30. An empty
    // nickname is replaced, so Friend("7", 0) is called "好友7"; a test that wants a blank name has
    // to overwrite the field afterwards.
    return json{{"user_id", id},
                {"progress", active ? 30 : 12},
                {"target", 30},
                {"nickname", nickname.empty() ? "好友" + id : nickname},
                {"headimgurl", ""},
                {"active", active},
                {"assist", 2},
                {"reward_money", 1.3},
                {"daily_reward_money", 0.25},
                {"not_register", false},
                {"created_at", "2026-01-01 02:00:00"}};
}

class InviteWorld {
public:
    // The order matters: component types are registered before any template that uses them is
    // instantiated, and both templates are added to the library before they are built. The checks
    // are EXPECT because gtest's ASSERT macros return from the function and cannot be used in a
    // constructor.
    explicit InviteWorld(sizzle::testing::TestWorldOptions o = {}) : w(o) {
        engine::RegisterEngineComponents();
        sizzle::RegisterUiComponents();
        sizzle::RegisterInviteComponents();
        std::string error;
        EXPECT_TRUE(sizzle::Settings::Current().LoadDefault(SIZZLE_SOURCE_DIR, &error)) << error;
        auto& lib = w->Get<engine::TemplateLibrary>();
        EXPECT_TRUE(lib.Add("ui/effect_panel", ReadSourceFile("assets/scenes/ui/effect_panel.json"), &error))
            << error;
        EXPECT_TRUE(
            lib.Add("invite/invite_ui", ReadSourceFile("assets/scenes/invite/invite_ui.json"), &error))
            << error;
        sizzle::InstallUiHooks(w.world());
        effects = engine::Instantiate("ui/effect_panel");
        root = engine::Instantiate("invite/invite_ui");
        EXPECT_NE(root, nullptr);
        // One frame lets the new objects start before a test touches them.
        w.Frame();
    }

    engine::World& world() { return w.world(); }
    void Frame(float dt = 1.0f / 60.0f) { w.Frame(dt); }
    void Run(double seconds, int fps = 60) { w.Run(seconds, fps); }

    sizzle::UIManager* manager() { return sizzle::UIManager::instance(); }
    sizzle::InviteController* controller() { return sizzle::InviteController::Instance(); }
    // Paths are relative to the invite scene's root, so the overlay is not found this way. A wrong
    // path gives null, which the helpers below turn into a plain failed value instead of a crash.
    engine::GameObject* Find(const std::string& path) {
        engine::Transform* t = root ? root->transform()->Find(path) : nullptr;
        return t ? t->gameObject() : nullptr;
    }
    template <class T>
    T* Get(const std::string& path) {
        engine::GameObject* go = Find(path);
        return go ? go->GetComponent<T>() : nullptr;
    }
    std::string TextAt(const std::string& path) {
        auto* t = Get<engine::Text>(path);
        // The path in the result makes a failed comparison name the missing text.
        return t ? t->text : "<missing " + path + ">";
    }
    bool Shown(const std::string& path) {
        engine::GameObject* go = Find(path);
        // Looks at the whole chain of parents, so a text inside a closed panel is not shown.
        return go && go->activeInHierarchy();
    }
    bool Click(const std::string& path) {
        auto* b = Get<engine::Button>(path);
        // False both when there is no such button and when the button refuses the click.
        return b && b->Click();
    }
    // The text of the overlay's tip ("" before any).
    std::string Tip() {
        sizzle::EffectPanel* p = sizzle::EffectPanel::instance();
        return p && p->txt_tips ? p->txt_tips->text : "";
    }
    // Shows a panel through the stack and lets its enter animation end.
    void Settle() { Run(0.5); }

    sizzle::testing::TestWorld w;
    sizzle::testing::RecordingScriptHost scripts;
    // Plain pointers to objects that live in the world `w`; they are not to be deleted here.
    engine::GameObject* effects = nullptr;
    engine::GameObject* root = nullptr;
};

}  // namespace invitetest
