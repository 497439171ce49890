// Answers of the general back-end (login, device and configuration calls): the parse the client
// makes of the answer text, and the results the calls hand their callers.
#include <nlohmann/json.hpp>

#include "base/json_tool.h"
#include "fuzz/fuzz_support.h"
#include "net/common_server_api.h"

using sizzle::CommonServerAPI;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sizzle::fuzz::FuzzWorld();
    sizzle::CommonServerClient::Json parsed;
    const bool isObject =
        sizzle::JsonTool::TryParse(std::string(sizzle::fuzz::Text(data, size)), parsed) && parsed.is_object();
    int called = 0;
    CommonServerAPI::Complete complete = [&](int64_t, int32_t, const std::string&) { ++called; };
    CommonServerAPI::ToResult(complete, 200, "success", isObject ? &parsed : nullptr);
    // Every answer, an object or not, reaches the caller once.
    if (called != 1) __builtin_trap();
    if (isObject) {
        sizzle::CommonServerData d = CommonServerAPI::ToConfigData(parsed);
        (void)d.data.count(CommonServerAPI::kConfigKey);
    }
    return 0;
}
