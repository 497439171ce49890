// Impression and click records of the mediation SDK and their revenue texts, through the
// advert manager's handlers that read them.
#include "fuzz/fuzz_support.h"
#include "sdk/ad_manager.h"
#include "sdk/ad_types.h"
#include "sdk/decimal.h"

using sizzle::AdManager;
using sizzle::Decimal;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sizzle::fuzz::FuzzWorld();
    const std::string value(sizzle::fuzz::Text(data, size));
    if (auto info = sizzle::TopOnAdInfo::Parse(value)) {
        (void)info->GetNetworkNmae();
        if (auto d = AdManager::ChangeDataToD(info->publisher_revenue)) (void)d->ToString();
    }
    for (auto d : {Decimal::ParseFloat(value), Decimal::ParseNumber(value), AdManager::ChangeDataToD(value)})
        if (d) (void)d->ToString();
    AdManager::State& s = AdManager::state();
    s.isComplete = true;
    s.mADlock.clear();
    AdManager::OnAndroidRewardVideoClose(value, "", 0);
    AdManager::OnInterVideoShow(value, 0);
    AdManager::OnInterVideoClose(value, 0);
    AdManager::OnNativeVideoShow(value);
    AdManager::OnSplashVideoShow(value);
    AdManager::OnAdClick(value, 0);
    sizzle::fuzz::FuzzWorld().Step(1.0f);  // runs the delayed lock releases
    return 0;
}
