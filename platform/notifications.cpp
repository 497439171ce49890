/*
 * Keeps channels, scheduled notifications and receive callbacks in memory, and passes a scheduled
 * notification to the callbacks when asked.
 */
#include "platform/notifications.h"

namespace platform {

void SimulatedNotifications::CancelAllNotifications() {
    ++cancelAll_;
    scheduled_.clear();
}

void SimulatedNotifications::RegisterNotificationChannel(const NotificationChannel& channel) {
    channels_[channel.id] = channel;
}

void SimulatedNotifications::SendNotificationWithExplicitID(const Notification& n, const std::string& channel,
                                                            int id) {
    // A second notification with the same id replaces the first.
    scheduled_[id] = Scheduled{n, channel};
}

void SimulatedNotifications::OnNotificationReceived(
    std::function<void(const ReceivedNotification&)> callback) {
    if (callback) received_.push_back(std::move(callback));
}

bool SimulatedNotifications::Fire(int id) {
    auto it = scheduled_.find(id);
    if (it == scheduled_.end()) return false;
    ReceivedNotification r{id, it->second.notification.title, it->second.notification.text,
                           it->second.channel};
    // Looping over a copy lets a callback register another one. The entry stays scheduled after
    // firing.
    auto callbacks = received_;
    for (auto& cb : callbacks) cb(r);
    return true;
}

}  // namespace platform
