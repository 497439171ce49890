// engine::PerWorld<T>(): the one way to keep state per World (a manager's stored callbacks, a
// pending timer, a registered instance). It is the current World's one T (World::Get<T>),
// created on first use and destroyed with the World.
//
// Policy when no World is current (a thread the game did not start, code run before a World
// exists or after it ended): a programming error. It is logged on standard error with the type's
// name, every time, and the call gets a fresh T that the next such call on this thread replaces,
// so nothing stored outside a World survives to act later. A caller that can meaningfully run
// without a World asks World::Current() first instead.
#pragma once
#include <cstdio>
#include <memory>
#include <string>
#include <typeinfo>

#include "engine/world.h"

namespace engine {

namespace detail {
// Writes the logged error of a PerWorld<T>() call with no World current.
void ReportNoWorld(const char* typeName);
}  // namespace detail

template <class T>
T& PerWorld() {
    if (World* w = World::Current()) return w->Get<T>();
    detail::ReportNoWorld(typeid(T).name());
    thread_local std::unique_ptr<T> standIn;
    standIn = std::make_unique<T>();
    return *standIn;
}

}  // namespace engine
