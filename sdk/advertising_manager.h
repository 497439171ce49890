// AdvertisingManager: the placeholder advertising facade that platform-specific subclasses fill
// in. Every operation of this base does nothing. Its Instance is made on first use: a new
// persistent object "AdvertisingManager" carrying the component.
#pragma once
#include <functional>
#include <string>

#include "engine/object.h"

namespace sizzle {

class NativeClosedListener {
public:
    virtual ~NativeClosedListener() = default;
    virtual void onNativeClosed() = 0;
};

class AdvertisingManager : public engine::Component {
public:
    static AdvertisingManager* Instance();

    virtual void Init() {}
    virtual void LoadRewardedVideo(const std::string& /*unitId*/) {}
    virtual const std::string* GetVideoExtra() { return nullptr; }
    virtual bool IsRewardedVideoReady() { return false; }
    virtual void ShowRewardedVideo(int /*type*/) {}
    virtual void LoadInterstitial(const std::string& /*unitId*/, bool /*full*/) {}
    virtual bool IsInterstitialReady(bool /*full*/) { return false; }
    virtual void ShowInterstitial(int /*type*/, bool /*full*/) {}
    virtual void ShowSplash(const std::string& /*unitId*/, float /*timeout*/) {}
    virtual void LoadNative(const std::string& /*unitId*/) {}
    virtual bool ShowNative(int /*type*/, NativeClosedListener* /*listener*/) { return false; }
    virtual void HideNative() {}
    virtual void OnNativeClosed(NativeClosedListener* /*listener*/) {}
    virtual void RunActionInMainThread(std::function<void()> /*action*/) {}

    const char* TypeName() const override { return "AdvertisingManager"; }
};

}  // namespace sizzle
