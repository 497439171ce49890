// The notification center: named notifications delivered to observer components. An observer
// receives a notification through its object's by-name message (GameObject::SendMessage): every
// component of the observer's object that registered a handler under the notification's name is
// called with the Notification; objects without such a handler are skipped without error.
// Observers are held by Ref, so a destroyed observer is never called; it stays listed until the
// next post under one of its names removes it. One default center per World.
#pragma once
#include <any>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "engine/object.h"

namespace sizzle {

struct Notification {
    engine::Ref<engine::Component> sender;  // the posting component (may be none)
    std::string name;
    std::any data;  // may be empty
};

class NotificationCenter : public engine::Component {
public:
    // The World's hub; on first use creates the object "Default Notification Center" carrying it
    // and keeps that object across scene loads. nullptr without a current World.
    static NotificationCenter* DefaultCenter();

    void AddObserver(engine::Component* observer, const std::string& name);
    // The sender is not used.
    void AddObserver(engine::Component* observer, const std::string& name, engine::Component* sender);
    void RemoveObserver(engine::Component* observer, const std::string& name);

    void PostNotification(engine::Component* sender, const std::string& name);
    void PostNotification(engine::Component* sender, const std::string& name, std::any data);
    void PostNotification(const Notification& notification);

    // Observers by notification name, in the order they were added.
    std::map<std::string, std::vector<engine::Ref<engine::Component>>> notifications;

    const char* TypeName() const override { return "NotificationCenter"; }
};

// The notification names the game posts, and shortcuts to the default center.
struct NotificationExtansion {
    static constexpr const char* MSGT_Log = "Log";
    static constexpr const char* MSGT_LogWarning = "LogWarning";
    static constexpr const char* MSGT_LogError = "LogError";
    static constexpr const char* MSGT_UpgradeCheckBegin = "UpgradeCheckBegin";
    static constexpr const char* MSGT_UpgradeCheckEnd = "UpgradeCheckEnd";
    static constexpr const char* MSGT_LoginBegin = "LoginBegin";
    static constexpr const char* MSGT_LoginEnd = "LoginEnd";
    static constexpr const char* MSGT_ConfigDataBegin = "ConfigDataBegin";
    static constexpr const char* MSGT_ConfigDataEnd = "ConfigDataEnd";
    static constexpr const char* MSGT_RequestErrorInfo = "RequestErrorInfo";
    static constexpr const char* MSGT_UpdateBalance = "UpdateBalance";
    static constexpr const char* MSGT_OnSyncCompleted = "OnSyncCompleted";
    static constexpr const char* MSGT_OnPassDayCompleted = "OnPassDayCompleted";
    static constexpr const char* MSGT_CashDataUpdate = "CashDataUpdate";
    static constexpr const char* MSGT_Refresh_SpinItems = "RefreshSpinItems";
    static constexpr const char* MSGT_Refresh_Slots = "RefreshSlots";
    static constexpr const char* MSGT_Refresh_Dice = "RefreshDice";
    static constexpr const char* MSGT_Refresh_Lotto = "RefreshLotto";
    static constexpr const char* MSGT_Orangic_Finish = "OrangicFinish";

    static void AddObserver(engine::Component* observer, const std::string& msg);
    static void AddObserver(engine::Component* observer, const std::vector<std::string>& msgs);
    static void PostNotification(engine::Component* sender, const std::string& msg, std::any data = {});
};

// Whether a parsed JSON object carries the key "event" / "tag" (false for anything else).
struct EventExtansion {
    static constexpr const char* EventStr = "event";
    static bool IsExistEventData(const nlohmann::ordered_json& data);
    static bool ParseEventData(const nlohmann::ordered_json& data);
};

struct TagExtansion {
    static constexpr const char* TagStr = "tag";
    static bool IsExistTagData(const nlohmann::ordered_json& data);
    static bool ParseTagData(const nlohmann::ordered_json& data);
};

}  // namespace sizzle
