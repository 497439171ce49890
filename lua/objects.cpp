// Handles of engine and plain objects, and the class tables behind them.
#include <cstdio>
#include <cstdlib>
#include <new>

#include "engine/log.h"
#include "lua/binding.h"
#include "lua/classes.h"
#include "lua/handle.h"

namespace sizzle::lua {

const char kHandleMarker = 0;

namespace {

const char* ClassName(const Handle* h) {
    return h && h->cls ? h->cls->shortName.c_str() : "object";
}

// ------------------------------------------------------------------ shared metamethods

int HandleEq(lua_State* L) {
    Handle* a = ToHandle(L, 1);
    Handle* b = ToHandle(L, 2);
    bool same =
        a && b && (a->token || b->token ? a->object() == b->object() : a->owned.get() == b->owned.get());
    lua_pushboolean(L, same ? 1 : 0);
    return 1;
}

int HandleToString(lua_State* L) {
    Handle* h = ToHandle(L, 1);
    if (!h) return luaL_error(L, "not an object handle");
    if (!h->alive()) {
        lua_pushfstring(L, "destroyed %s", ClassName(h));
    } else if (h->token) {
        engine::Object* o = h->object();
        const engine::GameObject* go = dynamic_cast<engine::GameObject*>(o);
        if (!go)
            if (auto* c = dynamic_cast<engine::Component*>(o)) go = c->gameObject();
        lua_pushfstring(L, "%s (%s)", go ? go->name().c_str() : "", ClassName(h));
    } else {
        lua_pushfstring(L, "%s: %p", ClassName(h), h->owned.get());
    }
    return 1;
}

int HandleGc(lua_State* L) {
    if (Handle* h = ToHandle(L, 1)) {
        // Its memory may hold another userdata once freed: no thread may take it for a handle by
        // its address after this.
        if (h->remembered) {
            auto& slot = detail::tChecked.slots[detail::CheckedHandles::SlotOf(h)];
            if (slot == h) slot = nullptr;
            detail::gForgotten.fetch_add(1, std::memory_order_release);
        }
        h->~Handle();
        new (h) Handle();  // an empty, harmless handle should the userdata be seen again
    }
    return 0;
}

// ------------------------------------------------------------------ instance side
// Upvalues: 1 methods, 2 getters, 3 setters, 4 class info.

const ClassInfo* UpClass(lua_State* L) {
    return static_cast<const ClassInfo*>(lua_touserdata(L, lua_upvalueindex(4)));
}

// (handle) -> true when it holds a live object.
int HandleAlive(lua_State* L) {
    Handle* h = ToHandle(L, 1);
    lua_pushboolean(L, h && h->alive() ? 1 : 0);
    return 1;
}

// The __index makers. Instance side: a method by raw lookup; a property through its getter,
// nil for a destroyed object; nil for anything else. Static side: a static property through its
// getter, then the methods (Class.Method(obj, ...)), then the base class's statics. The member
// tables have no metatable, so a plain index is a raw lookup that the interpreter does itself
// (rawget would be a call).
constexpr const char kIndexMakers[] = R"lua(
local type = type
local function instance(methods, getters, alive)
    return function(self, key)
        local m = methods[key]
        if m ~= nil then return m end
        local g = getters[key]
        if type(g) ~= "function" then return g end
        if not alive(self) then return nil end
        return g(self)
    end
end
local function static(getters, methods, base)
    return function(_, key)
        local g = getters[key]
        if type(g) == "function" then return g() end
        local m = methods[key]
        if m ~= nil or base == nil then return m end
        return base[key]
    end
end
return instance, static
)lua";

// Makes the two makers of this state once; false when they cannot be made.
bool EnsureIndexMakers(lua_State* L, Runtime& rt) {
    if (rt.instanceIndexMaker != -2) return true;
    if (luaL_loadbuffer(L, kIndexMakers, sizeof kIndexMakers - 1, "=class index") != 0 ||
        lua_pcall(L, 0, 2, 0) != 0) {
        engine::LogError("Lua binding: cannot make the class index functions: " + ErrorText(L, -1));
        lua_pop(L, 1);
        return false;
    }
    rt.staticIndexMaker = luaL_ref(L, LUA_REGISTRYINDEX);
    rt.instanceIndexMaker = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pushcfunction(L, HandleAlive);
    rt.handleAlive = luaL_ref(L, LUA_REGISTRYINDEX);
    return true;
}

int InstanceNewIndex(lua_State* L) {
    const char* key = lua_tostring(L, 2);
    if (!key) key = "?";
    lua_pushvalue(L, 2);
    lua_rawget(L, lua_upvalueindex(3));
    if (lua_isfunction(L, -1)) {
        Handle* h = ToHandle(L, 1);
        if (!h || !h->alive())
            return luaL_error(L, "cannot set '%s' of a destroyed %s", key, UpClass(L)->shortName.c_str());
        lua_pushvalue(L, 1);
        lua_pushvalue(L, 3);
        lua_call(L, 2, 0);
        return 0;
    }
    lua_pop(L, 1);
    lua_pushvalue(L, 2);
    lua_rawget(L, lua_upvalueindex(2));
    if (!lua_isnil(L, -1))
        return luaL_error(L, "property '%s' of %s is read-only", key, UpClass(L)->name.c_str());
    return luaL_error(L, "%s has no property '%s'", UpClass(L)->name.c_str(), key);
}

// ------------------------------------------------------------------ static side
// Upvalues: 1 static getters, 2 static setters, 3 class name.

int StaticNewIndex(lua_State* L) {
    lua_pushvalue(L, 2);
    lua_rawget(L, lua_upvalueindex(2));
    if (lua_isfunction(L, -1)) {
        lua_pushvalue(L, 3);
        lua_call(L, 1, 0);
        return 0;
    }
    lua_pop(L, 1);
    lua_pushvalue(L, 2);
    lua_rawget(L, lua_upvalueindex(1));
    if (!lua_isnil(L, -1)) {
        const char* key = lua_tostring(L, 2);
        return luaL_error(L, "property '%s' of %s is read-only", key ? key : "?",
                          lua_tostring(L, lua_upvalueindex(3)));
    }
    lua_pop(L, 1);
    lua_rawset(L, 1);  // scripts may add their own fields to a class table
    return 0;
}

// A new table holding a copy of the base's table under `field` (inherited members are copied at
// registration, so a lookup is one raw get).
void NewInheritedTable(lua_State* L, int baseMt, const char* field) {
    lua_newtable(L);
    if (baseMt == 0) return;
    lua_getfield(L, baseMt, field);
    lua_pushnil(L);
    while (lua_next(L, -2) != 0) {
        lua_pushvalue(L, -2);
        lua_insert(L, -2);
        lua_rawset(L, -5);
    }
    lua_pop(L, 1);
}

// Finds or creates the table at a dotted path under the globals and leaves it on the stack;
// false (nothing pushed) when a segment holds something else than a table.
bool PushPath(lua_State* L, const std::string& dotted) {
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    size_t start = 0;
    while (true) {
        size_t dot = dotted.find('.', start);
        std::string part = dotted.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        bool last = dot == std::string::npos;
        // Raw, so that walking through an unbuilt class table does not build it.
        lua_pushlstring(L, part.data(), part.size());
        lua_rawget(L, -2);
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            lua_newtable(L);
            lua_pushlstring(L, part.data(), part.size());
            lua_pushvalue(L, -2);
            lua_rawset(L, -4);
        } else if (!lua_istable(L, -1)) {
            lua_pop(L, 2);
            return false;
        }
        lua_remove(L, -2);
        if (last) return true;
        start = dot + 1;
    }
}

// The metamethods of an unbuilt class table: build the class, then do the read or write again
// (the table now has its own metatable).
const ClassInfo* UnbuiltClass(lua_State* L) {
    Runtime* rt = GetRuntime(L);
    if (!rt) return nullptr;
    lua_rawgeti(L, LUA_REGISTRYINDEX, rt->unbuiltByTable);
    lua_pushvalue(L, 1);
    lua_rawget(L, -2);
    auto* info = static_cast<const ClassInfo*>(lua_touserdata(L, -1));
    lua_pop(L, 2);
    return info;
}

int UnbuiltIndex(lua_State* L) {
    EnsureBuilt(L, UnbuiltClass(L));
    lua_settop(L, 2);
    lua_gettable(L, 1);
    return 1;
}

int UnbuiltNewIndex(lua_State* L) {
    EnsureBuilt(L, UnbuiltClass(L));
    lua_settop(L, 3);
    lua_settable(L, 1);
    return 0;
}

bool EnsureUnbuiltTables(lua_State* L, Runtime& rt) {
    if (rt.unbuiltMetatable != -2) return true;
    lua_newtable(L);
    rt.unbuiltByTable = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_newtable(L);
    lua_pushcfunction(L, UnbuiltIndex);
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, UnbuiltNewIndex);
    lua_setfield(L, -2, "__newindex");
    rt.unbuiltMetatable = luaL_ref(L, LUA_REGISTRYINDEX);
    return true;
}

}  // namespace

// ------------------------------------------------------------------ handles

void SetUpHandles(lua_State* L, Runtime& rt) {
    lua_newtable(L);
    lua_newtable(L);
    lua_pushliteral(L, "v");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    rt.handleCache = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pushcfunction(L, HandleEq);
    rt.handleEq = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pushcfunction(L, HandleToString);
    rt.handleToString = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pushcfunction(L, HandleGc);
    rt.handleGc = luaL_ref(L, LUA_REGISTRYINDEX);
}

namespace detail {

constinit thread_local CheckedHandles tChecked;
std::atomic<uint64_t> gForgotten{0};

Handle* CheckHandle(lua_State* L, int idx, void* p) {
    // lua_touserdata answers null for everything but userdata (numbers are not converted), and
    // lua_objlen answers 0 for a light userdata, so a size equal to a handle's is a full userdata
    // of that size.
    if (!p || lua_objlen(L, idx) != sizeof(Handle)) return nullptr;
    auto* h = static_cast<Handle*>(p);
    if (h->magic != Handle::kMagic) return nullptr;
    CheckedHandles& c = tChecked;
    if (const uint64_t now = gForgotten.load(std::memory_order_acquire); c.forgotten != now) {
        c = CheckedHandles{};  // one of them may be gone: start again
        c.forgotten = now;
    }
    h->remembered = true;
    c.slots[CheckedHandles::SlotOf(h)] = h;
    return h;
}

}  // namespace detail

namespace {
// Looks `key` up in the handle cache; pushes the cached handle and returns it when it still
// stands for `match`, otherwise pushes nothing.
template <class Match>
Handle* FromCache(lua_State* L, Runtime& rt, void* key, Match match) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, rt.handleCache);
    lua_pushlightuserdata(L, key);
    lua_rawget(L, -2);
    Handle* h = ToHandle(L, -1);
    if (h && match(*h)) {
        lua_remove(L, -2);
        return h;
    }
    lua_pop(L, 2);
    return nullptr;
}

void NewHandle(lua_State* L, Runtime& rt, void* key, Handle value) {
    const ClassInfo* cls = value.cls;
    EnsureBuilt(L, cls);  // the handle takes the class's metatable
    void* mem = lua_newuserdata(L, sizeof(Handle));
    new (mem) Handle(std::move(value));
    lua_rawgeti(L, LUA_REGISTRYINDEX, cls->metatable);
    lua_setmetatable(L, -2);
    lua_rawgeti(L, LUA_REGISTRYINDEX, rt.handleCache);
    lua_pushlightuserdata(L, key);
    lua_pushvalue(L, -3);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}
}  // namespace

int PushObject(lua_State* L, engine::Object* o) {
    Runtime* rt = o ? GetRuntime(L) : nullptr;
    const ClassInfo* cls = rt ? rt->ClassOf(o) : nullptr;
    if (!cls) {
        lua_pushnil(L);
        return 1;
    }
    // The cached handle must hold this object's own token: an address can be reused by a new
    // object after the old one is gone.
    if (FromCache(L, *rt, o, [&](const Handle& h) { return h.token == o->token() && h.cls == cls; }))
        return 1;
    NewHandle(L, *rt, o, Handle{cls, o->token(), {}});
    return 1;
}

int PushShared(lua_State* L, std::shared_ptr<void> p, std::type_index type) {
    Runtime* rt = p ? GetRuntime(L) : nullptr;
    const ClassInfo* cls = rt ? rt->FindClass(type) : nullptr;
    if (!cls || cls->engineObject) {
        lua_pushnil(L);
        return 1;
    }
    void* key = p.get();
    if (FromCache(L, *rt, key, [&](const Handle& h) { return h.owned.get() == key && h.cls == cls; }))
        return 1;
    NewHandle(L, *rt, key, Handle{cls, {}, std::move(p)});
    return 1;
}

void* CastPlain(const Handle& h, std::type_index type) {
    void* p = h.owned.get();
    if (!p) return nullptr;
    for (const ClassInfo* c = h.cls; c; c = c->base) {
        if (c->type == type) return p;
        if (!c->toBase) return nullptr;  // a base without a known C++ cast
        p = c->toBase(p);
    }
    return nullptr;
}

void ObjectArgError(lua_State* L, int idx, const std::type_info& expected) {
    std::string want;
    Runtime* rt = GetRuntime(L);
    if (const ClassInfo* c = rt ? rt->FindClass(std::type_index(expected)) : nullptr)
        want = c->name;
    else
        want = engine::ShortTypeName(expected);
    std::string got;
    if (Handle* h = ToHandle(L, idx))
        got = (h->alive() ? "" : "destroyed ") + (h->cls ? h->cls->name : std::string("object"));
    else
        got = luaL_typename(L, idx);
    luaL_argerror(L, idx, lua_pushfstring(L, "%s expected, got %s", want.c_str(), got.c_str()));
    std::abort();  // not reached: luaL_argerror raises
}

// ------------------------------------------------------------------ class registration

ClassBuilder& ClassBuilder::Constant(std::string name, double value) {
    constants_.push_back({std::move(name), true, value, {}});
    return *this;
}
ClassBuilder& ClassBuilder::Constant(std::string name, std::string value) {
    constants_.push_back({std::move(name), false, 0, std::move(value)});
    return *this;
}

bool ClassBuilder::Register() {
    lua_State* L = L_;
    Runtime* rt = GetRuntime(L);
    if (!rt) return false;
    if (rt->FindClass(std::string_view(name_))) {
        engine::LogError("Lua binding: class " + name_ + " registered twice");
        return false;
    }
    const ClassInfo* base = nullptr;
    if (!baseName_.empty()) {
        base = rt->FindClass(std::string_view(baseName_));
        if (!base) {
            engine::LogError("Lua binding: base " + baseName_ + " of " + name_ + " is not registered");
            return false;
        }
    }
    int top = lua_gettop(L);
    if (!EnsureIndexMakers(L, *rt) || !EnsureUnbuiltTables(L, *rt)) return false;
    // The class table at its dotted name (a namespace table made earlier for a nested class is
    // kept and becomes the class table).
    if (!PushPath(L, name_)) {
        engine::LogError("Lua binding: the name " + name_ + " is taken by a value that is not a table");
        lua_settop(L, top);
        return false;
    }
    ClassInfo& info = rt->AddClass(name_, typed_.type);
    info.base = base;
    info.depth = base ? base->depth + 1 : 0;
    info.engineObject = typed_.engineObject;
    info.isInstance = typed_.isInstance;
    info.toBase = typed_.toBase;
    lua_pushvalue(L, -1);
    info.classTable = luaL_ref(L, LUA_REGISTRYINDEX);
    // Until it is built the table answers every read and write by building the class first.
    lua_rawgeti(L, LUA_REGISTRYINDEX, rt->unbuiltMetatable);
    lua_setmetatable(L, -2);
    lua_rawgeti(L, LUA_REGISTRYINDEX, rt->unbuiltByTable);
    lua_pushvalue(L, -2);
    lua_pushlightuserdata(L, &info);
    lua_rawset(L, -3);
    lua_settop(L, top);
    rt->unbuilt.emplace(&info, std::make_unique<ClassBuilder>(*this));
    return true;
}

void ClassBuilder::Build(lua_State* L, ClassInfo& info) {
    Runtime* rt = GetRuntime(L);
    const ClassInfo* base = info.base;
    if (base) EnsureBuilt(L, base);
    lua_checkstack(L, 32);
    int top = lua_gettop(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, rt->unbuiltByTable);
    lua_rawgeti(L, LUA_REGISTRYINDEX, info.classTable);
    lua_pushnil(L);
    lua_rawset(L, -3);
    lua_pop(L, 1);
    lua_rawgeti(L, LUA_REGISTRYINDEX, info.classTable);
    int cls = lua_gettop(L);
    lua_pushnil(L);
    lua_setmetatable(L, cls);  // from here on its fields are set raw

    int baseMt = 0;
    if (base) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, base->metatable);
        baseMt = lua_gettop(L);
    }

    // Instance side: methods, getters, setters (each inheriting the base's), the metatable.
    NewInheritedTable(L, baseMt, "__methods");
    int methods = lua_gettop(L);
    for (auto& m : methods_) {
        lua_pushcfunction(L, m.fn);
        lua_setfield(L, methods, m.name);
    }
    NewInheritedTable(L, baseMt, "__getters");
    int getters = lua_gettop(L);
    NewInheritedTable(L, baseMt, "__setters");
    int setters = lua_gettop(L);
    for (auto& p : properties_) {
        lua_pushcfunction(L, p.get);
        lua_setfield(L, getters, p.name);
        if (p.set) {
            lua_pushcfunction(L, p.set);
            lua_setfield(L, setters, p.name);
        }
    }
    lua_newtable(L);
    int mt = lua_gettop(L);
    lua_pushlightuserdata(L, const_cast<char*>(&kHandleMarker));
    lua_rawseti(L, mt, 1);
    lua_pushvalue(L, methods);
    lua_setfield(L, mt, "__methods");
    lua_pushvalue(L, getters);
    lua_setfield(L, mt, "__getters");
    lua_pushvalue(L, setters);
    lua_setfield(L, mt, "__setters");
    lua_pushstring(L, name_.c_str());
    lua_setfield(L, mt, "__name");
    lua_rawgeti(L, LUA_REGISTRYINDEX, rt->instanceIndexMaker);
    lua_pushvalue(L, methods);
    lua_pushvalue(L, getters);
    lua_rawgeti(L, LUA_REGISTRYINDEX, rt->handleAlive);
    lua_call(L, 3, 1);
    lua_setfield(L, mt, "__index");
    lua_pushvalue(L, methods);
    lua_pushvalue(L, getters);
    lua_pushvalue(L, setters);
    lua_pushlightuserdata(L, &info);
    lua_pushcclosure(L, InstanceNewIndex, 4);
    lua_setfield(L, mt, "__newindex");
    lua_rawgeti(L, LUA_REGISTRYINDEX, rt->handleEq);
    lua_setfield(L, mt, "__eq");
    lua_rawgeti(L, LUA_REGISTRYINDEX, rt->handleToString);
    lua_setfield(L, mt, "__tostring");
    lua_rawgeti(L, LUA_REGISTRYINDEX, rt->handleGc);
    lua_setfield(L, mt, "__gc");
    lua_pushvalue(L, mt);
    info.metatable = luaL_ref(L, LUA_REGISTRYINDEX);

    // Static side: functions, constants, static properties, inherited statics.
    lua_pushstring(L, name_.c_str());
    lua_setfield(L, cls, "__name");
    for (auto& f : functions_) {
        lua_pushcfunction(L, f.fn);
        lua_setfield(L, cls, f.name);
    }
    for (auto& c : constants_) {
        if (c.isNumber)
            lua_pushnumber(L, c.number);
        else
            lua_pushlstring(L, c.text.data(), c.text.size());
        lua_setfield(L, cls, c.name.c_str());
    }
    lua_newtable(L);
    int sget = lua_gettop(L);
    lua_newtable(L);
    int sset = lua_gettop(L);
    for (auto& p : staticProperties_) {
        lua_pushcfunction(L, p.get);
        lua_setfield(L, sget, p.name);
        if (p.set) {
            lua_pushcfunction(L, p.set);
            lua_setfield(L, sset, p.name);
        }
    }
    lua_newtable(L);
    int cmt = lua_gettop(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, rt->staticIndexMaker);
    lua_pushvalue(L, sget);
    lua_pushvalue(L, methods);
    if (base)
        lua_rawgeti(L, LUA_REGISTRYINDEX, base->classTable);
    else
        lua_pushnil(L);
    lua_call(L, 3, 1);
    lua_setfield(L, cmt, "__index");
    lua_pushvalue(L, sget);
    lua_pushvalue(L, sset);
    lua_pushstring(L, name_.c_str());
    lua_pushcclosure(L, StaticNewIndex, 3);
    lua_setfield(L, cmt, "__newindex");
    lua_setmetatable(L, cls);
    lua_settop(L, top);
}

void EnsureBuilt(lua_State* L, const ClassInfo* info) {
    Runtime* rt = GetRuntime(L);
    if (!rt || !info) return;
    auto it = rt->unbuilt.find(info);
    if (it == rt->unbuilt.end()) return;
    std::unique_ptr<ClassBuilder> builder = std::move(it->second);
    rt->unbuilt.erase(it);
    builder->Build(L, const_cast<ClassInfo&>(*info));
}

void PushClassTable(lua_State* L, std::string_view name) {
    Runtime* rt = GetRuntime(L);
    const ClassInfo* c = rt ? rt->FindClass(name) : nullptr;
    EnsureBuilt(L, c);
    if (c)
        lua_rawgeti(L, LUA_REGISTRYINDEX, c->classTable);
    else
        lua_pushnil(L);
}

std::vector<ScriptArg> ScriptArgs(lua_State* L, int from) {
    std::vector<ScriptArg> args;
    for (int i = from, n = lua_gettop(L); i <= n; ++i) {
        switch (lua_type(L, i)) {
            case LUA_TBOOLEAN:
                args.emplace_back(lua_toboolean(L, i) != 0);
                break;
            case LUA_TNUMBER:
                args.emplace_back(lua_tonumber(L, i));
                break;
            case LUA_TSTRING:
                args.emplace_back(std::string(check<std::string_view>(L, i)));
                break;
            default:
                if (auto* go = opt<engine::GameObject*>(L, i, nullptr))
                    args.emplace_back(engine::Ref<engine::GameObject>(go));
                else
                    args.emplace_back(std::monostate{});
        }
    }
    return args;
}

}  // namespace sizzle::lua
