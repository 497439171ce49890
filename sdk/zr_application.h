// ZRApplication: the component on the persistent object the native SDK posts to. At creation it
// names its object "_ZRLibraryVexa_", does the first-run bookkeeping of the player data store and
// notes the time; each "Native_Callback" message goes to ZRUtils. It also watches the app going to
// the background and coming back: after 30 minutes or more away the lost-connection prompt is
// shown, so the player reconnects.
//
// The engine reports background and foreground with the object message "OnApplicationPause"
// (argument: bool paused), which the phone layer broadcasts.
#pragma once
#include <cstdint>
#include <string>

#include "engine/event.h"
#include "engine/object.h"

namespace sizzle {

class ZRApplication : public engine::Component {
public:
    static constexpr int64_t kLostConnectSeconds = 1800;

    // The one live instance (s_instance) of the current World.
    static ZRApplication* AppInstance();
    static engine::Event<>& onApplicationDidEnterBackground();
    static engine::Event<>& onApplicationWillEnterForeground();

    // Game-clock seconds of creation, then of the latest pause; 0 means never set.
    int64_t appPauseTime = 0;

    void Native_Callback(const std::string& param);
    // The engine's pause report: true going to the background, false coming back.
    void OnApplicationPause(bool paused);

    // Public hooks, separate from the pause handling; each raises its event when it has
    // subscribers.
    virtual void ApplicationDidEnterBackground();
    virtual void ApplicationWillEnterForeground();

    // Target frame rate and screen-sleep request made at creation, kept for the engine side.
    static int RequestedFrameRate();
    static bool RequestedNeverSleep();

protected:
    void Awake() override;
    void Start() override;
    void LateUpdate() override;
    void OnDestroy() override;

    virtual void SuperOnAwake();
    virtual void SuperOnStart();
    virtual void SuperLateUpdate() {}
    // The base's late update does nothing; a class that gives SuperLateUpdate work answers for
    // it here.
    double NextUpdateDue() const override { return engine::kNeverDue; }
    virtual void OnApplicationStart() {}

    SIZZLE_FIELDS(ZRApplication, appPauseTime)

private:
    bool created_ = false;  // the creation steps ran (not a refused second instance)
};

}  // namespace sizzle
