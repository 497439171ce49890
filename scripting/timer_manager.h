// TimerManager ("TimeManager"): the framework's repeating timer. While started it ticks every
// `Interval` seconds of game time; each tick counts up and calls every timer event that is
// neither stopped nor deleted (deleted ones are dropped at the tick).
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/world.h"
#include "scripting/framework_base.h"

namespace sizzle {

struct TimerInfo {
    std::string className;
    int64_t tick = 0;
    bool stop = false;
    bool deleted = false;
    std::function<void(TimerInfo&)> onTimer;  // called at each tick
};

class TimerManager final : public Manager {
public:
    const char* TypeName() const override { return "TimerManager"; }

    float Interval() const { return interval_; }
    void Interval(float seconds) { interval_ = seconds; }

    // Starts ticking every `value` seconds (restarts when already started).
    void StartTimer(float value);
    void StopTimer();
    void AddTimerEvent(std::shared_ptr<TimerInfo> info);
    void RemoveTimerEvent(const std::shared_ptr<TimerInfo>& info);
    void StopTimerEvent(const std::shared_ptr<TimerInfo>& info);
    void ResumeTimerEvent(const std::shared_ptr<TimerInfo>& info);
    size_t EventCount() const { return events_.size(); }

protected:
    void Start() override;
    void OnDestroy() override;

private:
    void Run();
    float interval_ = static_cast<float>(AppConst::TimerInterval);
    std::vector<std::shared_ptr<TimerInfo>> events_;
    engine::TimerHandle timer_;
};

}  // namespace sizzle
