// The game's first scene, built in a World the way the phone app's scene holds it: the entry
// object of the boot (boot.h) with the main canvas, the application object the native
// SDK posts to, the always-present panels (loading panel with the scripts' utility object, effects
// overlay, message box, the native panel stack with the invite controller and its panels, the
// debug panel) and the restaurant. The scene data comes from root/assets/scenes; the component types of every
// part are registered first.
#pragma once
#include <string>
#include <vector>

namespace engine {
class World;
class GameObject;
}  // namespace engine

namespace sizzle {
class GameMapManager;
}

namespace sizzle::player {

struct GameScene {
    bool ok = false;
    std::string error;
    engine::GameObject* entry = nullptr;
    GameMapManager* map = nullptr;
};

// Registers every component type of the game (engine, boot, UI, widgets, simulation, SDK, iOS
// receivers, invites, the debug panel). Idempotent.
void RegisterGameComponents();

// Builds the scene in `w` (settings already loaded). The boot runs on the next frames.
GameScene BuildGameScene(engine::World& w, const std::string& root, bool startSdk = true);

// The sprite atlases of the packed art ("atlas.vexa3d" in the data folder the boot filled) into
// the World's sprite library, as the scene's atlas references would bring them. The number of
// atlases added; -1 (and `error`) when the bundle cannot be read.
int LoadPackedArt(engine::World& w, std::string* error);

struct ReachFacts;
// What the scene's parts show of the run (sounds heard, the advert SDK's set-up, what the login
// sends about the device, the invite link) into `facts`; the QR codes of the last picture of
// `facts.sharePictures` are read back as a phone camera would.
void ObserveReach(engine::World& w, ReachFacts& facts);

// The texts of every QR code in the PNG at `path` (empty when there is none or it cannot be read).
std::vector<std::string> ReadQrCodes(const std::string& path);

}  // namespace sizzle::player
