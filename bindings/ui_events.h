// The UI's click and value events as script objects: button.onClick, toggle.onValueChanged and
// scrollRect.onValueChanged give an event object with AddListener(fn), RemoveListener(fn),
// RemoveAllListeners() and Invoke(...). A script function added as a listener is called with the
// event's values; the event object reads its owner through a Ref, so after the owner is
// destroyed it does nothing.
#pragma once
#include <memory>

#include "engine/object.h"
#include "engine/ui.h"
#include "lua/binding.h"

namespace sizzle::bindings {

template <class Owner, class... Args>
struct EventRef {
    engine::Ref<Owner> owner;
    engine::UIEvent<Args...> Owner::*member = nullptr;
    engine::UIEvent<Args...>* get() const { return owner ? &(owner.get()->*member) : nullptr; }
};

using ButtonClickedEvent = EventRef<engine::Button>;
using ToggleEvent = EventRef<engine::Toggle, bool>;
using ScrollRectEvent = EventRef<engine::ScrollRect, engine::Vector2>;

template <class Owner, class... Args>
int PushEvent(lua_State* L, Owner* owner, engine::UIEvent<Args...> Owner::*member) {
    auto ref = std::make_shared<EventRef<Owner, Args...>>();
    ref->owner = owner;
    ref->member = member;
    return lua::push(L, ref);
}

}  // namespace sizzle::bindings
