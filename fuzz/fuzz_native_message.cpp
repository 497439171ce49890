// Messages the native SDK sends back into the game ("tag<sep>value<sep>action"), with the
// advert handlers the SDK set-up subscribes to its events.
#include "fuzz/fuzz_support.h"
#include "sdk/ad_manager.h"
#include "sdk/zr_utils.h"

using sizzle::AdManager;
using sizzle::ZRUtils;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool subscribed = [] {
        sizzle::fuzz::FuzzWorld();
        ZRUtils::OnGetFreeRewardVideoCallback() += AdManager::OnAndroidRewardVideoComplete;
        ZRUtils::OnGetFreeRewardVideoClose() += AdManager::OnAndroidRewardVideoClose;
        ZRUtils::OnInterstitialVideoShow() += AdManager::OnInterVideoShow;
        ZRUtils::OnInterstitialVideoClose() += AdManager::OnInterVideoClose;
        ZRUtils::OnNativeVideoShow() += AdManager::OnNativeVideoShow;
        ZRUtils::OnSplshVideoShow() += AdManager::OnSplashVideoShow;
        ZRUtils::OnAdClick() += AdManager::OnAdClick;
        return true;
    }();
    (void)subscribed;
    ZRUtils::Native_Callback(std::string(sizzle::fuzz::Text(data, size)));
    sizzle::fuzz::FuzzWorld().Step(1.0f);  // runs the delayed lock releases
    return 0;
}
