// ButtonClickedEvent, ToggleEvent and ScrollRectEvent (see ui_events.h).
#include <algorithm>
#include <vector>

#include "bindings/ui_events.h"
#include "engine/world.h"

namespace sizzle::bindings {
namespace {

// Script listeners of a World, so RemoveListener(fn) can find the listener added for `fn`.
struct ScriptListener {
    // Token of the object that owns the event. Once it has expired, Purge drops the record.
    std::weak_ptr<engine::Object*> owner;
    // Only compared as an address and never dereferenced, so a record may outlive its event.
    const void* event = nullptr;
    int id = 0;
    lua::LuaFunction fn;
};
struct ScriptListeners {
    std::vector<ScriptListener> list;
    void Purge() {
        std::erase_if(list, [](const ScriptListener& l) { return l.owner.expired() || !l.fn.Valid(); });
    }
};
ScriptListeners& Listeners() {
    return engine::World::Current()->Slot<ScriptListeners>();
}

template <class E>
struct EventBinding {
    static E* Self(lua_State* L) { return lua::check<E*>(L, 1); }

    static int AddListener(lua_State* L) {
        E* e = Self(L);
        auto fn = lua::check<lua::LuaFunction>(L, 2);
        auto* ev = e->get();
        if (!ev) return 0;
        auto& reg = Listeners();
        // Clearing dead records on each add keeps the list from growing as UI objects come and go.
        reg.Purge();
        // The generic lambda takes whatever the event sends, so one AddListener serves a click
        // without arguments, a toggle's bool and a scroll's Vector2. The id is recorded because
        // the event removes by id, while a script only has the function.
        int id = ev->AddListener([fn](auto... args) { fn.Call(args...); });
        reg.list.push_back({e->owner.get()->token(), ev, id, fn});
        return 0;
    }
    static int RemoveListener(lua_State* L) {
        E* e = Self(L);
        auto fn = lua::check<lua::LuaFunction>(L, 2);
        auto* ev = e->get();
        if (!ev) return 0;
        auto& list = Listeners().list;
        // The event's address could be reused after its owner is gone, so the owner token has to
        // match too. Only the first match goes: a function added twice needs two removals. The
        // loop must stop after erase, which invalidates the iterator.
        for (auto it = list.begin(); it != list.end(); ++it)
            if (it->event == ev && it->owner.lock() == e->owner.get()->token() && it->fn.SameAs(fn)) {
                ev->RemoveListener(it->id);
                list.erase(it);
                break;
            }
        return 0;
    }
    static int RemoveAllListeners(lua_State* L) {
        E* e = Self(L);
        auto* ev = e->get();
        if (!ev) return 0;
        ev->RemoveAllListeners();
        // The records go with the listeners, so a later RemoveListener cannot find an id the event
        // has already dropped.
        std::erase_if(Listeners().list, [&](const ScriptListener& l) { return l.event == ev; });
        return 0;
    }
    static int ListenerCount(lua_State* L) {
        // Asks the event itself, not the script list, and answers 0 when the event is gone.
        auto* ev = Self(L)->get();
        return lua::push(L, ev ? ev->ListenerCount() : 0);
    }
    static void Register(lua_State* L, const char* name, lua_CFunction invoke) {
        const lua::Method methods[] = {
            {"AddListener", AddListener},
            {"RemoveListener", RemoveListener},
            {"RemoveAllListeners", RemoveAllListeners},
            {"Invoke", invoke},
        };
        const lua::Property props[] = {{"listenerCount", ListenerCount, nullptr}};
        lua::Class<E>(L, name).Methods(methods).Properties(props).Register();
    }
};

int InvokeClick(lua_State* L) {
    if (auto* ev = lua::check<ButtonClickedEvent*>(L, 1)->get()) ev->Invoke();
    return 0;
}
int InvokeToggle(lua_State* L) {
    auto* e = lua::check<ToggleEvent*>(L, 1);
    // Read before the event is looked up, so the argument is checked even when the event is gone.
    bool on = lua::check<bool>(L, 2);
    if (auto* ev = e->get()) ev->Invoke(on);
    return 0;
}
int InvokeScroll(lua_State* L) {
    auto* e = lua::check<ScrollRectEvent*>(L, 1);
    auto v = lua::check<engine::Vector2>(L, 2);
    if (auto* ev = e->get()) ev->Invoke(v);
    return 0;
}

}  // namespace

void wrap_UIEvent(lua_State* L) {
    EventBinding<ButtonClickedEvent>::Register(L, "ButtonClickedEvent", InvokeClick);
    EventBinding<ToggleEvent>::Register(L, "ToggleEvent", InvokeToggle);
    EventBinding<ScrollRectEvent>::Register(L, "ScrollRectEvent", InvokeScroll);
}

}  // namespace sizzle::bindings
