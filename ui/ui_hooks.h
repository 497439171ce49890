// Wiring of the UI into the hook slots of the lower layers.
#pragma once

namespace engine {
class World;
}

namespace sizzle {

// Points the World's hook slots at the UI: the floating tip (EffectPanel::ShowTips), the message
// box and the lost-connection prompt (CommonMsgBox) and the loading bar (LoadPanel) of the net
// clients; the floating tip and the lost-connection prompt of the SDK layer. Calling it again
// installs the same entries again.
void InstallUiHooks(engine::World& w);

}  // namespace sizzle
