// A test World for the UI: development settings, the engine's and the UI's component types, the
// UI scene data under its asset names ("ui/effect_panel", "ui/load_panel", "ui/common_msg_box"),
// the UI hooks installed and named script calls recorded.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "base/settings.h"
#include "engine/registry.h"
#include "engine/template.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "tests/support/recording_host.h"
#include "tests/support/source_files.h"
#include "tests/support/test_world.h"
#include "ui/register_ui.h"
#include "ui/ui_hooks.h"

namespace uitest {

using sizzle::testing::ReadSourceFile;

class UiWorld {
public:
    explicit UiWorld(sizzle::testing::TestWorldOptions o = {}) : w(o) {
        engine::RegisterEngineComponents();
        sizzle::RegisterUiComponents();
        std::string error;
        EXPECT_TRUE(sizzle::Settings::Current().LoadDefault(SIZZLE_SOURCE_DIR, &error)) << error;
        auto& lib = w->Get<engine::TemplateLibrary>();
        for (const char* name : {"effect_panel", "load_panel", "common_msg_box"}) {
            std::string json = ReadSourceFile(std::string("assets/scenes/ui/") + name + ".json");
            EXPECT_TRUE(lib.Add(std::string("ui/") + name, json, &error)) << name << ": " << error;
        }
        sizzle::InstallUiHooks(w.world());
    }

    // Builds a panel from its scene data and runs the frame in which it starts.
    engine::GameObject* Spawn(const std::string& name) {
        engine::GameObject* go = engine::Instantiate("ui/" + name);
        EXPECT_NE(go, nullptr) << name;
        w.Frame();
        return go;
    }
    template <class T>
    T* SpawnComponent(const std::string& name) {
        engine::GameObject* go = Spawn(name);
        return go ? go->GetComponent<T>() : nullptr;
    }

    engine::World& world() { return w.world(); }
    void Frame(float dt = 1.0f / 60.0f) { w.Frame(dt); }
    void Run(double seconds, int fps = 60) { w.Run(seconds, fps); }

    sizzle::testing::TestWorld w;
    sizzle::testing::RecordingScriptHost scripts;
};

inline bool Shown(const engine::Component* c) {
    return c && c->gameObject()->activeInHierarchy();
}
inline bool Shown(const engine::GameObject* go) {
    return go && go->activeInHierarchy();
}

}  // namespace uitest
