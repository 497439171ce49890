#include "base/json_tool.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <nlohmann/json.hpp>

#include "engine/log.h"
#include "engine/web.h"

namespace sizzle {

namespace {

using Json = JsonTool::Json;

bool IsJsonSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string_view TrimJsonSpace(std::string_view s) {
    while (!s.empty() && IsJsonSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsJsonSpace(s.back())) s.remove_suffix(1);
    return s;
}

// Lenient text trim for numbers in texts: the usual white space.
std::string_view TrimSpace(std::string_view s) {
    auto sp = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    while (!s.empty() && sp(s.front())) s.remove_prefix(1);
    while (!s.empty() && sp(s.back())) s.remove_suffix(1);
    return s;
}

constexpr int64_t kLongMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kLongMin = std::numeric_limits<int64_t>::min();

int64_t RoundHalfEvenToLong(double d) {
    if (std::isnan(d)) return 0;
    double r = std::floor(d);
    double frac = d - r;
    if (frac > 0.5 || (frac == 0.5 && std::fmod(r, 2.0) != 0)) r += 1;
    // 2^63 is exactly representable; anything at or above it saturates.
    if (r >= 9223372036854775808.0) return kLongMax;
    if (r < -9223372036854775808.0) return kLongMin;
    return static_cast<int64_t>(r);
}

// Optional sign and decimal digits, up to the first "."; anything else gives 0.
int64_t LongFromText(std::string_view s) {
    s = s.substr(0, s.find('.'));
    s = TrimSpace(s);
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return 0;
    uint64_t v = 0;
    bool overflow = false;
    for (char c : s) {
        if (c < '0' || c > '9') return 0;
        if (v > (std::numeric_limits<uint64_t>::max() - 9) / 10)
            overflow = true;
        else
            v = v * 10 + uint64_t(c - '0');
    }
    if (negative) {
        if (overflow || v > uint64_t(kLongMax) + 1) return kLongMin;
        return v == uint64_t(kLongMax) + 1 ? kLongMin : -static_cast<int64_t>(v);
    }
    if (overflow || v > uint64_t(kLongMax)) return kLongMax;
    return static_cast<int64_t>(v);
}

float ClampToFloat(double d) {
    if (!std::isfinite(d)) return 0.0f;
    constexpr double kMax = std::numeric_limits<float>::max();
    if (d > kMax) return std::numeric_limits<float>::max();
    if (d < -kMax) return -std::numeric_limits<float>::max();
    return static_cast<float>(d);
}

float FloatFromText(std::string_view s) {
    s = TrimSpace(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return 0.0f;
    double d = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
    if (ec == std::errc::result_out_of_range && end == s.data() + s.size()) {
        // Too large saturates like a number would; too small reads as zero.
        double probe = std::strtod(std::string(s).c_str(), nullptr);
        if (!std::isinf(probe)) return 0.0f;
        return probe > 0 ? std::numeric_limits<float>::max() : -std::numeric_limits<float>::max();
    }
    if (ec != std::errc() || end != s.data() + s.size()) return 0.0f;
    return ClampToFloat(d);
}

// A text the integer reader takes: optional sign and decimal digits, up to the first ".".
bool IntegerText(std::string_view s) {
    s = TrimSpace(s.substr(0, s.find('.')));
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) s.remove_prefix(1);
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

bool FloatText(std::string_view s) {
    s = TrimSpace(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    double d = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
    return end == s.data() + s.size() && (ec == std::errc() || ec == std::errc::result_out_of_range);
}

// Values a reader cannot convert (objects, arrays, other texts) read as its default with this line;
// it names the key and the kind of value only, never the value itself.
void CheckReadable(const Json& v, std::string_view key, bool integer) {
    bool ok = true;
    if (v.is_object() || v.is_array() || v.is_binary())
        ok = false;
    else if (v.is_string())
        ok = integer ? IntegerText(v.get_ref<const std::string&>())
                     : FloatText(v.get_ref<const std::string&>());
    if (ok) return;
    Debuger::Log(std::string(integer ? "JsonTool:GetInt error" : "JsonTool:GetFloat error") + ": \"" +
                 std::string(key) + "\" holds " +
                 (v.is_string() ? "a text that is no number" : v.type_name()));
}

const Json* Member(const Json& data, std::string_view key) {
    if (!data.is_object()) return nullptr;
    auto it = data.find(key);
    return it == data.end() ? nullptr : &*it;
}

// Nesting depth of a JSON text, counting brackets outside strings.
bool WithinDepth(std::string_view text, int maxDepth) {
    int depth = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '[' || c == '{') {
            if (++depth > maxDepth) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

}  // namespace

int64_t JsonTool::ToLong(const Json& v) {
    switch (v.type()) {
        case Json::value_t::number_integer:
            return v.get<int64_t>();
        case Json::value_t::number_unsigned: {
            uint64_t u = v.get<uint64_t>();
            return u > uint64_t(kLongMax) ? kLongMax : static_cast<int64_t>(u);
        }
        case Json::value_t::number_float:
            return RoundHalfEvenToLong(v.get<double>());
        case Json::value_t::string:
            return LongFromText(v.get_ref<const std::string&>());
        case Json::value_t::boolean:
            return v.get<bool>() ? 1 : 0;
        default:
            return 0;
    }
}

int JsonTool::ToInt(const Json& v) {
    int64_t l = ToLong(v);
    if (l > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (l < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(l);
}

float JsonTool::ToFloat(const Json& v) {
    switch (v.type()) {
        case Json::value_t::number_integer:
            return static_cast<float>(v.get<int64_t>());
        case Json::value_t::number_unsigned:
            return static_cast<float>(v.get<uint64_t>());
        case Json::value_t::number_float:
            return ClampToFloat(v.get<double>());
        case Json::value_t::string:
            return FloatFromText(v.get_ref<const std::string&>());
        case Json::value_t::boolean:
            return v.get<bool>() ? 1.0f : 0.0f;
        default:
            return 0.0f;
    }
}

std::string JsonTool::ToString(const Json& v) {
    if (v.is_null()) return "";
    if (v.is_string()) return v.get<std::string>();
    return v.dump(-1, ' ', false, Json::error_handler_t::replace);
}

bool JsonTool::ContainsKey(const Json& data, std::string_view key) {
    return Member(data, key) != nullptr;
}

int JsonTool::GetInt(const Json& data, std::string_view key) {
    const Json* m = Member(data, key);
    if (m) CheckReadable(*m, key, true);
    return m ? ToInt(*m) : 0;
}

int64_t JsonTool::GetLong(const Json& data, std::string_view key) {
    const Json* m = Member(data, key);
    if (m) CheckReadable(*m, key, true);
    return m ? ToLong(*m) : 0;
}

float JsonTool::GetFloat(const Json& data, std::string_view key) {
    const Json* m = Member(data, key);
    if (m) CheckReadable(*m, key, false);
    return m ? ToFloat(*m) : 0.0f;
}

std::string JsonTool::GetString(const Json& data, std::string_view key) {
    const Json* m = Member(data, key);
    return m ? ToString(*m) : "";
}

bool JsonTool::TryParse(std::string_view text, Json& out) {
    out = nullptr;
    // The parser takes a NUL byte for the end of the input; in JSON text it is never valid.
    if (text.find('\0') != std::string_view::npos || !WithinDepth(text, kMaxDepth)) return false;
    Json parsed = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded()) return false;
    out = std::move(parsed);
    return true;
}

const JsonTool::Json* JsonTool::ParseAnswer(const engine::WebRequest& answer) {
    if (!answer.parsedAnswer()) {
        auto value = std::make_shared<Json>();
        if (!TryParse(answer.text(), *value)) *value = Json(Json::value_t::discarded);
        answer.KeepParsedAnswer(std::move(value));
    }
    const Json& kept = *answer.parsedAnswer();
    return kept.is_discarded() ? nullptr : &kept;
}

bool JsonCheck::IsJson(std::string_view text) {
    std::string_view t = TrimJsonSpace(text);
    if (t.size() < 2) return false;
    char open = t.front(), close = t.back();
    if (!((open == '{' && close == '}') || (open == '[' && close == ']'))) return false;
    if (t.find('\0') != std::string_view::npos) return false;  // see TryParse
    try {
        return nlohmann::json::accept(t.begin(), t.end());
    } catch (...) {
        return false;
    }
}

}  // namespace sizzle
