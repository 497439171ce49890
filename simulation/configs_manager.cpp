/*
 * Turns the configuration text into records that can be looked up. InitData parses the text, fills
 * the record fields, adds the two invite maps separately and only then replaces configData.
 * GetChefLevelCfg returns pointers into that data, which a later InitData makes invalid.
 */
#include "simulation/configs_manager.h"

#include <nlohmann/json.hpp>

#include "base/json_tool.h"
#include "engine/json_record.h"
#include "engine/log.h"

namespace sizzle {

namespace {

using Json = nlohmann::ordered_json;

// Bytes that are not valid UTF-8 are replaced, since dump would otherwise throw while only a log
// line is being written.
std::string Dump(const Json& j) {
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The two maps of the invite section, which are not record fields.
void ReadInviteMaps(const Json& cfg, InviteConfigBean& invite) {
    auto it = cfg.find("custom_invite");
    if (it == cfg.end() || !it->is_object()) return;
    const Json& section = *it;
    auto redeem = section.find("redeem");
    if (redeem != section.end() && redeem->is_object()) {
        std::map<std::string, float> amounts;
        for (auto m = redeem->begin(); m != redeem->end(); ++m)
            amounts[m.key()] = JsonTool::ToFloat(m.value());
        // Set even when the object is empty, so an empty map differs from a missing "redeem".
        invite.redeem = std::move(amounts);
    }
    auto small = section.find("small_task");
    if (small != section.end() && small->is_object()) {
        for (auto m = small->begin(); m != small->end(); ++m) {
            InviteTaskBean task;
            std::string error;
            // A task with a reported error is skipped whole, unlike the main record, which
            // InitData logs and keeps.
            if (!m->is_object() || !engine::FromJson(*m, task, &error) || !error.empty()) {
                Debuger::LogError(">>>>>json转model失败: " + Dump(*m));
                continue;
            }
            invite.small_task[m.key()] = task;
        }
    }
}

}  // namespace

void ConfigsManager::InitData(const std::string& json) {
    str_jsonData = json;
    Json parsed;
    ConfigsData data;
    std::string error;
    if (!JsonTool::TryParse(json, parsed) || !engine::FromJson(parsed, data, &error)) {
        Debuger::LogError(">>>>>json转model失败: " + json);
        // A failed read also drops the configuration read before it.
        configData.reset();
        return;
    }
    if (!error.empty()) Debuger::LogError(">>>>>json转model失败: " + error);
    ReadInviteMaps(parsed, data.custom_invite);
    configData = std::move(data);
}

const LevelConfigItem* ConfigsManager::GetChefLevelCfg(int id, int level) const {
    if (!configData) return nullptr;
    for (const ConfigItem& item : configData->game_feature_configs.cook) {
        // Chef 2 is the item with order 3.
        if (item.order != id + 1) continue;
        for (const LevelConfigItem& l : item.level_configs)
            if (l.level == level) return &l;
        return nullptr;
    }
    return nullptr;
}

}  // namespace sizzle
