// Sizzlewick.ThreadManager: AddEvent(event, func) queues a work item on the framework's worker
// thread. The event is a table {Key = "UpdateDownload" or "UpdateExtract", evParams = {...}} (see
// thread_manager.h); `func` (optional) is called on the main thread, on a frame after the item is
// done, with a table {evName, evParam, ok, error}. The files a script names stay inside the data
// folder (an extraction may also read the package content); an item naming another path is
// reported as failed without running.
#include <map>

#include "bindings/script_paths.h"
#include "engine/world.h"
#include "lua/binding.h"
#include "scripting/thread_manager.h"

namespace sizzle::bindings {
namespace {

// Script functions waiting for their work item, by number; only the main thread touches them.
struct PendingCalls {
    std::map<int, lua::LuaFunction> calls;
    int next = 0;
};

void PushNoti(lua_State* L, const NotiData& d) {
    lua_createtable(L, 0, 4);
    lua::push(L, d.evName);
    lua_setfield(L, -2, "evName");
    lua::push(L, d.evParam);
    lua_setfield(L, -2, "evParam");
    lua::push(L, d.ok);
    lua_setfield(L, -2, "ok");
    lua::push(L, d.error);
    lua_setfield(L, -2, "error");
}

void Answer(engine::World& w, int id, const NotiData& d) {
    auto& pending = w.Slot<PendingCalls>().calls;
    auto it = pending.find(id);
    if (it == pending.end()) return;
    lua::LuaFunction fn = std::move(it->second);
    pending.erase(it);
    if (lua_State* L = fn.PushFunction()) {
        PushNoti(L, d);
        lua::PCall(L, 1, 0);
    }
}

ThreadEvent CheckEvent(lua_State* L, int idx) {
    luaL_checktype(L, idx, LUA_TTABLE);
    ThreadEvent ev;
    lua_getfield(L, idx, "Key");
    ev.Key = lua::check<std::string>(L, -1);
    lua_pop(L, 1);
    lua_getfield(L, idx, "evParams");
    if (lua_istable(L, -1)) {
        const int n = static_cast<int>(lua_objlen(L, -1));
        for (int i = 1; i <= n; ++i) {
            lua_rawgeti(L, -1, i);
            ev.evParams.push_back(lua::check<std::string>(L, -1));
            lua_pop(L, 1);
        }
    } else if (!lua_isnil(L, -1)) {
        luaL_error(L, "ThreadManager.AddEvent: evParams must be a list of strings");
    }
    lua_pop(L, 1);
    return ev;
}

// Where each path of the item may lie; false when one is elsewhere (the item does not run).
bool KeepInside(ThreadEvent& ev) {
    auto inside = [](std::string& path, bool packageToo) {
        auto resolved = InsideData(path);
        if (!resolved && packageToo) resolved = InsideFolder(AppPaths::AppContentPath(), path);
        if (!resolved) return false;
        path = *resolved;
        return true;
    };
    if (ev.Key == NotiConst::UpdateDownload) return ev.evParams.size() < 2 || inside(ev.evParams[1], false);
    if (ev.Key == NotiConst::UpdateExtract)
        return ev.evParams.size() < 2 || (inside(ev.evParams[0], true) && inside(ev.evParams[1], false));
    return true;
}

int w_AddEvent(lua_State* L) {
    ThreadManager* self = lua::check<ThreadManager*>(L, 1);
    ThreadEvent ev = CheckEvent(L, 2);
    engine::World* w = engine::World::Current();
    if (!w) return luaL_error(L, "ThreadManager.AddEvent: no World");
    int id = -1;
    if (!lua_isnoneornil(L, 3)) {
        auto& pending = w->Slot<PendingCalls>();
        id = ++pending.next;
        pending.calls[id] = lua::check<lua::LuaFunction>(L, 3);
    }
    if (!KeepInside(ev)) {
        NotiData refused{ev.Key, ev.evParams.size() > 1 ? ev.evParams[1] : std::string(), false,
                         "a path outside the game's folders"};
        w->Post([w, id, refused] { Answer(*w, id, refused); });
        return 0;
    }
    // The worker calls back on its own thread: only the number and the result cross to the main
    // thread's queue.
    self->AddEvent(std::move(ev), [w, id](const NotiData& d) {
        if (d.evName == NotiConst::UpdateProgress) return;
        w->Post([w, id, d] { Answer(*w, id, d); });
    });
    return 0;
}

const lua::Method kMethods[] = {{"AddEvent", w_AddEvent}};

}  // namespace

void wrap_ThreadManager(lua_State* L) {
    lua::Class<ThreadManager>(L, "Sizzlewick.ThreadManager")
        .Base("Sizzlewick.Manager")
        .Methods(kMethods)
        .Register();
}

}  // namespace sizzle::bindings
