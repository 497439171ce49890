#include "apps/sizzlewick/game_scene.h"

#include <zbar.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

#include "apps/sizzlewick/report.h"
#include "boot/boot.h"
#include "engine/audio.h"
#include "engine/bundle.h"
#include "engine/files.h"
#include "engine/hash.h"
#include "engine/registry.h"
#include "engine/sprite.h"
#include "engine/template.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "game/debug_manager.h"
#include "invite/invite_controller.h"
#include "invite/register_invite.h"
#include "net/http_api_manager.h"
#include "platform/simulated_phone.h"
#include "scripting/app_const.h"
#include "sdk/register_ios.h"
#include "sdk/register_sdk.h"
#include "sdk/zr_application.h"
#include "simulation/map_manager.h"
#include "simulation/register_simulation.h"
#include "ui/register_ui.h"
#include "ui/register_widgets.h"

namespace sizzle::player {

namespace fs = std::filesystem;

namespace {

// The panels every screen of the game has, by their template name under assets/scenes: the loading
// panel, the scripts' utility object (which holds the loading screen), the effects overlay, the message box,
// the native panel stack with the invite controller and its panels, and the debug panel (shown in debug
// builds).
constexpr const char* kPanels[] = {"ui/load_panel",     "ui/copy_btn",      "ui/effect_panel",
                                   "ui/common_msg_box", "invite/invite_ui", "ui/debug_panel"};
constexpr const char* kRestaurantScene = "assets/scenes/restaurant/scene.json";
constexpr const char* kArtBundle = "atlas.vexa3d";

std::string Under(const std::string& root, const std::string& rel) {
    return root.empty() ? rel : (fs::path(root) / rel).string();
}

// A panel as the scene holds it: its template's root, named as in the template.
engine::GameObject* PlacePanel(const std::string& name, std::string* error) {
    // An instance may carry "(Clone)" at the end of its name, which is removed here:
    // "load_panel(Clone)" has 17 characters and keeps the first 10. A name that is nothing but the
    // suffix is left alone, so it never becomes empty.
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
    // BuildGameScene calls this for every scene it builds, so each of these functions has to
    // accept being called again in the same process.
    engine::RegisterEngineComponents();
    RegisterBootComponents();
    RegisterUiComponents();
    RegisterWidgetComponents();
    RegisterSimulationComponents();
    RegisterSdkComponents();
    RegisterIosComponents();
    RegisterInviteComponents();
    RegisterGameLayerComponents();
}

GameScene BuildGameScene(engine::World& w, const std::string& root, bool startSdk) {
    // The World is made current for the whole function, because calls such as Instantiate and
    // GameObject::Create are not told which World they work on.
    engine::World::Scope scope(w);
    GameScene scene;
    RegisterGameComponents();

    // Success is judged by the error text, not by a return value. The templates have to be in the
    // World's library before the panels below are built from it by name.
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

    // On failure PlacePanel has already filled in the message. scene.entry is set by this point,
    // so a caller must test `ok` and not the entry to know whether the scene is complete.
    for (const char* panel : kPanels)
        if (!PlacePanel(panel, &scene.error)) return scene;

    const std::string restaurant = Under(root, kRestaurantScene);
    auto text = engine::ReadFile(restaurant, &error);
    // An unreadable file, a scene that does not load and a scene root without a GameMapManager all
    // end in the same null check. In the last case the message may carry no further detail.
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
    // Initialisation of a function-local static is thread-safe, so the first callers on several
    // threads all get the same object.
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
    // The key comes from the bundle's content and not its path, so players with separate data
    // folders still share one copy, and a changed bundle gets an entry of its own. It has to be
    // computed before the bytes are moved into the bundle.
    const std::string key = engine::Md5Hex(*bytes);
    auto& library = w.Get<engine::SpriteLibrary>();
    {
        // The lock lasts only for this block. Decoding happens outside it, so a slow load does not
        // hold up other threads, and the second lock further down does not deadlock on a mutex
        // this thread already holds.
        std::lock_guard lock(Art().mu);
        if (auto it = Art().byBundle.find(key); it != Art().byBundle.end()) {
            for (const auto& atlas : it->second) library.AddAtlas(atlas);
            return static_cast<int>(it->second.size());
        }
    }
    auto bundle = engine::AssetBundle::LoadFromMemory(std::move(*bytes), kArtBundle, error);
    if (!bundle) return -1;
    std::vector<std::shared_ptr<engine::SpriteAtlas>> atlases;
    // An atlas that cannot be loaded is passed over, so the returned number counts those that were
    // really added, while -1 is kept for a missing folder, file or bundle.
    for (const auto& entry : bundle->index()) {
        if (entry.kind != engine::AssetKind::Atlas) continue;
        if (auto asset = bundle->LoadAsset(entry.name, engine::AssetKind::Atlas, error);
            asset && asset->atlas)
            atlases.push_back(asset->atlas);
    }
    for (const auto& atlas : atlases) library.AddAtlas(atlas);
    // Two threads can both miss the cache and decode the same bundle. emplace keeps the entry that
    // came first, and the later thread's World simply goes on using its own copy.
    std::lock_guard lock(Art().mu);
    Art().byBundle.emplace(key, atlases);
    return static_cast<int>(atlases.size());
}

std::vector<std::string> ReadQrCodes(const std::string& path) {
    std::vector<std::string> out;
    auto bytes = engine::ReadFile(path);
    int w = 0, h = 0;
    std::vector<uint8_t> gray;  // straight from the file: the picture's RGBA pixels are 8 MB
    if (!bytes || !engine::Texture2D::DecodePngGray(*bytes, w, h, gray)) return out;
    zbar::ImageScanner scanner;
    scanner.set_config(zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 0);
    scanner.set_config(zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_ENABLE, 1);
    zbar::Image image(static_cast<unsigned>(w), static_cast<unsigned>(h), "Y800", gray.data(), gray.size());
    scanner.scan(image);
    for (auto sym = image.symbol_begin(); sym != image.symbol_end(); ++sym) out.push_back(sym->get_data());
    image.set_data(nullptr, 0);
    return out;
}

void ObserveReach(engine::World& w, ReachFacts& f) {
    engine::World::Scope scope(w);
    // Over the whole run (the log keeps only the latest plays themselves).
    for (const auto& [clip, n] : w.Get<engine::AudioLog>().counts()) {
        f.soundsPlayed[clip] = static_cast<int>(n.played);
        if (n.audible > 0) f.soundsAudible[clip] = static_cast<int>(n.audible);
    }
    if (platform::SimulatedPhone* phone = platform::FindSimulatedPhone(w)) {
        const auto& r = phone->record();
        f.adSdkSetUps = r.adSdkInits;
        f.adSdkSetUpAt = r.setUpAt;
        f.firstVideoAt = r.firstVideoAt.value_or(-1);
        f.advertsRefusedBeforeSetUp = r.refusedBeforeSetUp;
        f.adSdkUserId = r.userIdAtSetUp;
    }
    if (HttpAPIManager* api = HttpAPIManager::Instance()) {
        f.loginDeviceInfo = api->GetDeviceInfo();
        f.loginLanguage = api->Language();
    }
    if (InviteController* invite = InviteController::Instance(); invite && invite->GetInviteData())
        f.inviteLink = invite->GetInviteUrl();
    if (!f.sharePictures.empty()) f.qrTexts = ReadQrCodes(f.sharePictures.back());
}

}  // namespace sizzle::player
