// How the simulated phone behaves: what each device query answers, whether each advert format is
// ready, how long it plays, whether a rewarded video runs to its reward or is closed early, which
// calls fail, and the latencies of the SDK's answers. The same profile drives headless play (from
// the [phone] section of a settings file) and tests (set the fields directly, or change them on a
// running phone through SimulatedPhone::profile()).
//
// In a settings file the keys are the field names below, the advert formats in sub-tables:
//
//   [phone]
//   package_name = "com.vexa.sizzlewick"
//   wx_login_succeeds = false
//   failing_actions = [139]
//   answers = { "17" = "en" }          # action number = answer text
//   [phone.rewarded]                   # also interstitial, half_interstitial, native, banner, splash
//   complete = false
//   publisher_revenue = "1.23E-05"
#pragma once
#include <map>
#include <set>
#include <string>

namespace platform {

// One advert format of the mediation SDK.
struct AdFormatProfile {
    bool ready = true;               // readiness query answers "Y"
    double show_latency = 0.3;       // play request → start / show message (phone seconds)
    double play_seconds = 15;        // start → close (rewarded: reward message just before the close)
    bool complete = true;            // rewarded: the video runs to its reward message
    double early_close_seconds = 3;  // rewarded, not complete: start → close without reward
    bool fail_to_play = false;       // the play request fails: rewarded posts a close at once, others nothing
    bool click = false;              // the player clicks the advert while it shows
    double reload_seconds = 0;       // not ready for this long after each show (0: ready again at once)
    // The impression record.
    int network_firm_id = 15;
    std::string network_placement_id = "945712300";
    // Revenue as the SDK writes it; sent as a JSON number when it reads as one (revenue_as_text
    // false), otherwise as a JSON text.
    std::string publisher_revenue = "0.0123";
    bool revenue_as_text = false;
    std::string reward_custom_data = "sizzle_reward";
    std::string adunit_id;  // "" = the unit id the game gave at InitADSDK
};

struct Profile {
    // --- device queries ---
    std::string package_name = "com.vexa.sizzlewick";
    bool network_available = true;
    std::string gaid = "38400000-8cf0-11bd-b23e-10b96e40000d";
    double gaid_latency = 0.5;  // TryGetGAID → IsGAIDGot answers "Y"
    std::string appsflyer_id = "1767225600000-1234567890123456789";
    std::string uuid = "5f1c2b7e-3a44-4c1d-9e0a-1b2c3d4e5f60";
    std::string device_info = "Xiaomi M2012K11AC";
    std::string version_code = "12";
    std::string version_name = "1.2.0";
    bool has_notch = false;
    std::string time_zone = "Asia/Shanghai";
    std::string language = "zh";
    std::string system_version = "Android 12";
    // What the engine reports about the device: its name, the operating system's description and
    // the name of the system-language value.
    std::string device_name = "Redmi K40";
    std::string operating_system = "Android OS 12 / API-31 (SKQ1.211006.001/V13.0.4.0.SKHCNXM)";
    std::string system_language = "ChineseSimplified";
    bool notification_open = true;
    std::string android_id = "9774d56d682e549c";
    std::string imei = "";
    std::string mac = "02:00:00:00:00:00";
    std::string oaid = "a1b2c3d4-e5f6-4711-8899-aabbccddeeff";
    // The engine's unique device identifier (what the game prefixes into its device id).
    std::string device_unique_id = "4f6b8c0e2a1d3b5c7e9f0a2b4c6d8e0f";
    // The platform's advertising identifier (what the game stores as PlayerIDFA).
    std::string advertising_id = "38400000-8cf0-11bd-b23e-10b96e40000d";
    bool advertising_id_answers = true;
    double advertising_id_latency = 0.2;

    // --- messaging app ---
    bool wx_installed = true;
    bool wx_login_succeeds = true;
    std::string wx_login_code = "071Ab2Ga1qTxWE0Ydr0Ga1Xn2Y0Ab2Gk";
    std::string wx_fail_reason = "ERR_USER_CANCEL";
    double wx_login_latency = 1.0;

    // --- risk control ---
    std::string risk_token = "sizzle-risk-0f3c9a";
    double risk_token_after = 0;  // empty answer until this many phone seconds after install

    // --- share class ---
    bool file_permission = true;

    // --- adverts ---
    // As a real mediation SDK: until the game sets the SDK up (action 100) no format is ready and
    // every play or show request is refused. True: the SDK counts as set up from the start (for
    // fixtures that try the advert formats on their own).
    bool ads_set_up_at_start = false;
    AdFormatProfile rewarded;
    AdFormatProfile interstitial;
    AdFormatProfile half_interstitial;
    AdFormatProfile native_ad;
    AdFormatProfile banner;
    AdFormatProfile splash;  // shown by the SDK itself after InitADSDK when ready
    // Answer of a callback-shaped call (entry point 2): tag = the call's tag, after this delay.
    double callback_latency = 0.1;

    // --- failures ---
    // Actions whose call raises on the native side (the bridge logs it and the game reads the
    // empty text / no).
    std::set<int> failing_actions;
    // Answers that replace the named fields above, by action number.
    std::map<int, std::string> answers;

    // --- crash agent ---
    // Whether EnableExceptionHandler installs the process's signal handlers (tests that run many
    // clients in one process leave it off).
    bool crash_handler = true;

    // The [phone] section of a settings file (TOML). Absent keys keep their defaults; a key of the
    // wrong type is an error naming the key. No [phone] section at all is fine.
    static bool FromToml(const std::string& text, Profile* out, std::string* error);
    static bool FromFile(const std::string& path, Profile* out, std::string* error);

    // Gives this phone an identity of its own derived from `name` (a swarm client's device
    // folder name, "c000042"): the messaging app's login code and every device identifier. A
    // server maps a login code to one account, so two names are two accounts; the same name is
    // the same phone again.
    void OwnIdentity(const std::string& name);
};

}  // namespace platform
