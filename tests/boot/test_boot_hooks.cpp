// The boot fills every hook: a part that calls up the layers always reaches its filler in play.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/hooks.h"
#include "base/settings.h"
#include "boot/boot.h"
#include "tests/support/test_world.h"

namespace {

using sizzle::Hooks;

std::vector<std::pair<const char*, bool>> Entries(const Hooks& h) {
    return {
        {"StartUp", bool(h.StartUp)},
        {"ShowMessageBox", bool(h.ShowMessageBox)},
        {"LostConnect", bool(h.LostConnect)},
        {"ChangeProgress", bool(h.ChangeProgress)},
        {"OpenURL", bool(h.OpenURL)},
        {"ShowTips", bool(h.ShowTips)},
        {"ShowImageTips", bool(h.ShowImageTips)},
        {"FlyBalance", bool(h.FlyBalance)},
        {"PlayLevelUpEffect", bool(h.PlayLevelUpEffect)},
        {"RefreshAudioPlay", bool(h.RefreshAudioPlay)},
        {"PlaySfx", bool(h.PlaySfx)},
        {"PlayBacksound", bool(h.PlayBacksound)},
        {"RefreshLoginTimes", bool(h.RefreshLoginTimes)},
        {"UserID", bool(h.UserID)},
        {"HeadImgPath", bool(h.HeadImgPath)},
        {"AccountPlayerID", bool(h.AccountPlayerID)},
        {"SendEvent", bool(h.SendEvent)},
        {"GetUDID", bool(h.GetUDID)},
        {"GetPackageName", bool(h.GetPackageName)},
        {"DeviceName", bool(h.DeviceName)},
        {"OperatingSystem", bool(h.OperatingSystem)},
        {"SystemLanguage", bool(h.SystemLanguage)},
        {"GetOAID", bool(h.GetOAID)},
        {"GetIMEI", bool(h.GetIMEI)},
        {"GetMac", bool(h.GetMac)},
        {"GetAndroidID", bool(h.GetAndroidID)},
        {"MainViewHeight", bool(h.MainViewHeight)},
        {"MainViewWidth", bool(h.MainViewWidth)},
        {"OpenBindings", bool(h.OpenBindings)},
    };
}

// Every entry is one Hook (one std::function); an entry added to Hooks without a row above
// fails here.
constexpr size_t kEntries = 29;
static_assert(sizeof(Hooks) == kEntries * sizeof(sizzle::Hook<void()>),
              "a new Hooks entry needs its row in Entries()");

TEST(Hooks, TheBootFillsEveryEntry) {
    sizzle::testing::TestWorld w;
    // This binary's test Worlds open their Lua states with the bindings already: start from none.
    Hooks::Current() = Hooks{};
    ASSERT_EQ(Entries(Hooks::Current()).size(), kEntries);
    sizzle::BootOptions bo;
    bo.root = SIZZLE_SOURCE_DIR;
    bo.startSdk = false;
    auto r = sizzle::BootWorld(w.world(), bo);
    ASSERT_TRUE(r.ok) << r.error;
    for (auto [name, set] : Entries(Hooks::Current()))
        EXPECT_TRUE(set) << name << " is not filled by the boot";
}

}  // namespace
