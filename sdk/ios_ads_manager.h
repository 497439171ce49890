// VexaiOSAdsManager: the advert receiver of the iOS build. The iOS native layer sends it messages
// by operation name (one text argument, possibly empty); it keeps the texts of the latest advert
// impression and hands a rewarded impression on to the advert manager (AdManager::SetAdInfo), so
// the reward callbacks carry it as on Android.
//
// Impression texts are "source#placement#revenue"; a text of fewer than three pieces is dropped
// with a log line and changes nothing. Pieces after the third are ignored.
//
// The first instance created in a World becomes sInstance and its object survives scene loads;
// any later one destroys its own object and receives nothing.
//
// The outbound operations (towards the iOS native layer) carry no work in this build: each
// returns at once with the value named beside it.
#pragma once
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "engine/object.h"

namespace sizzle {

class VexaiOSAdsManager : public engine::Component {
public:
    // The one live instance of the current World (nullptr when none).
    static VexaiOSAdsManager* sInstance();

    bool isComplete = false;            // the current rewarded video has earned its reward
    std::string adSource = "Default";   // network name of the latest impression
    std::string networkId = "Default";  // placement id of the latest impression
    std::string reven = "0";            // revenue of the latest impression

    // --- inbound messages ---
    void MopubRewardedShouldReward();
    void MopubRewardedDidTrackImpression(const std::string& impressionData);
    void MopubInterDidTrackImpression(const std::string& impressionData);
    void ZornRewardedDidStartPlay();
    void ZornRewardedDidEndPlay();
    // Messages the receiver takes and does nothing with.
    static const std::vector<std::string>& QuietMessages();

    // Source, placement id and revenue of an impression text; none with fewer than three pieces.
    static std::optional<std::array<std::string, 3>> SplitImpression(const std::string& impressionData);

    // --- outbound operations ---
    static void OnInitalUserId(const std::string& userId);
    static void OnInitialMopub(const std::string& rewardUnitId, const std::string& interUitId,
                               const std::string& nativeUnitId);
    // {"reward_id": …, "inter_id": …, "native_id": …}
    static std::string MopubPayload(const std::string& rewardUnitId, const std::string& interUitId,
                                    const std::string& nativeUnitId);
    static void OnInitialZorn(const std::string& key, const std::string& secret);
    // key + "#" + secret
    static std::string ZornPayload(const std::string& key, const std::string& secret);
    static void OnInitEcpm(const std::string& param);
    static void OnLoadAllAds();
    static void OnLoadZorn();
    static void OnLoadMP();
    static bool OnIsRewardReaday();  // false
    // Clears isComplete before a rewarded video.
    static void OnPlayRewardedAds(bool isRace);
    static std::string OnGetOrganic();  // ""
    static void OnLoadMPInter();
    static void OnPlayInterdAds();

    SIZZLE_FIELDS(VexaiOSAdsManager, isComplete, adSource, networkId, reven)

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    // Stores the pieces; false (and nothing stored) for a short text.
    bool StoreImpression(const std::string& impressionData);
};

}  // namespace sizzle
