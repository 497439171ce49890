/*
 * Answers each question about the build by looking up a named entry in the current settings, or by
 * choosing between such entries. Text and Flag do the lookup on each call and nothing is cached
 * here, so an answer follows whichever settings are current at that moment. The derived getters at
 * the end call the plain ones, which keeps each settings name in one place. GetVersionCode is the
 * exception that reads the player data store, and update_public_key may also read a file.
 */
#include "base/constants_tool.h"

#include <algorithm>

#include "base/settings.h"
#include "engine/files.h"
#include "engine/prefs.h"
#include "engine/world.h"

namespace sizzle {

namespace {
std::string Text(const char* key) {
    return Settings::Current().GetString(key);
}
bool Flag(const char* key) {
    return Settings::Current().GetBool(key);
}
}  // namespace

bool ConstantsTool::IsTest() {
    return Flag("IsTest");
}
bool ConstantsTool::IsDebug() {
    return Flag("IsDebug");
}
bool ConstantsTool::IsIgnoreAD() {
    return Flag("IsIgnoreAD");
}
// Writes into the same settings entry the getter reads, so the next IsIgnoreAD() call sees the new
// value.
void ConstantsTool::IsIgnoreAD(bool on) {
    Settings::Current().SetBool("IsIgnoreAD", on);
}

std::string ConstantsTool::PackageNameKey() {
    return Text("PackageNameKey");
}
std::string ConstantsTool::general_base_url_android() {
    return Text("general_base_url_android");
}
std::string ConstantsTool::general_base_url_ios() {
    return Text("general_base_url_ios");
}
std::string ConstantsTool::general_base_app_key() {
    return Text("general_base_app_key");
}
std::string ConstantsTool::general_base_secret_key() {
    return Text("general_base_secret_key");
}
std::string ConstantsTool::server_url_release() {
    return Text("server_url_release");
}
std::string ConstantsTool::server_url_debug() {
    return Text("server_url_debug");
}
std::string ConstantsTool::bugly_app_key_android() {
    return Text("bugly_app_key_android");
}
std::string ConstantsTool::bugly_app_key_ios() {
    return Text("bugly_app_key_ios");
}
std::string ConstantsTool::privacy_service_url_android() {
    return Text("privacy_service_url_android");
}
std::string ConstantsTool::privacy_service_url_ios() {
    return Text("privacy_service_url_ios");
}
std::string ConstantsTool::privacy_policy_url_android() {
    return Text("privacy_policy_url_android");
}
std::string ConstantsTool::privacy_policy_url_ios() {
    return Text("privacy_policy_url_ios");
}
std::string ConstantsTool::umeng_app_key_android() {
    return Text("umeng_app_key_android");
}
std::string ConstantsTool::umeng_app_key_ios() {
    return Text("umeng_app_key_ios");
}

std::string ConstantsTool::AppsFlyerDevKey() {
    return Text("AppsFlyerDevKey");
}
std::string ConstantsTool::AppleID() {
    return Text("AppleID");
}
std::string ConstantsTool::OneSignalKey() {
    return Text("OneSignalKey");
}
// The argument makes no difference: both kinds of caller get the same entry.
std::string ConstantsTool::StoreIPAddress(bool /*isAppRate*/) {
    return Text("StoreIPAddress");
}
std::string ConstantsTool::GDPR_PrivacyPolicyUrl() {
    return Text("GDPR_PrivacyPolicyUrl");
}
std::string ConstantsTool::IronsourceKey() {
    return Text("IronsourceKey");
}
std::string ConstantsTool::ZornCouponKey() {
    return Text("ZornCouponKey");
}
std::string ConstantsTool::AdjoeHashKey() {
    return Text("AdjoeHashKey");
}

std::string ConstantsTool::GetVersionCode() {
    // The version code the last upgrade check stored (the player data store's "Version_Code").
    int stored = engine::World::Current() ? engine::PlayerPrefs::GetInt("Version_Code", 0) : 0;
    // The stored number counts only above 2: with no World or nothing stored, 0 gives "2", while 7
    // gives "7".
    return std::to_string(std::max(stored, 2));
}

std::string ConstantsTool::GetMediaSource() {
    return "share";
}
// This and the getters below that have an android and an ios entry take the android one; the ios
// entries are reached only through their own getters.
std::string ConstantsTool::GeneralBaseUrl() {
    return general_base_url_android();
}
std::string ConstantsTool::GenaralAppKey() {
    return general_base_app_key();
}
std::string ConstantsTool::GenaralSecretKey() {
    return general_base_secret_key();
}
// IsTest is read again on each call, so the address follows the flag and is not fixed at the
// start.
std::string ConstantsTool::ServerURL() {
    return IsTest() ? server_url_debug() : server_url_release();
}
std::string ConstantsTool::PrivacyServiceUrl() {
    return privacy_service_url_android();
}
std::string ConstantsTool::PrivacyPolicyUrl() {
    return privacy_policy_url_android();
}
std::string ConstantsTool::BuglyAppId() {
    return bugly_app_key_android();
}
std::string ConstantsTool::UmengAppKey() {
    return umeng_app_key_android();
}

std::string ConstantsTool::AuthKey() {
    return Text("AuthKey");
}
std::string ConstantsTool::WebUrl() {
    return Text("WebUrl");
}
std::string ConstantsTool::AppName() {
    return Text("AppName");
}
std::string ConstantsTool::update_public_key() {
    std::string key = Text("update_public_key");
    const std::string file = Text("update_public_key_file");
    // A key written in the settings wins and the file is then not opened. Only when both entries
    // are empty does the empty key come back, which callers take as "not checked".
    if (!key.empty() || file.empty()) return key;
    // A build that names a key file checks the list against it. A file that cannot be read gives
    // a key that verifies nothing, so the update is refused rather than taken unchecked.
    auto text = engine::ReadFile(file);
    if (!text) return "unreadable key file";
    // The spaces and line ends around the key are cut off, so a file holding "ab12" and a newline
    // gives "ab12". Whitespace inside the text is kept.
    const auto first = text->find_first_not_of(" \t\r\n");
    const auto last = text->find_last_not_of(" \t\r\n");
    // A blank file must not give an empty string, because that would switch the check off; the
    // words returned instead are not a hex key.
    return first == std::string::npos ? "empty key file" : text->substr(first, last - first + 1);
}

}  // namespace sizzle
