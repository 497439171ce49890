// Internal: the scheduler's record of one started routine.
#pragma once
#include <coroutine>
#include <functional>
#include <limits>

#include "engine/object.h"
#include "engine/routine.h"

namespace engine {

struct RoutineTask {
    World* world = nullptr;
    Routine::Handle root;
    std::coroutine_handle<> current;
    std::function<bool()> ready;
    WaitPhase phase = WaitPhase::Scaled;
    double due = -std::numeric_limits<double>::infinity();  // the wait's (WaitAwaiter::due)
    bool dueScaled = false;
    Ref<Component> host;
    bool hasHost = false;
    bool waiting = false;
    bool running = false;
    bool done = false;
    bool cancelled = false;
    bool failed = false;
};

// The task whose coroutine is executing on this thread right now.
RoutineTask*& CurrentRoutineTask();

}  // namespace engine
