// ConfigsManager: the server-delivered configuration (dishes, chefs and decorations by level,
// day-change times, advert units, the invite configuration), created by the map manager.
#pragma once
#include <optional>
#include <string>

#include "simulation/configs_data.h"

namespace sizzle {

class ConfigsManager {
public:
    // Reads the configuration text. Text that is not a JSON object leaves no configuration
    // (logged); members of the wrong type keep their defaults.
    void InitData(const std::string& json);

    // The configuration; nullptr when none was read.
    const ConfigsData* Configs() const { return configData ? &*configData : nullptr; }

    // The level entry `level` of chef `id` (0-based; its item has order id + 1); nullptr when
    // either is missing.
    const LevelConfigItem* GetChefLevelCfg(int id, int level) const;

    // The "custom_invite" section; nullptr without a configuration.
    const InviteConfigBean* GetInviteConfig() const {
        return configData ? &configData->custom_invite : nullptr;
    }

    std::string str_jsonData;
    std::optional<ConfigsData> configData;
};

}  // namespace sizzle
