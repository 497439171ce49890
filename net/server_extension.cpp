#include "net/server_extension.h"

#include <nlohmann/json.hpp>

#include "base/hooks.h"
#include "base/json_tool.h"
#include "engine/log.h"
#include "engine/world.h"
#include "net/http_api_manager.h"
#include "storage/game_data.h"

namespace sizzle {

namespace {

void SetWebUrl(const std::string& url) {
    if (auto* mgr = HttpAPIManager::Instance()) mgr->UpgradeWebURL(url);
}

void ContinueBoot() {
    Hooks::Current().StartUp();
}

void OpenInBrowser(const std::string& url) {
    Hooks::Current().OpenURL(url);
}

}  // namespace

bool ServerExtension::IsExistUpgradeData(const nlohmann::ordered_json& data) {
    return JsonTool::ContainsKey(data, UpgradeStr);
}

bool ServerExtension::ParseUpgradeData(const nlohmann::ordered_json& data) {
    const Hooks& hooks = Hooks::Current();
    hooks.ChangeProgress(0.1f, 0.2f, std::string("检查资源"), false);
    // Without a known kind the boot cannot go on; say so on the loading screen instead of
    // leaving it waiting with nothing shown.
    auto unknownKind = [&](const std::string& what) {
        Debuger::LogError(">>>>>upgrade/check: " + what + ": the boot stops");
        hooks.ChangeProgress(0.1f, 0.2f, kUpdateFailedText + what, false);
    };
    if (!IsExistUpgradeData(data)) {
        unknownKind("the answer has no upgrade kind");
        return false;
    }

    const std::string url = JsonTool::GetString(data, URLStr);
    switch (JsonTool::GetInt(data, UpgradeStr)) {
        case kRunAndRecord:
            GameData::VersionCode(JsonTool::GetInt(data, VersionStr));
            [[fallthrough]];
        case kRun:
            SetWebUrl(url);
            ContinueBoot();
            break;
        case kForced:
            hooks.ShowMessageBox(
                kForcedText, kTitle, [url] { OpenInBrowser(url); }, [] { engine::Application::Quit(); });
            break;
        case kOptional: {
            const int version = JsonTool::GetInt(data, VersionStr);
            const std::string checkUrl = JsonTool::GetString(data, CheckURLStr);
            if (GameData::IgnoreVersion() < version) {
                hooks.ShowMessageBox(
                    kOptionalText, kTitle, [url] { OpenInBrowser(url); },
                    [version, checkUrl] {
                        GameData::IgnoreVersion(version);
                        SetWebUrl(checkUrl);
                        ContinueBoot();
                    });
            } else {
                SetWebUrl(checkUrl);
                ContinueBoot();
            }
            break;
        }
        default:
            unknownKind("unknown upgrade kind " + JsonTool::ToString(data[UpgradeStr]));
            break;
    }
    return false;
}

std::optional<std::string> ServerExtension::GetUserID() {
    return Hooks::Current().UserID();
}

std::optional<std::string> ServerExtension::GetHeadImgPath() {
    return Hooks::Current().HeadImgPath();
}

}  // namespace sizzle
