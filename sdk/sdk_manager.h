// SDKManager: brings the native side up at boot. At creation it asks for the advertising
// identifier, rebuilds the notification channel and the three daily reminders and switches on the
// persistent notification; when it first runs it starts crash reporting and wires the bridge's
// events to the advert manager and to the messaging-app login. It also starts the advert SDK when
// the game actions ask.
//
// A global singleton on the persistent object "GlobalSingleton"; the boot creates it with
// SDKManager::Instance()->Setup().
#pragma once
#include <string>

#include "engine/singleton.h"

namespace sizzle {

class SDKManager : public engine::BaseSingleton<SDKManager> {
public:
    static constexpr const char* kChannelId = "tiko";
    static constexpr const char* kGroup = "TIKO";

    // Nothing: asking for the instance is what creates it.
    void Setup() {}
    void InitNotification();
    // Schedules a daily reminder at hour:minute local time (today when that is still ahead,
    // otherwise tomorrow; the seconds of now are kept) under the explicit id.
    void SendNotication(int hour, int minute, const std::string& title, const std::string& text, int id);
    void BindEvent();
    void WxLoginSuccessCallBack(const std::string& value);
    void WxLoginFailCallBack(const std::string& value);
    static void InitADSDK(const std::string& reward, const std::string& inter, const std::string& halfInter);

    const char* TypeName() const override { return "SDKManager"; }

protected:
    void Awake() override;
    void Start() override;

private:
    bool bound_ = false;
};

}  // namespace sizzle
