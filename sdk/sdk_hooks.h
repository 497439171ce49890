// SdkHooks: what the advert and SDK code needs from parts that sit above it (the effects overlay's
// floating tip and the lost-connection prompt). One set per World; the UI fills its entries when
// it starts, tests set them directly. An entry that is not set falls back to the server clients'
// entry of the same role (NetHooks), so one filling serves both; with neither set it is skipped.
#pragma once
#include <functional>
#include <string>

namespace sizzle {

struct SdkHooks {
    // The current World's set (an empty set that is thrown away when no World is current).
    static SdkHooks& Current();

    // A floating tip on the effects overlay (EffectPanel.ShowTips).
    std::function<void(const std::string& text)> ShowTips;
    // The lost-connection prompt (CommonMsgBox.LostConnect).
    std::function<void()> LostConnect;

    // Callers.
    static void Tip(const std::string& text);
    static void PromptLostConnect();
};

}  // namespace sizzle
