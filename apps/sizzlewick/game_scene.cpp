#include "apps/sizzlewick/game_scene.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

#include "engine/bundle.h"
#include "engine/files.h"
#include "engine/hash.h"
#include "engine/registry.h"
#include "engine/sprite.h"
#include "engine/template.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "invite/register_invite.h"
#include "scripting/app_const.h"
#include "scripting/boot.h"
#include "sdk/register_ios.h"
#include "sdk/register_sdk.h"
#include "sdk/zr_application.h"
#include "simulation/map_manager.h"
#include "simulation/register_simulation.h"
#include "ui/register_ui.h"
#include "ui/register_widgets.h"
#include "ui/ui_hooks.h"

namespace sizzle::player {

namespace fs = std::filesystem;

namespace {

// The panels every screen of the game has, by their template name under assets/scenes.
constexpr const char* kPanels[] = {"ui/load_panel", "ui/effect_panel", "ui/common_msg_box"};
constexpr const char* kRestaurantScene = "assets/scenes/restaurant/scene.json";
constexpr const char* kArtBundle = "atlas.vexa3d";

std::string Under(const std::string& root, const std::string& rel) {
    return root.empty() ? rel : (fs::path(root) / rel).string();
}

// A panel as the scene holds it: its template's root, named as in the template.
engine::GameObject* PlacePanel(const std::string& name, std::string* error) {
    engine::GameObject* go = engine::Instantiate(name);
    if (!go) {
        *error = "the panel " + name + " cannot be built";
        return nullptr;
    }
    std::string n = go->name();
    const std::string clone = "(Clone)";
    if (n.size() > clone.size() && n.compare(n.size() - clone.size(), clone.size(), clone) == 0)
        go->name(n.substr(0, n.size() - clone.size()));
    return go;
}

}  // namespace

void RegisterGameComponents() {
    engine::RegisterEngineComponents();
    RegisterBootComponents();
    RegisterUiComponents();
    RegisterWidgetComponents();
    RegisterSimulationComponents();
    RegisterSdkComponents();
    RegisterIosComponents();
    RegisterInviteComponents();
}

GameScene BuildGameScene(engine::World& w, const std::string& root, bool startSdk) {
    engine::World::Scope scope(w);
    GameScene scene;
    RegisterGameComponents();

    std::string error;
    w.Get<engine::TemplateLibrary>().LoadFolder(Under(root, "assets/scenes"), &error);
    if (!error.empty()) {
        scene.error = "scene data: " + error;
        return scene;
    }

    BootOptions bo;
    bo.root = root;
    bo.startSdk = startSdk;
    BootResult boot = BootWorld(w, bo);
    if (!boot.ok) {
        scene.error = boot.error;
        return scene;
    }
    scene.entry = boot.entry;

    // The object the native SDK posts its messages to; it names itself at creation.
    engine::GameObject* app = engine::GameObject::Create("ZRApplication");
    engine::DontDestroyOnLoad(app);
    app->AddComponent<ZRApplication>();

    for (const char* panel : kPanels)
        if (!PlacePanel(panel, &scene.error)) return scene;
    InstallUiHooks(w);

    const std::string restaurant = Under(root, kRestaurantScene);
    auto text = engine::ReadFile(restaurant, &error);
    engine::GameObject* map = text ? engine::LoadScene(*text, &error) : nullptr;
    scene.map = map ? map->GetComponent<GameMapManager>() : nullptr;
    if (!scene.map) {
        scene.error = "the restaurant scene " + restaurant + " does not load: " + error;
        return scene;
    }
    scene.ok = true;
    return scene;
}

namespace {

// Decoded atlases by the MD5 of their bundle, shared by every World of the process: the pages
// are several megabytes of pixels that no World changes, so many clients hold one copy.
struct SharedArt {
    std::mutex mu;
    std::map<std::string, std::vector<std::shared_ptr<engine::SpriteAtlas>>> byBundle;
};

SharedArt& Art() {
    static SharedArt* art = new SharedArt();  // lives as long as the process
    return *art;
}

}  // namespace

int LoadPackedArt(engine::World& w, std::string* error) {
    engine::World::Scope scope(w);
    auto data = AppPaths::DataPath();
    if (!data) {
        if (error) *error = "no data folder";
        return -1;
    }
    auto bytes = engine::ReadFile(*data + kArtBundle, error);
    if (!bytes) return -1;
    const std::string key = engine::Md5Hex(*bytes);
    auto& library = w.Get<engine::SpriteLibrary>();
    {
        std::lock_guard lock(Art().mu);
        if (auto it = Art().byBundle.find(key); it != Art().byBundle.end()) {
            for (const auto& atlas : it->second) library.AddAtlas(atlas);
            return static_cast<int>(it->second.size());
        }
    }
    auto bundle = engine::AssetBundle::LoadFromMemory(std::move(*bytes), kArtBundle, error);
    if (!bundle) return -1;
    std::vector<std::shared_ptr<engine::SpriteAtlas>> atlases;
    for (const auto& entry : bundle->index()) {
        if (entry.kind != engine::AssetKind::Atlas) continue;
        if (auto asset = bundle->LoadAsset(entry.name, engine::AssetKind::Atlas, error);
            asset && asset->atlas)
            atlases.push_back(asset->atlas);
    }
    for (const auto& atlas : atlases) library.AddAtlas(atlas);
    std::lock_guard lock(Art().mu);
    Art().byBundle.emplace(key, atlases);
    return static_cast<int>(atlases.size());
}

}  // namespace sizzle::player
