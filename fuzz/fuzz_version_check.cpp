// The version check's answer at boot: the kind of answer, the version and the addresses it
// carries, through every branch (the update prompt is answered both ways).
#include <nlohmann/json.hpp>

#include "base/hooks.h"
#include "base/json_tool.h"
#include "engine/object.h"
#include "fuzz/fuzz_support.h"
#include "net/http_api_manager.h"
#include "net/server_extension.h"

using sizzle::ServerExtension;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        engine::World& w = sizzle::fuzz::FuzzWorld();
        engine::GameObject::Create("HttpAPIManager")->AddComponent<sizzle::HttpAPIManager>();
        auto& hooks = sizzle::Hooks::Current();
        hooks.ShowMessageBox = [](const std::string&, const std::string&, std::function<void()> onConfirm,
                                  std::function<void()> onClose) {
            if (onConfirm) onConfirm();
            if (onClose) onClose();
        };
        (void)w;
        return true;
    }();
    (void)ready;
    sizzle::JsonTool::Json json;
    if (!sizzle::JsonTool::TryParse(std::string(sizzle::fuzz::Text(data, size)), json)) return 0;
    (void)ServerExtension::IsExistUpgradeData(json);
    if (ServerExtension::ParseUpgradeData(json)) __builtin_trap();  // false in every case
    if (json.is_object())
        if (auto it = json.find("data"); it != json.end()) (void)ServerExtension::ParseUpgradeData(*it);
    return 0;
}
