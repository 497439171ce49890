/*
 * Receives advert messages from the iOS native layer and keeps the state of the latest advert.
 * Awake claims the World's slot for the first instance and binds message names to methods.
 * Impression texts go through StoreImpression, and those of rewarded videos travel on to
 * AdManager. Messages that mark a reward or the end of a video set isComplete; OnPlayRewardedAds
 * clears it, so it has to run before the video's messages arrive.
 */
#include "sdk/ios_ads_manager.h"

#include <any>
#include <nlohmann/json.hpp>

#include "engine/log.h"
#include "engine/world.h"
#include "sdk/ad_manager.h"

namespace sizzle {

namespace {

struct IosAdsSlot {
    engine::Ref<VexaiOSAdsManager> instance;
};

IosAdsSlot* Slot() {
    engine::World* w = engine::World::Current();
    return w ? &w->Slot<IosAdsSlot>() : nullptr;
}

// The text argument of a message (the native layer always sends one; anything else reads empty).
std::string TextOf(const std::any& a) {
    // any_cast on a pointer yields null for another type instead of throwing. The match is exact,
    // so a const char* argument also reads empty.
    if (auto* s = std::any_cast<std::string>(&a)) return *s;
    return {};
}

}  // namespace

VexaiOSAdsManager* VexaiOSAdsManager::sInstance() {
    auto* s = Slot();
    return s ? s->instance.get() : nullptr;
}

const std::vector<std::string>& VexaiOSAdsManager::QuietMessages() {
    static const std::vector<std::string> names = {
        "MopubRewardedDidLoad",       "MopubRewardedDidFailToLoad", "MopubRewardedDidExpire",
        "MopubRewardedDidFailToPlay", "MopubRewardedWillAppear",    "MopubRewardedDidAppear",
        "MopubRewardedWillDisappear", "MopubRewardedDidDisappear",  "MopubRewardedDidReceiveTapEvent",
        "ZornRewardedDidClickClose",  "ZornRewardedDidClickToJump", "ZornRewardedDidLoadSuccess",
        "ZornRewardedRenderFail"};
    return names;
}

void VexaiOSAdsManager::Awake() {
    auto* s = Slot();
    if (!s) return;
    // A second instance leaves before it takes the slot or binds a message, so the first one stays
    // in place.
    if (s->instance && s->instance.get() != this) {
        engine::Destroy(gameObject());
        return;
    }
    s->instance = this;
    engine::DontDestroyOnLoad(gameObject());

    OnMessage("MopubRewardedShouldReward", [this](const std::any&) { MopubRewardedShouldReward(); });
    OnMessage("MopubRewardedDidTrackImpression",
              [this](const std::any& a) { MopubRewardedDidTrackImpression(TextOf(a)); });
    OnMessage("MopubInterDidTrackImpression",
              [this](const std::any& a) { MopubInterDidTrackImpression(TextOf(a)); });
    OnMessage("ZornRewardedDidStartPlay", [this](const std::any&) { ZornRewardedDidStartPlay(); });
    OnMessage("ZornRewardedDidEndPlay", [this](const std::any&) { ZornRewardedDidEndPlay(); });
    for (const std::string& name : QuietMessages()) OnMessage(name, [](const std::any&) {});
}

void VexaiOSAdsManager::OnDestroy() {
    auto* s = Slot();
    // A duplicate that destroyed its own object must not clear the slot of the live instance,
    // hence the comparison.
    if (s && s->instance.get() == this) s->instance.reset();
}

// ---------------------------------------------------------------- inbound

std::optional<std::array<std::string, 3>> VexaiOSAdsManager::SplitImpression(
    const std::string& impressionData) {
    std::array<std::string, 3> parts;
    size_t start = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
        const size_t at = impressionData.find('#', start);
        if (at == std::string::npos) {
            // Only the third piece may run to the end of the text: "a#b" fails here at its second
            // piece, "a#b#1.5" gives all three, and "a#b#" gives an empty third.
            if (i + 1 < parts.size()) return std::nullopt;
            parts[i] = impressionData.substr(start);
        } else {
            parts[i] = impressionData.substr(start, at - start);
            start = at + 1;
        }
    }
    return parts;
}

bool VexaiOSAdsManager::StoreImpression(const std::string& impressionData) {
    auto parts = SplitImpression(impressionData);
    // The split is finished before a field is written, so a short text leaves the previous
    // impression whole.
    if (!parts) {
        Debuger::Log(">>>>>广告展示数据不完整，已忽略: " + impressionData);
        return false;
    }
    adSource = (*parts)[0];
    networkId = (*parts)[1];
    reven = (*parts)[2];
    return true;
}

void VexaiOSAdsManager::MopubRewardedShouldReward() {
    isComplete = true;
}

void VexaiOSAdsManager::MopubRewardedDidTrackImpression(const std::string& impressionData) {
    // SetAdInfo gets the placement first and the source second, the reverse of the text: "a#b#1.5"
    // is passed on as b, a, 1.5. A short text is not reported.
    if (StoreImpression(impressionData)) AdManager::SetAdInfo(networkId, adSource, reven);
}

void VexaiOSAdsManager::MopubInterDidTrackImpression(const std::string& impressionData) {
    Debuger::Log("插屏展示数据" + impressionData);
    // An interstitial impression replaces the stored texts but is not handed to AdManager.
    StoreImpression(impressionData);
}

void VexaiOSAdsManager::ZornRewardedDidStartPlay() {
    // Fixed values are reported when play starts; adSource, networkId and reven keep what the last
    // impression left.
    AdManager::SetAdInfo("zorn_network", "zorn", "0");
}

void VexaiOSAdsManager::ZornRewardedDidEndPlay() {
    isComplete = true;
}

// ---------------------------------------------------------------- outbound

std::string VexaiOSAdsManager::MopubPayload(const std::string& rewardUnitId, const std::string& interUitId,
                                            const std::string& nativeUnitId) {
    // ordered_json keeps insertion order, so the keys come out in the order written here; the
    // plain json type would sort them by name.
    nlohmann::ordered_json j;
    j["reward_id"] = rewardUnitId;
    j["inter_id"] = interUitId;
    j["native_id"] = nativeUnitId;
    // Unit ids are outside text: invalid UTF-8 is replaced rather than refused.
    return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string VexaiOSAdsManager::ZornPayload(const std::string& key, const std::string& secret) {
    return key + "#" + secret;
}

void VexaiOSAdsManager::OnInitalUserId(const std::string&) {}

void VexaiOSAdsManager::OnInitialMopub(const std::string& rewardUnitId, const std::string& interUitId,
                                       const std::string& nativeUnitId) {
    // Built as the iOS layer takes it; nothing receives it in this build.
    (void)MopubPayload(rewardUnitId, interUitId, nativeUnitId);
}

void VexaiOSAdsManager::OnInitialZorn(const std::string& key, const std::string& secret) {
    // The payload holds the service secret: it is never logged or kept.
    (void)ZornPayload(key, secret);
}

void VexaiOSAdsManager::OnInitEcpm(const std::string&) {}
void VexaiOSAdsManager::OnLoadAllAds() {}
void VexaiOSAdsManager::OnLoadZorn() {}
void VexaiOSAdsManager::OnLoadMP() {}
bool VexaiOSAdsManager::OnIsRewardReaday() {
    return false;
}

void VexaiOSAdsManager::OnPlayRewardedAds(bool) {
    // Without this reset, a reward from the previous video would still count for the next one.
    // With no live instance there is nothing to clear.
    if (VexaiOSAdsManager* self = sInstance()) self->isComplete = false;
}

std::string VexaiOSAdsManager::OnGetOrganic() {
    return {};
}
void VexaiOSAdsManager::OnLoadMPInter() {}
void VexaiOSAdsManager::OnPlayInterdAds() {}

}  // namespace sizzle
