// Object handles: the userdata a script holds for an engine object (GameObject, component) or a
// plain C++ object shared with the script.
//  - An engine object handle keeps the object's liveness token, not the object: once the object
//    is destroyed the handle reads as absent (checks fail, properties read nil).
//  - A plain object handle owns a share of the object (std::shared_ptr).
// One object has one handle per state (kept in a weak table), so `==` and table keys work.
#pragma once
#include <atomic>
#include <cstdint>
#include <lua.hpp>
#include <memory>
#include <typeindex>
#include <typeinfo>

#include "lua/runtime.h"

namespace sizzle::lua {

struct Handle {
    // Marks the userdata as one of ours (with its exact size), so telling a handle from another
    // module's userdata needs no metatable lookup on every bound call.
    static constexpr uint64_t kMagic = 0x53697a7a6c655748ull;
    const ClassInfo* cls = nullptr;
    std::shared_ptr<engine::Object*> token;  // engine objects
    std::shared_ptr<void> owned;             // plain objects, pointing at a cls->type
    bool remembered = false;                 // has been the thread's last checked handle (see ToHandle)
    uint64_t magic = kMagic;
    engine::Object* object() const { return token ? *token : nullptr; }
    bool alive() const { return token ? *token != nullptr : owned != nullptr; }
};

namespace detail {
// The handles that full checks on this thread found last (a few, placed by their address), and the
// count of remembered handles finalized when they were placed. While the count is unchanged none
// of them has been freed, so a value at one of their addresses is that handle: a bound call on an
// object that a recent call checked needs one API call instead of the full check's two.
struct CheckedHandles {
    static constexpr int kSlots = 8;
    Handle* slots[kSlots] = {};
    uint64_t forgotten = 0;
    static int SlotOf(const void* p) {
        return static_cast<int>((reinterpret_cast<uintptr_t>(p) * 0x9E3779B97F4A7C15ull) >> 61);
    }
};
extern constinit thread_local CheckedHandles tChecked;
extern std::atomic<uint64_t> gForgotten;
// The full check of the value at `idx`, whose lua_touserdata is `p`.
Handle* CheckHandle(lua_State* L, int idx, void* p);
}  // namespace detail

// The handle at `idx`, or nullptr when the value is not one of ours.
inline Handle* ToHandle(lua_State* L, int idx) {
    void* p = lua_touserdata(L, idx);
    const detail::CheckedHandles& c = detail::tChecked;
    if (p && c.slots[detail::CheckedHandles::SlotOf(p)] == p &&
        c.forgotten == detail::gForgotten.load(std::memory_order_acquire))
        return static_cast<Handle*>(p);
    return detail::CheckHandle(L, idx, p);
}

// Pushes the handle of an engine object (nil for nullptr or a type no class covers).
int PushObject(lua_State* L, engine::Object* o);
// Pushes a handle owning `p`, seen by scripts as the class registered for `type`
// (nil when `p` is empty or `type` is not registered).
int PushShared(lua_State* L, std::shared_ptr<void> p, std::type_index type);

// The plain object of a handle seen as its class or one of its bases (`type`), found by walking
// the class chain; nullptr when the handle holds no plain object of that type.
void* CastPlain(const Handle& h, std::type_index type);

// Raises the argument error for a value that is not a live `expected` ("GameObject expected,
// got destroyed GameObject").
[[noreturn]] void ObjectArgError(lua_State* L, int idx, const std::type_info& expected);

// Called by Attach: creates the handle cache and the shared metamethods.
void SetUpHandles(lua_State* L, Runtime& rt);

// Marker stored at index 1 of every class metatable.
extern const char kHandleMarker;

}  // namespace sizzle::lua
