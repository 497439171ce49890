/*
 * Drives a list of shared timer records from one repeating World timer. The remove, stop and
 * resume calls only set flags on a record; the next tick reads them, drops deleted records and
 * calls the others in the order they were added.
 */
#include "scripting/timer_manager.h"

#include <algorithm>

namespace sizzle {

void TimerManager::Start() {
    StartTimer(interval_);
}

void TimerManager::OnDestroy() {
    StopTimer();
}

void TimerManager::StartTimer(float value) {
    StopTimer();
    // Zero or a negative value just leaves the timer stopped, with interval_ unchanged.
    if (value <= 0) return;
    interval_ = value;
    engine::Ref<TimerManager> self(this);
    timer_ = world()->Repeat(value, [self] {
        if (TimerManager* m = self.get()) m->Run();
    });
}

void TimerManager::StopTimer() {
    timer_.Cancel();
}

void TimerManager::AddTimerEvent(std::shared_ptr<TimerInfo> info) {
    if (info && std::find(events_.begin(), events_.end(), info) == events_.end())
        events_.push_back(std::move(info));
}

void TimerManager::RemoveTimerEvent(const std::shared_ptr<TimerInfo>& info) {
    if (info) info->deleted = true;
}

void TimerManager::StopTimerEvent(const std::shared_ptr<TimerInfo>& info) {
    if (info) info->stop = true;
}

void TimerManager::ResumeTimerEvent(const std::shared_ptr<TimerInfo>& info) {
    if (info) info->stop = false;
}

void TimerManager::Run() {
    std::erase_if(events_, [](const std::shared_ptr<TimerInfo>& i) { return i->deleted; });
    // Callbacks may add events while the copy is walked; an event added this way first ticks on
    // the next run.
    auto snapshot = events_;
    for (auto& info : snapshot) {
        if (info->deleted || info->stop) continue;
        ++info->tick;
        if (info->onTimer) info->onTimer(*info);
    }
}

}  // namespace sizzle
