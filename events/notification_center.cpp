/*
 * Keeps observer components by notification name and delivers a posted Notification by sending a
 * message of that name to each live observer's object. The PostNotification overloads lead to the
 * one taking a Notification, which also prunes dead observers after delivery. The
 * NotificationExtansion shortcuts go through DefaultCenter(), which creates the World's center
 * when needed, and do nothing without a World. The remaining helpers test JSON data for a key.
 */
#include "events/notification_center.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "engine/log.h"
#include "engine/world.h"

namespace sizzle {

namespace {

// An observer already marked as destroying, or whose object is, counts as dead even while its Ref
// still resolves.
bool Alive(const engine::Ref<engine::Component>& ref) {
    engine::Component* c = ref.get();
    if (!c || c->destroying()) return false;
    engine::GameObject* go = c->gameObject();
    return go && !go->destroying();
}

// Only the key's presence counts: {"event": null} passes, while the array ["event"] does not.
bool HasKey(const nlohmann::ordered_json& data, const char* key) {
    return data.is_object() && data.contains(key);
}

}  // namespace

NotificationCenter* NotificationCenter::DefaultCenter() {
    engine::World* w = engine::World::Current();
    if (!w) return nullptr;
    auto& slot = w->Slot<engine::Ref<NotificationCenter>>();
    // A center that is being destroyed is replaced by a new one, which starts without the old
    // one's observers.
    if (slot && !slot->destroying() && !slot->gameObject()->destroying()) return slot.get();
    auto* go = engine::GameObject::Create("Default Notification Center");
    engine::DontDestroyOnLoad(go);
    slot = go->AddComponent<NotificationCenter>();
    return slot.get();
}

void NotificationCenter::AddObserver(engine::Component* observer, const std::string& name) {
    if (name.empty()) {
        Debuger::Log("Null name specified for notification in AddObserver.");
        return;
    }
    if (!observer) return;
    auto& list = notifications[name];
    for (auto& r : list)
        if (r.get() == observer) return;
    list.emplace_back(observer);
}

void NotificationCenter::AddObserver(engine::Component* observer, const std::string& name,
                                     engine::Component*) {
    AddObserver(observer, name);
}

void NotificationCenter::RemoveObserver(engine::Component* observer, const std::string& name) {
    auto it = notifications.find(name);
    if (it == notifications.end()) return;
    auto& list = it->second;
    list.erase(std::remove_if(list.begin(), list.end(), [&](auto& r) { return r.get() == observer; }),
               list.end());
    // With the emptied entry gone, a later post under this name logs that no list was found.
    if (list.empty()) notifications.erase(it);
}

void NotificationCenter::PostNotification(engine::Component* sender, const std::string& name) {
    PostNotification(Notification{sender, name, {}});
}

void NotificationCenter::PostNotification(engine::Component* sender, const std::string& name, std::any data) {
    PostNotification(Notification{sender, name, std::move(data)});
}

void NotificationCenter::PostNotification(const Notification& notification) {
    const std::string& name = notification.name;
    if (name.empty()) {
        Debuger::Log("Null name sent to PostNotification.");
        return;
    }
    auto it = notifications.find(name);
    if (it == notifications.end()) {
        Debuger::Log("Notify list not found in PostNotification." + name);
        return;
    }
    // Observers may add or remove observers while they are notified: deliver to a snapshot.
    const std::vector<engine::Ref<engine::Component>> observers = it->second;
    // Handlers receive the whole Notification inside the std::any, not just its data.
    const std::any message = notification;
    bool anyDead = false;
    for (const auto& ref : observers) {
        // Tested per delivery, since an earlier observer's handler may have destroyed this one.
        if (!Alive(ref)) {
            anyDead = true;
            continue;
        }
        // The message goes to the whole object once per listed observer, so two observers on one
        // object cause two sends.
        ref->gameObject()->SendMessage(name, message);
    }
    if (!anyDead) return;
    // Looked up again because a handler may have erased this name's entry through RemoveObserver,
    // leaving the earlier iterator invalid.
    it = notifications.find(name);
    if (it == notifications.end()) return;
    auto& list = it->second;
    list.erase(std::remove_if(list.begin(), list.end(), [](auto& r) { return !Alive(r); }), list.end());
}

void NotificationExtansion::AddObserver(engine::Component* observer, const std::string& msg) {
    if (auto* c = NotificationCenter::DefaultCenter()) c->AddObserver(observer, msg);
}

void NotificationExtansion::AddObserver(engine::Component* observer, const std::vector<std::string>& msgs) {
    // An empty name is logged and skipped without stopping the rest.
    for (const auto& m : msgs) AddObserver(observer, m);
}

void NotificationExtansion::PostNotification(engine::Component* sender, const std::string& msg,
                                             std::any data) {
    if (auto* c = NotificationCenter::DefaultCenter()) c->PostNotification(sender, msg, std::move(data));
}

bool EventExtansion::IsExistEventData(const nlohmann::ordered_json& data) {
    return HasKey(data, EventStr);
}
bool EventExtansion::ParseEventData(const nlohmann::ordered_json& data) {
    return HasKey(data, EventStr);
}
bool TagExtansion::IsExistTagData(const nlohmann::ordered_json& data) {
    return HasKey(data, TagStr);
}
bool TagExtansion::ParseTagData(const nlohmann::ordered_json& data) {
    return HasKey(data, TagStr);
}

}  // namespace sizzle
