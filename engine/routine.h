// Routines: C++20 coroutines scheduled on the frame loop.
//
//   engine::Routine Walk() {
//       co_await engine::Seconds(1.5f);      // scaled game time
//       co_await engine::NextFrame();
//       co_await engine::Until([&] { return done; });
//       co_await Child();                    // nested routine, resumes when it ends
//   }
//   component->StartCoroutine(Walk());
//
// A started routine runs at once up to its first wait; afterwards it resumes in the routine stage
// of a frame. Waits on scaled time freeze while the time scale is 0.
#pragma once
#include <coroutine>
#include <functional>
#include <limits>
#include <memory>

namespace engine {

class World;
struct RoutineTask;

enum class WaitPhase { Scaled, Unscaled, EndOfFrame };

struct Routine {
    struct promise_type {
        std::coroutine_handle<> parent;
        RoutineTask* task = nullptr;
        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept;
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : h_(h) {}
    Routine(Routine&& o) noexcept : h_(o.h_) { o.h_ = nullptr; }
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            Reset();
            h_ = o.h_;
            o.h_ = nullptr;
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    ~Routine() { Reset(); }

    // Awaiting a routine from another runs it as part of the same task.
    bool await_ready() const noexcept { return !h_ || h_.done(); }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> parent);
    void await_resume() const noexcept {}

    Handle release() {
        auto h = h_;
        h_ = nullptr;
        return h;
    }
    bool valid() const { return h_ != nullptr; }

private:
    void Reset() {
        if (h_) {
            h_.destroy();
            h_ = nullptr;
        }
    }
    Handle h_;
};

// Handle to a started routine; does not own it.
class RoutineHandle {
public:
    RoutineHandle() = default;
    explicit RoutineHandle(std::weak_ptr<RoutineTask> t) : task_(std::move(t)) {}
    bool running() const;
    void Stop();

private:
    std::weak_ptr<RoutineTask> task_;
};

// Base of the waits: records on the running task what resumes it.
struct WaitAwaiter {
    std::function<bool()> ready;
    WaitPhase phase = WaitPhase::Scaled;
    // When the wait can end, for the World's next due time: -infinity (any frame may end it),
    // or a time on the scaled clock (dueScaled) or the device clock.
    double due = -std::numeric_limits<double>::infinity();
    bool dueScaled = false;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h);
    void await_resume() const noexcept {}
};

WaitAwaiter NextFrame();
WaitAwaiter Seconds(float s);      // scaled time
WaitAwaiter RealSeconds(float s);  // unscaled time
WaitAwaiter Until(std::function<bool()> pred);
WaitAwaiter EndOfFrame();

}  // namespace engine
