#include "platform/phone_profile.h"

#include <toml++/toml.h>

#include <charconv>
#include <cstdint>
#include <cstdio>

#include "engine/files.h"

namespace platform {
namespace {

// Reads the keys of one TOML table onto fields; the first mismatch is kept as the error.
class Reader {
public:
    // The table and the error text are held by reference and pointer, so both must outlive the
    // reader.
    Reader(const toml::table& t, std::string prefix, std::string* error)
        : t_(t), prefix_(std::move(prefix)), error_(error) {}

    void Str(const char* key, std::string& field) {
        if (auto* n = Node(key)) {
            if (auto v = n->value<std::string>(); v && n->is_string())
                field = *v;
            else
                Fail(key, "a string");
        }
    }
    void Bool(const char* key, bool& field) {
        if (auto* n = Node(key)) {
            if (n->is_boolean())
                field = *n->value<bool>();
            else
                Fail(key, "a boolean");
        }
    }
    void Int(const char* key, int& field) {
        if (auto* n = Node(key)) {
            auto v = n->value<int64_t>();
            // value() may convert between TOML types, for instance a boolean into an integer, so
            // is_integer is what holds the key to its type. The range is tested before the cast:
            // 3000000000 is rejected instead of being narrowed.
            if (n->is_integer() && v && *v >= INT32_MIN && *v <= INT32_MAX)
                field = static_cast<int>(*v);
            else
                Fail(key, "a 32-bit integer");
        }
    }
    void Seconds(const char* key, double& field) {
        if (auto* n = Node(key)) {
            auto v = n->value<double>();
            // Both 2 and 2.5 are accepted. Negative numbers, infinity, NaN and anything from 1e7
            // up fail the range test.
            if ((n->is_integer() || n->is_floating_point()) && v && *v >= 0 && *v < 1e7)
                field = *v;
            else
                Fail(key, "a number of seconds (0 or more)");
        }
    }
    void Format(const char* key, AdFormatProfile& f) {
        auto* n = Node(key);
        if (!n) return;
        auto* sub = n->as_table();
        if (!sub) return Fail(key, "a table");
        // The longer prefix makes errors name the full key, and passing on error_ keeps an earlier
        // error from being replaced.
        Reader r(*sub, prefix_ + key + ".", error_);
        r.Bool("ready", f.ready);
        r.Seconds("show_latency", f.show_latency);
        r.Seconds("play_seconds", f.play_seconds);
        r.Bool("complete", f.complete);
        r.Seconds("early_close_seconds", f.early_close_seconds);
        r.Bool("fail_to_play", f.fail_to_play);
        r.Bool("click", f.click);
        r.Seconds("reload_seconds", f.reload_seconds);
        r.Int("network_firm_id", f.network_firm_id);
        r.Str("network_placement_id", f.network_placement_id);
        r.Str("publisher_revenue", f.publisher_revenue);
        r.Bool("revenue_as_text", f.revenue_as_text);
        r.Str("reward_custom_data", f.reward_custom_data);
        r.Str("adunit_id", f.adunit_id);
    }
    void Actions(const char* key, std::set<int>& field) {
        auto* n = Node(key);
        if (!n) return;
        auto* arr = n->as_array();
        if (!arr) return Fail(key, "an array of action numbers");
        // Collected aside so that a bad element leaves the field untouched. A good array replaces
        // the old set instead of adding to it, so an empty array clears it.
        std::set<int> out;
        for (auto& e : *arr) {
            auto v = e.value<int64_t>();
            if (!e.is_integer() || !v || *v < INT32_MIN || *v > INT32_MAX)
                return Fail(key, "an array of action numbers");
            out.insert(static_cast<int>(*v));
        }
        field = std::move(out);
    }
    void Answers(const char* key, std::map<int, std::string>& field) {
        auto* n = Node(key);
        if (!n) return;
        auto* sub = n->as_table();
        if (!sub) return Fail(key, "a table of action number = text");
        std::map<int, std::string> out;
        for (auto& [k, v] : *sub) {
            std::string_view name = k.str();
            int action = 0;
            // TOML keys are text, so the number is parsed here, and the whole key must be used up:
            // "17" becomes 17, while "17a" and an empty key are rejected.
            auto [p, ec] = std::from_chars(name.data(), name.data() + name.size(), action);
            if (ec != std::errc() || p != name.data() + name.size() || !v.is_string())
                return Fail(key, "a table of action number = text");
            out[action] = *v.value<std::string>();
        }
        field = std::move(out);
    }

private:
    const toml::node* Node(const char* key) const { return t_.get(key); }
    // Reading goes on after a failure, and later errors are dropped. For complete = 1 under
    // [phone.rewarded] the text is "[phone] rewarded.complete: expected a boolean".
    void Fail(const char* key, const char* expected) {
        if (error_ && error_->empty()) *error_ = "[phone] " + prefix_ + key + ": expected " + expected;
    }
    const toml::table& t_;
    std::string prefix_;
    std::string* error_;
};

}  // namespace

// out is input as well as output: absent keys keep what it already holds, so settings can be laid
// over an adjusted profile. It must not be null, while error may be.
bool Profile::FromToml(const std::string& text, Profile* out, std::string* error) {
    std::string err;
    toml::table root;
    try {
        root = toml::parse(text);
    } catch (const toml::parse_error& e) {
        if (error) *error = "malformed settings: " + std::string(e.description());
        return false;
    }
    auto* node = root.get("phone");
    // Without the section the call succeeds and leaves *out unchanged.
    if (!node) return true;
    auto* phone = node->as_table();
    if (!phone) {
        if (error) *error = "[phone]: expected a table";
        return false;
    }
    // Fields are set on a copy, so a rejected key further down cannot leave the caller with a
    // half-read profile.
    Profile p = *out;
    Reader r(*phone, "", &err);
    r.Str("package_name", p.package_name);
    r.Bool("network_available", p.network_available);
    r.Str("gaid", p.gaid);
    r.Seconds("gaid_latency", p.gaid_latency);
    r.Str("appsflyer_id", p.appsflyer_id);
    r.Str("uuid", p.uuid);
    r.Str("device_info", p.device_info);
    r.Str("version_code", p.version_code);
    r.Str("version_name", p.version_name);
    r.Bool("has_notch", p.has_notch);
    r.Str("time_zone", p.time_zone);
    r.Str("language", p.language);
    r.Str("system_version", p.system_version);
    r.Str("device_name", p.device_name);
    r.Str("operating_system", p.operating_system);
    r.Str("system_language", p.system_language);
    r.Bool("ads_set_up_at_start", p.ads_set_up_at_start);
    r.Bool("notification_open", p.notification_open);
    r.Str("android_id", p.android_id);
    r.Str("imei", p.imei);
    r.Str("mac", p.mac);
    r.Str("oaid", p.oaid);
    r.Str("device_unique_id", p.device_unique_id);
    r.Str("advertising_id", p.advertising_id);
    r.Bool("advertising_id_answers", p.advertising_id_answers);
    r.Seconds("advertising_id_latency", p.advertising_id_latency);
    r.Bool("wx_installed", p.wx_installed);
    r.Bool("wx_login_succeeds", p.wx_login_succeeds);
    r.Str("wx_login_code", p.wx_login_code);
    r.Str("wx_fail_reason", p.wx_fail_reason);
    r.Seconds("wx_login_latency", p.wx_login_latency);
    r.Str("risk_token", p.risk_token);
    r.Seconds("risk_token_after", p.risk_token_after);
    r.Bool("file_permission", p.file_permission);
    r.Format("rewarded", p.rewarded);
    r.Format("interstitial", p.interstitial);
    r.Format("half_interstitial", p.half_interstitial);
    // The one key here that differs from its field's name; a settings file has to say native.
    r.Format("native", p.native_ad);
    r.Format("banner", p.banner);
    r.Format("splash", p.splash);
    r.Seconds("callback_latency", p.callback_latency);
    r.Actions("failing_actions", p.failing_actions);
    r.Answers("answers", p.answers);
    r.Bool("crash_handler", p.crash_handler);
    if (!err.empty()) {
        if (error) *error = err;
        return false;
    }
    *out = std::move(p);
    return true;
}

// Puts the path in front of either kind of failure, and leaves *out unchanged in both.
bool Profile::FromFile(const std::string& path, Profile* out, std::string* error) {
    std::string readError;
    auto text = engine::ReadFile(path, &readError);
    if (!text) {
        if (error) *error = path + ": " + readError;
        return false;
    }
    // A local text is used because the caller's error pointer may be null.
    std::string why;
    if (!FromToml(*text, out, &why)) {
        if (error) *error = path + ": " + why;
        return false;
    }
    return true;
}

namespace {

// 64-bit FNV-1a: a stable digest (the same on every machine and run).
uint64_t Digest(const std::string& text, uint64_t salt) {
    uint64_t h = 1469598103934665603ull ^ salt;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// `digits` hex digits drawn from `name` and `salt`.
std::string Hex(const std::string& name, uint64_t salt, size_t digits) {
    std::string out;
    for (uint64_t round = 0; out.size() < digits; ++round) {
        char buf[17];
        std::snprintf(buf, sizeof buf, "%016llx",
                      static_cast<unsigned long long>(Digest(name, salt * 131 + round)));
        out += buf;
    }
    return out.substr(0, digits);
}

}  // namespace

void Profile::OwnIdentity(const std::string& name) {
    device_unique_id = Hex(name, 1, 32);
    android_id = Hex(name, 2, 16);
    const std::string u = Hex(name, 3, 32);
    uuid = u.substr(0, 8) + "-" + u.substr(8, 4) + "-4" + u.substr(13, 3) + "-9" + u.substr(17, 3) + "-" +
           u.substr(20, 12);
    const std::string g = Hex(name, 4, 32);
    gaid = advertising_id = g.substr(0, 8) + "-" + g.substr(8, 4) + "-" + g.substr(12, 4) + "-" +
                            g.substr(16, 4) + "-" + g.substr(20, 12);
    const std::string o = Hex(name, 5, 32);
    oaid = o.substr(0, 8) + "-" + o.substr(8, 4) + "-" + o.substr(12, 4) + "-" + o.substr(16, 4) + "-" +
           o.substr(20, 12);
    appsflyer_id = "1767225600000-" + std::to_string(Digest(name, 6) % 10000000000000000000ull);
    // The messaging app's codes are 32 characters of letters and digits.
    wx_login_code = "071" + Hex(name, 7, 29);
}

}  // namespace platform
