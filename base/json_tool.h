// Tolerant readers over parsed JSON (server answers, caches), and the structural check that
// decides whether an answer text is interpretable at all.
//
// Reading rules, the same for every reader: an absent key, a null value or a value of another
// kind gives 0, 0.0 or ""; a floating-point number read as an integer rounds to the nearest
// integer with ties to even; a numeric text read as an integer is the decimal digits up to its
// first "." ("-12.7" gives -12); numbers beyond the target type's range saturate at its limits.
#pragma once
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace engine {
class WebRequest;
}

namespace sizzle {

class JsonTool {
public:
    using Json = nlohmann::ordered_json;

    // Whether `data` is an object with the key.
    static bool ContainsKey(const Json& data, std::string_view key);
    static int GetInt(const Json& data, std::string_view key);
    static int64_t GetLong(const Json& data, std::string_view key);
    static float GetFloat(const Json& data, std::string_view key);
    // Texts as they are; other values as their JSON text; absent or null as "".
    static std::string GetString(const Json& data, std::string_view key);

    // The same rules applied to a value itself (array elements).
    static int ToInt(const Json& value);
    static int64_t ToLong(const Json& value);
    static float ToFloat(const Json& value);
    static std::string ToString(const Json& value);

    // Parses `text` without throwing. False (and `out` null) when it is not JSON or nests deeper
    // than kMaxDepth, which keeps the recursive copy and dump code of the JSON value safe.
    static bool TryParse(std::string_view text, Json& out);
    static constexpr int kMaxDepth = 512;
    // A finished transfer's answer text as TryParse reads it, parsed on the first call and kept on
    // the request for every later reader (nullptr when it is not JSON).
    static const Json* ParseAnswer(const engine::WebRequest& answer);
};

class JsonCheck {
public:
    // True when `text`, trimmed of white space, is a well-formed JSON object or array: it begins
    // with "{" or "[", ends with the matching bracket and is valid JSON as a whole.
    static bool IsJson(std::string_view text);
};

}  // namespace sizzle
