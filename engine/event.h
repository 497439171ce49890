// engine::Event<Args...>: an ordered list of callbacks (a multicast delegate).
//
// Subscribers run in the order they were added. `+=` gives a handle that `-=` takes back.
// Raising the event calls the subscribers present when it was raised: one added during the call
// waits for the next raise, one removed during the call is skipped if it has not run yet (so a
// subscriber may unsubscribe another whose owner is going away without that one being called).
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace engine {

template <class... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;

    // Identifies one subscription; 0 is never handed out.
    using Handle = uint64_t;

    Event() = default;
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    Handle Add(Handler fn) {
        if (!fn) return 0;
        auto e = std::make_shared<Entry>();
        e->fn = std::move(fn);
        e->id = ++lastId_;
        entries_.push_back(e);
        return e->id;
    }
    Handle operator+=(Handler fn) { return Add(std::move(fn)); }

    // Removes the subscription; unknown or already removed handles are ignored.
    void Remove(Handle h) {
        for (size_t i = 0; i < entries_.size(); ++i) {
            if (entries_[i]->id == h) {
                entries_[i]->alive = false;
                entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
                return;
            }
        }
    }
    void operator-=(Handle h) { Remove(h); }

    void Clear() {
        for (auto& e : entries_) e->alive = false;
        entries_.clear();
    }

    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

    void Invoke(Args... args) {
        if (entries_.empty()) return;
        auto snapshot = entries_;
        for (auto& e : snapshot)
            if (e->alive) e->fn(args...);
    }
    void operator()(Args... args) { Invoke(std::forward<Args>(args)...); }

private:
    struct Entry {
        Handler fn;
        Handle id = 0;
        bool alive = true;
    };
    std::vector<std::shared_ptr<Entry>> entries_;
    Handle lastId_ = 0;
};

}  // namespace engine
