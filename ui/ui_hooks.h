// The UI's answers to the World's hooks.
#pragma once

namespace engine {
class World;
}

namespace sizzle {

// Fills the hooks the UI answers: the floating and image tips, the balance flights and the level-up
// effect (EffectPanel), the message box and the lost-connection prompt (CommonMsgBox) and the loading
// bar (LoadPanel). The boot calls it (InstallGameHooks); calling it again installs the same entries.
void InstallUiHooks(engine::World& w);

}  // namespace sizzle
