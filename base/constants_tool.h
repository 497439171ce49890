// What differs between builds: the build flags, the addresses of the servers and web pages and
// the keys and ids of the outside services. Every value comes from the current World's build
// settings (game/settings.h), so one settings file points a client at another set of servers.
// Only IsIgnoreAD changes at run time, for the current World and run only.
#pragma once
#include <string>

namespace sizzle {

class ConstantsTool {
public:
    // --- build flags ---
    static bool IsTest();
    static bool IsDebug();
    static bool IsIgnoreAD();
    static void IsIgnoreAD(bool on);

    // --- settings held in fields ---
    static std::string PackageNameKey();
    static std::string general_base_url_android();
    static std::string general_base_url_ios();
    static std::string general_base_app_key();
    static std::string general_base_secret_key();
    static std::string server_url_release();
    static std::string server_url_debug();
    static std::string bugly_app_key_android();
    static std::string bugly_app_key_ios();
    static std::string privacy_service_url_android();
    static std::string privacy_service_url_ios();
    static std::string privacy_policy_url_android();
    static std::string privacy_policy_url_ios();
    static std::string umeng_app_key_android();
    static std::string umeng_app_key_ios();

    // --- settings returned by operations ---
    static std::string AppsFlyerDevKey();
    static std::string AppleID();
    static std::string OneSignalKey();
    static std::string StoreIPAddress(bool isAppRate = false);
    static std::string GDPR_PrivacyPolicyUrl();
    static std::string IronsourceKey();
    static std::string ZornCouponKey();
    static std::string AdjoeHashKey();

    // --- derived values ---
    // The stored version code ("Version_Code" in the player data store) as decimal text, never
    // below "2".
    static std::string GetVersionCode();
    static std::string GetMediaSource();
    static std::string GeneralBaseUrl();
    static std::string GenaralAppKey();
    static std::string GenaralSecretKey();
    // The game server's base address: the test one when IsTest is set.
    static std::string ServerURL();
    static std::string PrivacyServiceUrl();
    static std::string PrivacyPolicyUrl();
    static std::string BuglyAppId();
    static std::string UmengAppKey();

    // --- settings read by other parts ---
    static std::string AuthKey();  // the game server's signing key (request signing)
    static std::string WebUrl();   // default hot-update base address (boot)
    static std::string AppName();  // the application's short name (boot)
    // Hex Ed25519 key for "files.txt.sig"; "" = not checked. When "update_public_key" is empty the
    // key is read from the file "update_public_key_file" names (the pack tool's FILE.pub).
    static std::string update_public_key();
};

}  // namespace sizzle
