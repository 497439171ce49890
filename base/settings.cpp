/*
 * Reads a TOML text into a flat map of typed values and answers lookups from it. The load
 * functions all end in Load, which parses, checks and flattens into a local map and replaces the
 * live one only when everything passed. Lookups go through Find, which logs once if nothing has
 * been loaded yet, and the getters then fall back to the caller's default on a missing key or
 * unsuitable type. The setters write straight into the same map, so a later successful load
 * discards their changes.
 */
#include "base/settings.h"

#include <toml++/toml.h>

#include <algorithm>
#include <functional>
#include <iterator>

#include "engine/files.h"
#include "engine/log.h"
#include "engine/per_world.h"
#include "engine/world.h"

namespace sizzle {

namespace {

// Keys in this list and the next are compared with the full dotted name, so the type check covers
// top-level entries only: "AppName" under [phone] becomes "phone.AppName" and is not checked.
constexpr std::string_view kBoolKeys[] = {"IsTest", "IsDebug", "IsIgnoreAD"};

constexpr std::string_view kStringKeys[] = {
    "PackageNameKey",
    "general_base_url_android",
    "general_base_url_ios",
    "general_base_app_key",
    "general_base_secret_key",
    "server_url_release",
    "server_url_debug",
    "bugly_app_key_android",
    "bugly_app_key_ios",
    "privacy_service_url_android",
    "privacy_service_url_ios",
    "privacy_policy_url_android",
    "privacy_policy_url_ios",
    "umeng_app_key_android",
    "umeng_app_key_ios",
    "AppsFlyerDevKey",
    "AppleID",
    "OneSignalKey",
    "StoreIPAddress",
    "GDPR_PrivacyPolicyUrl",
    "IronsourceKey",
    "ZornCouponKey",
    "AdjoeHashKey",
    "AuthKey",
    "WebUrl",
    "AppName",
    "update_public_key",
    "update_public_key_file",
};

// A settings file the game runs from must name these (non-empty): without them no request of
// the game, the back-end or the hot update can be signed or addressed.
constexpr std::string_view kRequiredKeys[] = {
    "AppName",
    "AuthKey",
    "server_url_release",
    "server_url_debug",
    "general_base_url_android",
    "general_base_app_key",
    "general_base_secret_key",
    "WebUrl",
};

bool Contains(const std::string_view* begin, const std::string_view* end, std::string_view key) {
    return std::find(begin, end, key) != end;
}

// Error texts use this name of the type in place of the value, which may be a secret.
const char* KindName(const toml::node& n) {
    switch (n.type()) {
        case toml::node_type::string:
            return "a string";
        case toml::node_type::integer:
            return "an integer";
        case toml::node_type::floating_point:
            return "a float";
        case toml::node_type::boolean:
            return "a boolean";
        case toml::node_type::date:
            return "a date";
        case toml::node_type::time:
            return "a time";
        case toml::node_type::date_time:
            return "a date-time";
        case toml::node_type::array:
            return "an array";
        case toml::node_type::table:
            return "a table";
        default:
            return "nothing";
    }
}

// A line of 0 means the parser recorded no position, and then the source name stands alone.
std::string Where(const std::string& source, const toml::node& n) {
    auto line = n.source().begin.line;
    return line ? source + ":" + std::to_string(line) : source;
}

}  // namespace

// An empty root leaves the path relative to the working directory; "/game" and "/game/" give the
// same result.
std::string Settings::DefaultPath(const std::string& root) {
    if (root.empty()) return kDefaultFile;
    return root.back() == '/' ? root + kDefaultFile : root + "/" + kDefaultFile;
}

Settings& Settings::Current() {
    return engine::PerWorld<Settings>();
}

bool Settings::LoadDefault(const std::string& root, std::string* error) {
    return LoadFile(DefaultPath(root), error);
}

// The path is also passed as the source name, so parse and type errors point at the file. Only
// this route demands the required keys; LoadText accepts a partial set.
bool Settings::LoadFile(const std::string& path, std::string* error) {
    std::string readError;
    auto text = engine::ReadFile(path, &readError);
    if (!text) {
        if (error) *error = path + ": cannot read the settings file (" + readError + ")";
        return false;
    }
    return Load(*text, error, path, /*requireKeys=*/true);
}

bool Settings::LoadText(std::string_view text, std::string* error, const std::string& source) {
    return Load(text, error, source, /*requireKeys=*/false);
}

bool Settings::Load(std::string_view text, std::string* error, const std::string& source, bool requireKeys) {
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return false;
    };
    toml::table table;
    try {
        table = toml::parse(text, source);
    } catch (const toml::parse_error& e) {
        std::string where = source;
        if (e.source().begin.line) {
            where +=
                ":" + std::to_string(e.source().begin.line) + ":" + std::to_string(e.source().begin.column);
        }
        return fail(where + ": malformed settings: " + std::string(e.description()));
    }

    // Values are gathered here and not in values_, so a failure halfway through leaves the
    // previous settings in force.
    std::map<std::string, Value, std::less<>> values;
    std::string problem;
    // Flattens nested tables into dotted keys; stops at the first top-level value it cannot hold.
    // Inside a section (such as [phone]) a list is left to that section's own reader.
    std::function<bool(const toml::table&, const std::string&)> collect =
        [&](const toml::table& t, const std::string& prefix) -> bool {
        // The lambda calls itself for nested tables, which is why it is held in a std::function. A
        // false result travels up through all levels, with the reason left in `problem`.
        for (auto&& [k, node] : t) {
            std::string key = prefix + std::string(k.str());
            bool wantBool = Contains(std::begin(kBoolKeys), std::end(kBoolKeys), key);
            bool wantString = Contains(std::begin(kStringKeys), std::end(kStringKeys), key);
            if (wantBool && !node.is_boolean()) {
                problem = Where(source, node) + ": \"" + key + "\" must be a boolean, not " + KindName(node);
                return false;
            }
            if (wantString && !node.is_string()) {
                problem = Where(source, node) + ": \"" + key + "\" must be a string, not " + KindName(node);
                return false;
            }
            // A table adds its name to the prefix: `port` inside [phone] is stored as
            // "phone.port". The table itself gets no entry, so Has("phone") is false.
            if (const auto* sub = node.as_table()) {
                if (!collect(*sub, key + ".")) return false;
                continue;
            }
            // value_exact does no conversion, so 1 stays an integer and 1.0 a float. Dates and
            // times match none of the four types and share the treatment of lists: skipped inside
            // a section, refused at the top level.
            if (auto b = node.value_exact<bool>())
                values[key] = *b;
            else if (auto i = node.value_exact<int64_t>())
                values[key] = *i;
            else if (auto f = node.value_exact<double>())
                values[key] = *f;
            else if (auto s = node.value_exact<std::string>())
                values[key] = std::move(*s);
            else if (!prefix.empty())
                continue;  // a section's lists are for that section's own reader
            else {
                problem = Where(source, node) + ": \"" + key + "\" holds " + KindName(node) +
                          "; settings are booleans, numbers and strings";
                return false;
            }
        }
        return true;
    };
    if (!collect(table, "")) return fail(problem);
    if (requireKeys)
        for (std::string_view key : kRequiredKeys) {
            auto it = values.find(key);
            // The required keys are also in the string list, so one that is present has already
            // passed the string check and can only fail here by being empty.
            const auto* text = it == values.end() ? nullptr : std::get_if<std::string>(&it->second);
            if (!text || text->empty())
                return fail(source + ": the required key \"" + std::string(key) + "\" is " +
                            (it == values.end() ? "missing" : "empty"));
        }

    // From here nothing can fail, so values, source and the loaded flag change together.
    values_ = std::move(values);
    source_ = source;
    loaded_ = true;
    return true;
}

// The pointer leads into the map and is good only until the next successful load; the getters copy
// the value out at once.
const Settings::Value* Settings::Find(std::string_view key) const {
    WarnIfUnloaded();
    auto it = values_.find(key);
    return it == values_.end() ? nullptr : &it->second;
}

// The flag is mutable because the const getters end up here. Setters do not count as a load, so
// reading a value that was only set at run time still logs the message once.
void Settings::WarnIfUnloaded() const {
    if (loaded_ || warned_) return;
    warned_ = true;
    engine::LogError(
        "build settings were read before any settings file was loaded; every setting reads as empty");
}

bool Settings::Has(std::string_view key) const {
    return Find(key) != nullptr;
}

bool Settings::GetBool(std::string_view key, bool def) const {
    const Value* v = Find(key);
    if (!v) return def;
    const bool* b = std::get_if<bool>(v);
    return b ? *b : def;
}

// A float is not rounded to an integer: a key holding 2.5, or even 2.0, gives `def`.
int64_t Settings::GetInt(std::string_view key, int64_t def) const {
    const Value* v = Find(key);
    if (!v) return def;
    const int64_t* i = std::get_if<int64_t>(v);
    return i ? *i : def;
}

double Settings::GetFloat(std::string_view key, double def) const {
    const Value* v = Find(key);
    if (!v) return def;
    // The float is tried first, then an integer is widened, so a setting written as 3 reads as
    // 3.0.
    if (const double* f = std::get_if<double>(v)) return *f;
    if (const int64_t* i = std::get_if<int64_t>(v)) return static_cast<double>(*i);
    return def;
}

std::string Settings::GetString(std::string_view key, std::string_view def) const {
    const Value* v = Find(key);
    if (!v) return std::string(def);
    const std::string* s = std::get_if<std::string>(v);
    return s ? *s : std::string(def);
}

// The setters add or overwrite without the type check of a load. Setting a known key to another
// type makes its usual getter return the default.
void Settings::SetBool(std::string_view key, bool value) {
    values_[std::string(key)] = value;
}

void Settings::SetString(std::string_view key, std::string value) {
    values_[std::string(key)] = std::move(value);
}

void Settings::SetInt(std::string_view key, int64_t value) {
    values_[std::string(key)] = value;
}

}  // namespace sizzle
