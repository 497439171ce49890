// DebugManager: the debug panel of a debug build. When it first runs it shows its panel only when
// the build's IsDebug flag is set. Its two buttons switch rewarded videos off and on for the run
// (IsIgnoreAD, with a tip saying which way) and ask the invite controller for its pending tips.
#pragma once
#include "engine/object.h"
#include "engine/reflect.h"
#include "engine/ui.h"

namespace sizzle {

class DebugManager final : public engine::Component {
public:
    static constexpr const char* kTipIgnoreAD = "忽略激励视频";
    static constexpr const char* kTipPlayAD = "开启激励视频";

    // The panel shown in a debug build (the component's own object when unset).
    engine::Ref<engine::GameObject> panel;
    engine::Ref<engine::Button> btn_ignore_ad;
    engine::Ref<engine::Button> btn_msg_list;

    // Flips IsIgnoreAD for this run and says which way it went.
    void SwitchIgnoreAD();
    // Asks the invite controller to show its pending tips.
    void testmsglist();

    SIZZLE_FIELDS(DebugManager, panel, btn_ignore_ad, btn_msg_list)

protected:
    void Awake() override;
    void Start() override;
};

// Registers the game layer's scene components. Idempotent.
void RegisterGameLayerComponents();

}  // namespace sizzle
