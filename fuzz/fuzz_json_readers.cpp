// The structural check and the tolerant readers of server answers and caches.
#include <nlohmann/json.hpp>

#include "base/json_tool.h"
#include "fuzz/fuzz_support.h"

using sizzle::JsonCheck;
using sizzle::JsonTool;

namespace {

void ReadAll(const JsonTool::Json& v, int depth) {
    JsonTool::ToInt(v);
    JsonTool::ToLong(v);
    JsonTool::ToFloat(v);
    JsonTool::ToString(v);
    if (depth > 8 || !v.is_structured()) return;
    if (v.is_object()) {
        for (auto it = v.begin(); it != v.end(); ++it) {
            const std::string& key = it.key();
            JsonTool::ContainsKey(v, key);
            JsonTool::GetInt(v, key);
            JsonTool::GetLong(v, key);
            JsonTool::GetFloat(v, key);
            JsonTool::GetString(v, key);
            ReadAll(it.value(), depth + 1);
        }
        JsonTool::GetInt(v, "code");
        JsonTool::GetString(v, "missing");
    } else {
        for (const auto& e : v) ReadAll(e, depth + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = sizzle::fuzz::Text(data, size);
    const bool structural = JsonCheck::IsJson(text);
    JsonTool::Json parsed;
    const bool ok = JsonTool::TryParse(text, parsed);
    // A text the check passes is JSON as a whole.
    if (structural && !ok) __builtin_trap();
    if (ok) {
        ReadAll(parsed, 0);
        // What the readers hand on is written out again by the callers.
        (void)parsed.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    } else if (!parsed.is_null()) {
        __builtin_trap();  // a refused text leaves the output null
    }
    return 0;
}
