/*
 * Connects suspended coroutines to the RoutineTask that drives them. A wait stores its handle,
 * readiness test and phase in the current task; awaiting a nested Routine jumps straight into the
 * child, whose end jumps back to the parent. Both kinds of await read CurrentRoutineTask, so it
 * must point at the running task while a routine executes.
 */
#include "engine/routine.h"

#include <exception>
#include <string>

#include "engine/log.h"
#include "engine/routine_task.h"
#include "engine/world.h"

namespace engine {

RoutineTask*& CurrentRoutineTask() {
    thread_local RoutineTask* current = nullptr;
    return current;
}

std::coroutine_handle<> Routine::promise_type::FinalAwaiter::await_suspend(
    std::coroutine_handle<promise_type> h) noexcept {
    auto& p = h.promise();
    // unhandled_exception has already recorded a failure by this point, so a throwing child does
    // not resume its parent: the whole chain stops and the task is marked done.
    if (p.parent && p.task && !p.task->failed) return p.parent;
    if (p.task) p.task->done = true;
    return std::noop_coroutine();
}

void Routine::promise_type::unhandled_exception() {
    std::string what = "unknown exception";
    try {
        throw;
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
    }
    LogError("routine stopped by an exception: " + what);
    if (task) task->failed = true;
}

std::coroutine_handle<> Routine::await_suspend(std::coroutine_handle<> parent) {
    auto& p = h_.promise();
    p.parent = parent;
    p.task = CurrentRoutineTask();
    return h_;
}

void WaitAwaiter::await_suspend(std::coroutine_handle<> h) {
    RoutineTask* t = CurrentRoutineTask();
    if (!t) {
        // Awaited outside the scheduler: nothing would ever resume it.
        LogError("a routine wait was awaited outside a started routine");
        return;
    }
    t->current = h;
    t->ready = std::move(ready);
    t->phase = phase;
    t->due = due;
    t->dueScaled = dueScaled;
    t->waiting = true;
}

bool RoutineHandle::running() const {
    auto t = task_.lock();
    return t && !t->done && !t->cancelled;
}

void RoutineHandle::Stop() {
    // Only sets a flag; the coroutine frame is left alone here, and a task that is already gone
    // makes this a no-op.
    if (auto t = task_.lock()) t->cancelled = true;
}

static World& W() {
    return *World::Current();
}

WaitAwaiter NextFrame() {
    int64_t frame = W().time().frameCount;
    World* w = &W();
    return {[w, frame] { return w->time().frameCount > frame; }, WaitPhase::Scaled};
}

WaitAwaiter Seconds(float s) {
    World* w = &W();
    double until = w->time().time + s;
    int64_t frame = w->time().frameCount;
    // The frame test makes even Seconds(0) wait for a later frame; at time 2.0, Seconds(0.5) is
    // ready once time reaches 2.5.
    return {[w, until, frame] { return w->time().frameCount > frame && w->time().time >= until; },
            WaitPhase::Scaled, until, true};
}

WaitAwaiter RealSeconds(float s) {
    World* w = &W();
    double until = w->time().unscaledTime + s;
    int64_t frame = w->time().frameCount;
    return {[w, until, frame] { return w->time().frameCount > frame && w->time().unscaledTime >= until; },
            WaitPhase::Unscaled, until, false};
}

WaitAwaiter Until(std::function<bool()> pred) {
    return {std::move(pred), WaitPhase::Scaled};
}

WaitAwaiter EndOfFrame() {
    return {[] { return true; }, WaitPhase::EndOfFrame};
}

}  // namespace engine
