// ServerExtension: reading the version check's answer at boot. Depending on its kind the boot
// continues, records a newer version, offers an optional update that the player may decline once
// per version, or forces an update.
#pragma once
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

namespace sizzle {

class ServerExtension {
public:
    static constexpr const char* UpgradeStr = "upgrade";
    static constexpr const char* URLStr = "url";
    static constexpr const char* CheckURLStr = "check_url";
    static constexpr const char* VersionStr = "version";

    // Kinds of answer.
    static constexpr int kRun = 0;
    static constexpr int kRunAndRecord = 1;
    static constexpr int kForced = 2;
    static constexpr int kOptional = 3;

    // Acts on the "data" of "upgrade/check"; gives false in every case.
    static bool ParseUpgradeData(const nlohmann::ordered_json& data);
    static bool IsExistUpgradeData(const nlohmann::ordered_json& data);
    // The synced state's user id and avatar address; none while no game map exists.
    static std::optional<std::string> GetUserID();
    static std::optional<std::string> GetHeadImgPath();

    // Prompt texts.
    static constexpr const char* kForcedText = "检测到有新版本是否前往更新？如果不更新将不能继续游戏！";
    static constexpr const char* kOptionalText = "检测到有新版本是否前往更新？";
    static constexpr const char* kTitle = "更新";
    // The loading screen's line when the answer names no known kind (the boot stops there).
    static constexpr const char* kUpdateFailedText = "更新失败!>";
};

}  // namespace sizzle
