/*
 * Keeps callbacks by key in the current World and calls those that fit a message. Sending works on
 * a copy of the key's list, and posting defers that same send to the World's queue. Without a
 * current World nothing is stored or delivered.
 */
#include "events/messenger.h"

#include <algorithm>

#include "engine/log.h"
#include "engine/world.h"

namespace sizzle {

namespace {

struct MessengerState {
    std::map<std::string, Messenger::Callbacks> events;
};

MessengerState* State() {
    engine::World* w = engine::World::Current();
    return w ? &w->Slot<MessengerState>() : nullptr;
}

}  // namespace

void Messenger::RegisterCallback(const std::string& key, std::shared_ptr<MessengerCallback> cb) {
    MessengerState* s = State();
    if (!s) return;
    auto& list = s->events[key];
    // A repeated registration is dropped and the first keeps its place, so one target and method
    // pair gets one call per send.
    for (auto& existing : list)
        if (existing->Same(*cb)) return;
    list.push_back(std::move(cb));
}

void Messenger::UnRegisterCallback(const std::string& key, const MessengerCallback& cb) {
    MessengerState* s = State();
    if (!s) return;
    auto it = s->events.find(key);
    if (it == s->events.end()) return;
    auto& list = it->second;
    list.erase(std::remove_if(list.begin(), list.end(), [&](auto& c) { return c->Same(cb); }), list.end());
    if (list.empty()) s->events.erase(it);
}

void Messenger::UnRegister(const std::string& key) {
    if (MessengerState* s = State()) s->events.erase(key);
}

void Messenger::UnRegisterAll() {
    if (MessengerState* s = State()) s->events.clear();
}

void Messenger::SendArgs(const std::string& key, std::vector<std::any> args) {
    Debuger::Log("Messenger Send " + key);
    MessengerState* s = State();
    if (!s) return;
    auto it = s->events.find(key);
    if (it == s->events.end()) return;
    // Callbacks may register or unregister while they run: call a snapshot.
    const Callbacks callbacks = it->second;
    for (const auto& cb : callbacks) {
        // Tested right before each call, because an earlier callback may have destroyed this one's
        // object.
        if (!cb->Bound() || !cb->Accepts(args)) continue;
        cb->Invoke(args);
    }
}

void Messenger::PostArgs(const std::string& key, std::vector<std::any> args) {
    engine::World* w = engine::World::Current();
    if (!w) return;
    // The closure owns copies of the key and arguments. Callbacks are looked up when it runs, so
    // one registered after the post is still called.
    w->Post([key, args = std::move(args)]() mutable { SendArgs(key, std::move(args)); });
}

const std::map<std::string, Messenger::Callbacks>& Messenger::events() {
    // Static, so the returned reference stays valid when there is no World.
    static const std::map<std::string, Callbacks> kNone;
    MessengerState* s = State();
    return s ? s->events : kNone;
}

}  // namespace sizzle
