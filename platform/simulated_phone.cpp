/*
 * Runs the simulated phone behind the native classes: adverts, login, advertising id, pause
 * messages and set-up in a world. A request reads the profile, settles its outcome at once and
 * uses After to post the resulting messages to the game's receiver later. The advert methods share
 * the set-up count in the record, and most also keep a time before which their format is not
 * ready. InstallSimulatedPhone ties it together by storing the phone in the world, registering the
 * native classes with weak pointers to it and filling in the Device.
 */
#include "platform/simulated_phone.h"

#include <nlohmann/json.hpp>

#include "engine/native.h"
#include "engine/world.h"
#include "platform/native_classes.h"

namespace platform {
namespace {

// Holds the phone on behalf of its world, while the native classes keep only weak pointers.
struct PhoneSlot {
    std::shared_ptr<SimulatedPhone> phone;
};

// Reaches a parent before its children. An inactive or dying object ends the walk for its whole
// subtree.
void SendToActive(engine::Transform* t, bool paused) {
    engine::GameObject* go = t->gameObject();
    if (!go->activeInHierarchy() || go->destroying()) return;
    go->SendMessage("OnApplicationPause", paused);
    // A copy: a handler may change the hierarchy.
    std::vector<engine::Transform*> children = t->children();
    for (engine::Transform* c : children) SendToActive(c, paused);
}

// A JSON number literal exactly as given, when the text is one.
bool IsJsonNumber(const std::string& text) {
    if (text.empty()) return false;
    // The false argument turns parse exceptions off, so malformed text comes back as a discarded
    // value. "1.23E-05" passes; "abc" does not.
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    return !j.is_discarded() && j.is_number();
}

}  // namespace

SimulatedPhone::SimulatedPhone(engine::World& w, Profile profile) : world_(w), profile_(std::move(profile)) {
    // The starting point for the risk token's delay.
    installedAt_ = Now();
    notifications_ = std::make_shared<SimulatedNotifications>();
    crashAgent_ = std::make_shared<FileCrashAgent>(w.persistentDataPath(), profile_.crash_handler);
}

SimulatedPhone::~SimulatedPhone() = default;

// Unscaled time goes with the real clock used in After, so readiness times and message delays are
// measured alike.
double SimulatedPhone::Now() const {
    return world_.time().unscaledTime;
}

// Functions passed in often capture a bare this. The weak token is checked when the delay ends,
// and the function is skipped if the phone has been destroyed by then.
void SimulatedPhone::After(double seconds, std::function<void()> fn) {
    std::weak_ptr<int> alive = alive_;
    world_.Delay(
        seconds,
        [alive, fn = std::move(fn)] {
            if (alive.lock()) fn();
        },
        engine::Clock::Real);
}

void SimulatedPhone::Post(const std::string& text) {
    world_.native().SendMessage(kReceiver, "Native_Callback", text);
}

// Joins the three parts in the order tag, value, action: Post(7, "Y", 101) sends "7#$#Y#$#101".
void SimulatedPhone::Post(int tag, const std::string& value, int action) {
    Post(std::to_string(tag) + "#$#" + value + "#$#" + std::to_string(action));
}

bool SimulatedPhone::adsSetUp() const {
    return profile_.ads_set_up_at_start || record_.adSdkInits > 0;
}

// The limit itself counts as ready: with notReadyUntil at 15, the format is not ready at 14.9 and
// ready at 15.
bool SimulatedPhone::FormatReady(const AdFormatProfile& f, double notReadyUntil) const {
    return adsSetUp() && f.ready && Now() >= notReadyUntil;
}

// Returns true when the caller must give up. Each refusal is counted, so call it once per request
// and not as a mere query.
bool SimulatedPhone::RefuseBeforeSetUp() {
    if (adsSetUp()) return false;
    ++record_.refusedBeforeSetUp;
    return true;
}

std::string SimulatedPhone::ImpressionJson(const AdFormatProfile& f, const char* adFormat) const {
    static constexpr const char* kRevenueSlot = "@@publisher_revenue@@";
    nlohmann::ordered_json j;
    char id[64];
    // The counter gives each record its own id even within one millisecond. With the counter at 1
    // and the time at 2.5 s, the id is 00051ee2-5a1c-4e2b-8c3e-0000000009c4.
    snprintf(id, sizeof id, "%08x-5a1c-4e2b-8c3e-%012llx", 0x51ee1u + static_cast<unsigned>(++impressions_),
             static_cast<unsigned long long>(Now() * 1000));
    j["id"] = id;
    // Writing the revenue as a JSON number could change its spelling, for instance that of
    // 1.23E-05. A marker text goes in first and is swapped for the given characters after the
    // dump.
    bool literal = !f.revenue_as_text && IsJsonNumber(f.publisher_revenue);
    j["publisher_revenue"] = literal ? std::string(kRevenueSlot) : f.publisher_revenue;
    j["currency"] = "CNY";
    j["country"] = "CN";
    std::string unit = f.adunit_id;
    if (unit.empty()) {
        // The unit the game gave at InitADSDK: reward;inter;banner;native;splash;halfInter.
        int index = std::string(adFormat) == "RewardedVideo"  ? 0
                    : std::string(adFormat) == "Interstitial" ? 1
                    : std::string(adFormat) == "Banner"       ? 2
                    : std::string(adFormat) == "Native"       ? 3
                    : std::string(adFormat) == "Splash"       ? 4
                                                              : 5;
        // A list that is too short leaves the unit empty.
        if (index < static_cast<int>(record_.adUnitIds.size())) unit = record_.adUnitIds[index];
    }
    j["adunit_id"] = unit;
    j["adunit_format"] = adFormat;
    j["precision"] = "publisher_defined";
    j["network_type"] = "Network";
    j["network_placement_id"] = f.network_placement_id;
    j["ecpm_level"] = 1;
    j["segment_id"] = 0;
    j["scenario_id"] = "";
    j["scenario_reward_name"] = "";
    j["scenario_reward_number"] = 0;
    j["channel"] = "";
    j["sub_channel"] = "";
    j["custom_rule"] = nlohmann::ordered_json::object();
    j["network_firm_id"] = f.network_firm_id;
    // For firm 15 this gives 100000 + 555, so "100555".
    j["adsource_id"] = std::to_string(100000 + f.network_firm_id * 37);
    j["adsource_index"] = 0;
    j["adsource_isheaderbidding"] = 0;
    j["ext_info"] = nlohmann::ordered_json::object();
    j["reward_custom_data"] = std::string(adFormat) == "RewardedVideo" ? f.reward_custom_data : "";
    // Invalid UTF-8 in a profile text is replaced, where the default handling would throw.
    std::string text = j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    if (literal) {
        // The marker is replaced together with its quotes, which leaves a bare number. Keys keep
        // their insertion order, so the first match is the revenue field.
        std::string slot = std::string("\"") + kRevenueSlot + "\"";
        if (size_t at = text.find(slot); at != std::string::npos)
            text.replace(at, slot.size(), f.publisher_revenue);
    }
    return text;
}

// ------------------------------------------------------------------ adverts

void SimulatedPhone::PlayRewarded() {
    // A copy, so the whole show follows the settings at the time of the request even if the
    // profile changes meanwhile.
    const AdFormatProfile f = profile_.rewarded;
    // Marks the first request, whether or not it leads to a show.
    if (!record_.firstVideoAt) record_.firstVideoAt = Now();
    if (RefuseBeforeSetUp()) {
        // Not set up: the mediation answers with a close at once, so the game resumes.
        After(f.show_latency, [this] { Post(kTagRewarded, "", 104); });
        return;
    }
    // Readiness must be read before the next line moves the limit; otherwise any reload time above
    // zero would make this very request fail.
    bool ready = FormatReady(f, rewardedNotReadyUntil);
    rewardedNotReadyUntil = Now() + f.reload_seconds;
    if (!ready || f.fail_to_play) {
        // The mediation reports a failed show with a close, so the game resumes.
        After(f.show_latency, [this] { Post(kTagRewarded, "", 104); });
        return;
    }
    std::string imp = ImpressionJson(f, "RewardedVideo");
    // With the default profile, 103 is due 0.3 s after the request, the reward message 105 at 15.3
    // and the close 104 at 15.8. With complete false there is no 105, and the close is due at 3.3.
    After(f.show_latency, [this, f, imp] {
        rewardedPlaying_ = true;
        Post(kTagRewarded, imp, 103);
        if (f.click) After(std::min(1.0, f.play_seconds / 2), [this, imp] { Post(kTagRewarded, imp, 138); });
        if (f.complete) {
            After(f.play_seconds, [this, imp] {
                Post(kTagRewarded, imp, 105);
                After(0.5, [this, imp] {
                    // Cleared before the close is posted, so code reacting to the close no longer
                    // finds a video playing.
                    rewardedPlaying_ = false;
                    Post(kTagRewarded, imp, 104);
                });
            });
        } else {
            After(f.early_close_seconds, [this, imp] {
                rewardedPlaying_ = false;
                Post(kTagRewarded, imp, 104);
            });
        }
    });
}

void SimulatedPhone::PlayInterstitial(bool half) {
    const AdFormatProfile f = half ? profile_.half_interstitial : profile_.interstitial;
    // A reference, so the update below lands on the limit of the chosen kind. Both kinds share one
    // tag and the same action numbers; the impression's format name tells them apart.
    double& until = half ? halfNotReadyUntil : interNotReadyUntil;
    if (RefuseBeforeSetUp()) {
        After(f.show_latency, [this] { Post(kTagInter, "", 109); });
        return;
    }
    bool ready = FormatReady(f, until);
    until = Now() + f.reload_seconds;
    // A failed show still ends in 109, the normal close, but with an empty impression and no 108
    // before it.
    if (!ready || f.fail_to_play) {
        After(f.show_latency, [this] { Post(kTagInter, "", 109); });
        return;
    }
    std::string imp = ImpressionJson(f, half ? "HalfInterstitial" : "Interstitial");
    After(f.show_latency, [this, f, imp] {
        Post(kTagInter, imp, 108);
        // Half the play time caps the click for short adverts: with play_seconds at 1 it comes at
        // 0.5, before the close.
        if (f.click) After(std::min(1.0, f.play_seconds / 2), [this, imp] { Post(kTagInter, imp, 138); });
        After(f.play_seconds, [this, imp] { Post(kTagInter, imp, 109); });
    });
}

void SimulatedPhone::ShowNative() {
    const AdFormatProfile f = profile_.native_ad;
    // Unlike the full-screen formats, a refused or failed native advert posts nothing at all.
    if (RefuseBeforeSetUp()) return;
    bool ready = FormatReady(f, nativeNotReadyUntil);
    nativeNotReadyUntil = Now() + f.reload_seconds;
    if (!ready || f.fail_to_play) return;
    std::string imp = ImpressionJson(f, "Native");
    After(f.show_latency, [this, f, imp] {
        Post(kTagNative, imp, 124);
        if (f.click) After(1.0, [this, imp] { Post(kTagNative, imp, 138); });
    });
}

void SimulatedPhone::ShowBanner(bool on) {
    // Only showing can be refused; hiding works before set-up too.
    if (on && RefuseBeforeSetUp()) return;
    record_.bannerShown = on;
    const AdFormatProfile f = profile_.banner;
    if (!on || !f.ready || f.fail_to_play) return;
    std::string imp = ImpressionJson(f, "Banner");
    After(f.show_latency, [this, imp] { Post(kTagBanner, imp, 114); });
}

// Makes no set-up check of its own, as action 100 calls it after raising the set-up count.
void SimulatedPhone::StartSplash() {
    const AdFormatProfile f = profile_.splash;
    if (!f.ready || f.fail_to_play) return;
    std::string imp = ImpressionJson(f, "Splash");
    After(f.show_latency, [this, f, imp] {
        Post(kTagSplash, imp, 110);
        if (f.click) After(1.0, [this, imp] { Post(kTagSplash, imp, 138); });
    });
}

// ------------------------------------------------------------------ other answers

void SimulatedPhone::StartWxLogin() {
    ++record_.wxLogins;
    const Profile& p = profile_;
    // A missing app takes precedence over wx_login_succeeds.
    if (!p.wx_installed) {
        After(p.wx_login_latency, [this] { Post(0, "ERR_NOT_INSTALLED", 137); });
        return;
    }
    // The outcome and its text are fixed now and only delivered later: 133 carries the login code,
    // 137 the reason for the failure.
    bool ok = p.wx_login_succeeds;
    std::string text = ok ? p.wx_login_code : p.wx_fail_reason;
    After(p.wx_login_latency, [this, ok, text] { Post(0, text, ok ? 133 : 137); });
}

// No message announces the id; the game has to poll action 6 or 8.
void SimulatedPhone::StartGaid() {
    After(profile_.gaid_latency, [this] { gaidGot_ = true; });
}

void SimulatedPhone::GoToBackground() {
    // Works on a copy of the roots, since a handler may add or remove objects.
    std::vector<engine::GameObject*> roots = world_.roots();
    for (auto* r : roots) SendToActive(r->transform(), true);
}

void SimulatedPhone::BringToForeground() {
    std::vector<engine::GameObject*> roots = world_.roots();
    for (auto* r : roots) SendToActive(r->transform(), false);
}

// ------------------------------------------------------------------ install

SimulatedPhone& InstallSimulatedPhone(engine::World& w, Profile profile) {
    auto& slot = w.Get<PhoneSlot>();
    slot.phone = std::make_shared<SimulatedPhone>(w, std::move(profile));
    std::weak_ptr<SimulatedPhone> weak = slot.phone;
    engine::native::Bridge& bridge = w.native();
    bridge.RegisterClass(SimulatedPhone::kSdkClass, MakeSdkClass(weak));
    bridge.RegisterClass(SimulatedPhone::kShareClass, MakeShareClass(weak));
    bridge.RegisterClass(SimulatedPhone::kImmortalClass, MakeImmortalClass(weak));
    bridge.RegisterClass(SimulatedPhone::kAttributionClass, MakeAttributionClass(weak));

    Device& d = Device::Of(w);
    // The aliasing constructor points at a member but shares ownership of the whole phone, so
    // whoever holds this pointer keeps the phone alive. The crash agent is handed over the same
    // way.
    d.notifications = std::shared_ptr<LocalNotifications>(slot.phone, &slot.phone->notifications());
    d.crashAgent = std::shared_ptr<CrashAgent>(slot.phone, &slot.phone->crashAgent());
    // These four are set once at install, whereas the advertising id below is read from the
    // profile at each request.
    d.deviceUniqueIdentifier = slot.phone->profile().device_unique_id;
    d.deviceName = slot.phone->profile().device_name;
    d.operatingSystem = slot.phone->profile().operating_system;
    d.systemLanguage = slot.phone->profile().system_language;
    d.requestAdvertisingIdentifier = [weak](Device::AdvertisingIdCallback cb) {
        auto phone = weak.lock();
        if (!phone || !cb) return;
        const Profile& p = phone->profile();
        // The callback is dropped without an error, so the requester hears nothing.
        if (!p.advertising_id_answers) return;
        std::string id = p.advertising_id;
        phone->After(p.advertising_id_latency, [cb, id] { cb(id, true, ""); });
    };
    return *slot.phone;
}

// Returns null when no phone was installed; the pointer does not keep the phone alive.
SimulatedPhone* FindSimulatedPhone(engine::World& w) {
    auto* slot = w.Find<PhoneSlot>();
    return slot ? slot->phone.get() : nullptr;
}

}  // namespace platform
