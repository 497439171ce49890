// Object handles and class registration: liveness, identity, properties and their rules,
// namespaces, plain classes with C++ bases, exceptions from bound functions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "engine/world.h"
#include "lua/handle.h"
#include "tests/lua/lua_test_support.h"
#include "tests/support/test_world.h"

namespace sizzle {
namespace {

using engine::GameObject;
using testing::RunLua;
using testing::TestWorld;

// Drives the Lua binding layer from both sides: C++ pushes objects and reads them back through
// lua::check, lua::opt, lua::is and lua::ToHandle, while scripts assert on the same values. The
// fixture gives a test its own World and Lua state. The first tests follow one GameObject's handle
// through destruction, collection and look-alike userdata. The later ones work on a small class
// tree, Counter and NamedCounter, which RegisterCounters has to bind before a script can name
// those classes.
struct LuaObjects : ::testing::Test {
    TestWorld w;
    // Members initialise in the order they are declared, so w has to stay above state, and state
    // above L.
    LuaState& state = w->Get<LuaState>();
    lua_State* L = state.L();
};

// A component type no binding knows about.
class Probe : public engine::Component {
public:
    // The script finds the component by this string through GetComponent("Probe"), while tostring
    // shows the registered class, Component.
    const char* TypeName() const override { return "Probe"; }
};

TEST_F(LuaObjects, DestroyedObjectReadsAsAbsentOnBothSides) {
    GameObject* go = GameObject::Create("doomed");
    testing::SetGlobal(L, "go", go);
    testing::SetGlobal(L, "again", go);
    EXPECT_EQ(RunLua(state, "assert(rawequal(go, again), 'one handle per object')"), "");
    // After this the C++ pointer must not be used again; the globals go and again still hold the
    // handle, which now refers to a dead object.
    engine::Destroy(go);
    w.Frame();
    std::string err;
    // An empty optional means the check raised. A check that quietly returned nullptr would give a
    // filled optional and fail here.
    EXPECT_FALSE(testing::CheckExpr<GameObject*>(L, "go", &err));
    EXPECT_NE(err.find("GameObject expected, got destroyed GameObject"), std::string::npos) << err;
    // absent returns true when lua::opt falls back to nullptr, so a destroyed object has to pass
    // as a missing optional argument although lua::check raises for it.
    lua_pushcfunction(
        L, [](lua_State* L) -> int { return lua::push(L, lua::opt<GameObject*>(L, 1, nullptr) == nullptr); });
    lua_setglobal(L, "absent");
    EXPECT_EQ(RunLua(state, "assert(absent(go) and IsNull(go) and go.name == nil)"), "");
    // A new object (possibly at the same address) gets a handle of its own.
    GameObject* fresh = GameObject::Create("fresh");
    testing::SetGlobal(L, "fresh", fresh);
    // IsNull(go) is asked again now that the new object exists: if the address was reused, the old
    // handle must not come back to life through it.
    EXPECT_EQ(RunLua(state, "assert(fresh ~= go and fresh.name == 'fresh' and IsNull(go))"), "");
    EXPECT_EQ(testing::CheckExpr<GameObject*>(L, "fresh"), fresh);
}

// Another module's userdata is never taken for an object handle: not one of our size, nor one of
// exactly a handle's size (zeroed, or filled with a byte pattern), nor a light userdata.
TEST_F(LuaObjects, ForeignUserdataIsNoHandle) {
    GameObject* go = GameObject::Create("real");
    testing::SetGlobal(L, "real", go);
    // A control first: a real handle is recognised, so the nullptr results below cannot come from
    // a ToHandle that refuses everything.
    lua_getglobal(L, "real");
    lua::Handle* ours = lua::ToHandle(L, -1);
    EXPECT_TRUE(ours && ours->object() == go);
    lua_pop(L, 1);
    for (size_t size : {sizeof(lua::Handle) - 8, sizeof(lua::Handle), sizeof(lua::Handle) + 8})
        for (int fill : {0x00, 0x48, 0xff}) {
            // lua_newuserdata leaves its bytes unset, so memset makes the contents known. Three
            // sizes with three fills give nine blocks to refuse.
            void* p = lua_newuserdata(L, size);
            std::memset(p, fill, size);
            EXPECT_EQ(lua::ToHandle(L, -1), nullptr) << size << " bytes of " << fill;
            lua_pop(L, 1);
        }
    // The address is that of a live GameObject, so the kind of value has to decide here and not
    // where it points.
    lua_pushlightuserdata(L, go);
    EXPECT_EQ(lua::ToHandle(L, -1), nullptr);
    lua_pop(L, 1);
}

// The state's allocator with one change: blocks of one size are kept when freed and, once asked
// to, the kept block at a chosen address is handed to the next request of that size, so a test
// can place a new userdata exactly where a collected one was.
class ReusingAllocator {
public:
    // Remembers the current allocator and its user data, then takes its place. The Lua state holds
    // this object's address until the destructor runs, so the object must stay where it is and go
    // before the state closes.
    explicit ReusingAllocator(lua_State* L) : L_(L) {
        inner_ = lua_getallocf(L, &innerUd_);
        lua_setallocf(L, &ReusingAllocator::Alloc, this);
    }
    // Puts the old allocator back first, then frees the kept blocks through it with their real
    // size. Lua counts them as freed already, so nobody else would release them. A block that was
    // handed out has left kept_ and is not freed twice.
    ~ReusingAllocator() {
        lua_setallocf(L_, inner_, innerUd_);
        for (void* p : kept_) inner_(innerUd_, p, size_, 0);
    }
    // Size of the latest new block passed on to the inner allocator. Resizes and handed-out blocks
    // do not change it, so read it right after the allocation of interest.
    size_t lastSize = 0;
    // Until this is called size_ is 0, which turns both special cases in Alloc off.
    void Keep(size_t size) { size_ = size; }
    // Good for one request: Alloc clears the address once it has served it.
    void HandOut(const void* p) { handOut_ = p; }
    bool Kept(const void* p) const { return std::find(kept_.begin(), kept_.end(), p) != kept_.end(); }

private:
    // Follows Lua's allocator contract: a null ptr asks for a new block, nsize 0 frees one, the
    // rest are resizes. With Keep(64), freeing a 64-byte block parks it in kept_ and returns
    // nullptr, as a free must, while a 32-byte block goes straight to the inner allocator.
    static void* Alloc(void* ud, void* ptr, size_t osize, size_t nsize) {
        auto* a = static_cast<ReusingAllocator*>(ud);
        if (ptr && nsize == 0 && a->size_ && osize == a->size_) {
            a->kept_.push_back(ptr);
            return nullptr;
        }
        // If the wanted address is not among the kept blocks, the request falls through to the
        // inner allocator and handOut_ stays set for a later one.
        if (!ptr && a->size_ && nsize == a->size_ && a->handOut_) {
            auto it = std::find(a->kept_.begin(), a->kept_.end(), a->handOut_);
            if (it != a->kept_.end()) {
                void* p = *it;
                // Ownership goes back to Lua here; left in kept_, the block would be freed again
                // by the destructor.
                a->kept_.erase(it);
                a->handOut_ = nullptr;
                return p;
            }
        }
        if (!ptr) a->lastSize = nsize;
        return a->inner_(a->innerUd_, ptr, osize, nsize);
    }
    lua_State* L_;
    lua_Alloc inner_;
    void* innerUd_ = nullptr;
    size_t size_ = 0;
    const void* handOut_ = nullptr;
    std::vector<void*> kept_;
};

// A bound call on an object checked recently skips the full check; once that handle is
// collected, a userdata given its memory is checked in full again (here: a zeroed one, no handle).
TEST_F(LuaObjects, ACollectedHandlesMemoryIsNoHandle) {
    ReusingAllocator alloc(L);
    // A throwaway userdata of a handle's size shows how large the whole block is, since Lua puts
    // its own header in front of the payload.
    lua_newuserdata(L, sizeof(lua::Handle));
    const size_t block = alloc.lastSize;  // what a handle's userdata takes from the allocator
    lua_pop(L, 1);
    // The throwaway userdata may be collected later and kept as well, which is why HandOut names
    // an address instead of taking the first kept block.
    alloc.Keep(block);
    GameObject* go = GameObject::Create("kept");
    lua::push(L, go);
    const void* old = lua_touserdata(L, -1);
    ASSERT_NE(lua::ToHandle(L, -1), nullptr);
    ASSERT_EQ(lua::ToHandle(L, -1), old) << "the same handle again";
    lua_pop(L, 1);
    // A userdata with a finalizer outlives the cycle that runs it, so its memory is released in
    // the following one. The handle had to leave the stack first, or it would still be reachable.
    lua_gc(L, LUA_GCCOLLECT, 0);  // finalized
    lua_gc(L, LUA_GCCOLLECT, 0);  // freed
    // old is the payload address, while the allocator knows the start of the block. If the block
    // were 64 bytes and a Handle 24, the header would take 40 and the block would start at old -
    // 40.
    ASSERT_TRUE(alloc.Kept(static_cast<const char*>(old) - (block - sizeof(lua::Handle))))
        << "the collected handle's block";
    alloc.HandOut(static_cast<const char*>(old) - (block - sizeof(lua::Handle)));
    void* p = lua_newuserdata(L, sizeof(lua::Handle));
    ASSERT_EQ(p, old) << "the new userdata lies where the handle was";
    // The reused block may still carry the old handle's bytes, so it is cleared to make sure
    // nothing in it looks like a handle.
    std::memset(p, 0, sizeof(lua::Handle));
    EXPECT_EQ(lua::ToHandle(L, -1), nullptr);
    lua_pop(L, 1);
    // The GameObject itself was not destroyed, just its Lua handle collected, so pushing it again
    // has to make a working one.
    lua::push(L, go);
    EXPECT_TRUE(lua::is<GameObject>(L, -1)) << "the object's new handle";
    lua_pop(L, 1);
}

TEST_F(LuaObjects, ComponentsShowAsTheirNearestRegisteredClass) {
    GameObject* go = GameObject::Create("probe", nullptr, true);
    auto* probe = go->AddComponent<Probe>();
    testing::SetGlobal(L, "p", probe);
    testing::SetGlobal(L, "t", static_cast<engine::Component*>(go->transform()));
    EXPECT_EQ(RunLua(state, R"lua(
        assert(tostring(p) == "probe (Component)", tostring(p))
        assert(p.enabled and p.gameObject.name == "probe")
        p.enabled = false
        assert(tostring(t) == "probe (RectTransform)", "pushed as a base pointer, seen as its own class")
        assert(t.sizeDelta ~= nil)
        assert(p.gameObject:GetComponent("Probe") == p, "found by its engine type name")
    )lua"),
              "");
    // The script's p.enabled = false has to reach the C++ component, not stay behind as a field on
    // the Lua side.
    EXPECT_FALSE(probe->enabled());
    // Although Probe has no registered class, checking for Probe* still gives back the exact
    // pointer that was pushed.
    EXPECT_EQ(testing::CheckExpr<Probe*>(L, "p"), probe);
    std::string err;
    EXPECT_FALSE(testing::CheckExpr<Probe*>(L, "t", &err)) << "a transform is no Probe";
    EXPECT_NE(err.find("Probe expected, got RectTransform"), std::string::npos) << err;
    EXPECT_FALSE(testing::CheckExpr<engine::Transform*>(L, "{}"));
}

// A plain class shared with scripts, with two C++ bases so the cast to the second moves the
// pointer.
struct Tagged {
    virtual ~Tagged() = default;
    std::string tag = "t";
};
struct Counter {
    virtual ~Counter() = default;
    int value = 0;
    int id = 7;
};
// Counter is the second base. If a NamedCounter's address were taken as a Counter* without
// adjustment, c_Add would write into the Tagged part instead of value.
struct NamedCounter : Tagged, Counter {
    std::string label = "n";
};

// Pushes a shared_ptr, so the script's object shares ownership; a later test reads that shared_ptr
// back and outlives the script's reference with it.
int c_New(lua_State* L) {
    return lua::push(L, std::make_shared<Counter>());
}
// Registered as a static of Counter although it makes the derived type, so scripts must see the
// object's own class and not that of the function's table.
int c_NewNamed(lua_State* L) {
    return lua::push(L, std::make_shared<NamedCounter>());
}
// The amount defaults to 1: c:Add() followed by c:Add(4) takes value from 0 to 5. The check
// accepts a NamedCounter too and yields its Counter part.
int c_Add(lua_State* L) {
    auto* c = lua::check<Counter*>(L, 1);
    c->value += lua::opt<int>(L, 2, 1);
    return 0;
}
int c_get_value(lua_State* L) {
    return lua::push(L, lua::check<Counter*>(L, 1)->value);
}
// A setter finds the object at index 1 and the new value at index 2, and returns no results.
int c_set_value(lua_State* L) {
    lua::check<Counter*>(L, 1)->value = lua::check<int>(L, 2);
    return 0;
}
int c_get_id(lua_State* L) {
    return lua::push(L, lua::check<Counter*>(L, 1)->id);
}
int c_get_label(lua_State* L) {
    return lua::push(L, lua::check<NamedCounter*>(L, 1)->label);
}
// A static property has no object to read, so the getter leaves its arguments alone.
int c_get_version(lua_State* L) {
    return lua::push(L, 3);
}
int c_Throw(lua_State*) {
    throw std::runtime_error("boom");
}

const lua::Method kCounterStatics[] = {{"New", c_New}, {"NewNamed", c_NewNamed}, {"Throw", c_Throw}};
const lua::Method kCounterMethods[] = {{"Add", c_Add}};
// A null setter makes a property read-only: assigning c.id raises an error that names the property
// and the class.
const lua::Property kCounterProps[] = {{"value", c_get_value, c_set_value}, {"id", c_get_id, nullptr}};
const lua::Property kCounterStaticProps[] = {{"version", c_get_version, nullptr}};
const lua::Property kNamedProps[] = {{"label", c_get_label, nullptr}};

// Counter goes first because NamedCounter names it as its base, and an unregistered base is
// refused. ASSERT_TRUE in a helper returns from the helper alone, so after a failure here the
// calling test still goes on.
void RegisterCounters(lua_State* L) {
    ASSERT_TRUE(lua::Class<Counter>(L, "KPanel.StaticUI.Counter")
                    .Functions(kCounterStatics)
                    .Methods(kCounterMethods)
                    .Properties(kCounterProps)
                    .StaticProperties(kCounterStaticProps)
                    .Constant("Max", 99)
                    .Register());
    ASSERT_TRUE(lua::Class<NamedCounter>(L, "KPanel.NamedCounter")
                    .Base<Counter>("KPanel.StaticUI.Counter")
                    .Properties(kNamedProps)
                    .Register());
}

// The whole script is one chunk, so the first assert that fails hides the ones after it.
TEST_F(LuaObjects, ClassesWithPropertiesStaticsAndNamespaces) {
    RegisterCounters(L);
    EXPECT_EQ(RunLua(state, R"lua(
        local Counter = KPanel.StaticUI.Counter
        assert(Counter.__name == "KPanel.StaticUI.Counter" and Counter.Max == 99 and Counter.version == 3)
        local c = Counter.New()
        c:Add(); c:Add(4)
        assert(c.value == 5 and c.id == 7)
        c.value = 10
        assert(c.value == 10)
        local ok, err = pcall(function() c.id = 1 end)
        assert(not ok and err:find("property 'id' of KPanel.StaticUI.Counter is read-only", 1, true), err)
        ok, err = pcall(function() Counter.version = 4 end)
        assert(not ok and err:find("property 'version' of KPanel.StaticUI.Counter is read-only", 1, true), err)
        Counter.helper = 1  -- scripts may add fields of their own to a class table
        assert(Counter.helper == 1)

        local n = Counter.NewNamed()
        assert(n.label == "n")
        n:Add(2)                   -- a base method on the derived object (pointer moved to the base)
        assert(n.value == 2 and KPanel.NamedCounter.Max == 99, "statics are inherited")
        assert(tostring(n):find("^NamedCounter: "))
        local ok2, err2 = pcall(function() return c.label end)
        assert(ok2 and err2 == nil, "unknown members read nil")
    )lua"),
              "");
    // C++ can keep a script-made object alive after the script lets go of it.
    ASSERT_EQ(RunLua(state, "held = KPanel.StaticUI.Counter.New(); held.value = 42"), "");
    auto held = testing::CheckExpr<std::shared_ptr<Counter>>(L, "held");
    // Two things are tested: the optional is filled, so the check did not raise, and the
    // shared_ptr inside it is not null.
    ASSERT_TRUE(held && *held);
    // Dropping the global and collecting takes away the script's share; the value 42 is then read
    // through the C++ share alone.
    ASSERT_EQ(RunLua(state, "held = nil; collectgarbage()"), "");
    EXPECT_EQ((*held)->value, 42);
}

// Class members are built on first use; before that a script or C++ must not be able to tell.
// Each case starts from freshly registered, unbuilt classes and does one thing first.
TEST_F(LuaObjects, ClassesBuiltOnFirstUseLookTheSameWhateverComesFirst) {
    struct Case {
        const char* name;
        // When set, the object is stored in the global n, which the script of that case relies on.
        bool pushDerivedFirst;  // a C++ object of the derived class reaches the script first
        const char* script;
    };
    const Case cases[] = {
        {"a derived object before either class was named", true, R"lua(
            n:Add(3)
            assert(n.value == 3 and n.label == "n" and tostring(n):find("^NamedCounter: "))
            assert(KPanel.NamedCounter.Max == 99 and KPanel.NamedCounter.__name == "KPanel.NamedCounter")
        )lua"},
        {"the same table before and after it is built", false, R"lua(
            local raw = rawget(rawget(KPanel, "StaticUI"), "Counter")
            assert(raw ~= nil and raw == KPanel.StaticUI.Counter and raw.Max == 99)
            assert(rawget(raw, "__name") == "KPanel.StaticUI.Counter")
        )lua"},
        {"a write is the first use", false, R"lua(
            local ok, err = pcall(function() KPanel.StaticUI.Counter.version = 4 end)
            assert(not ok and err:find("property 'version' of KPanel.StaticUI.Counter is read-only", 1, true), err)
            KPanel.NamedCounter.helper = 1
            assert(rawget(KPanel.NamedCounter, "helper") == 1 and KPanel.NamedCounter.version == 3)
        )lua"},
        {"a derived class's static inherits from its unbuilt base", false, R"lua(
            local c = KPanel.NamedCounter.New()
            KPanel.NamedCounter.Add(c, 2)
            assert(c.value == 2 and c == c and KPanel.StaticUI.Counter.Max == 99)
        )lua"},
        {"first named inside a coroutine", false, R"lua(
            local co = coroutine.create(function()
                local c = KPanel.NamedCounter.New()
                coroutine.yield(c.value)
                c:Add(5)
                return c.value
            end)
            local _, first = coroutine.resume(co)
            local ok, second = coroutine.resume(co)
            assert(first == 0 and ok and second == 5, tostring(second))
            assert(KPanel.StaticUI.Counter.Max == 99)
        )lua"},
        {"pairs over a namespace lists its classes", false, R"lua(
            local seen = {}
            for k in pairs(KPanel) do seen[#seen + 1] = k end
            table.sort(seen)
            assert(table.concat(seen, ",") == "NamedCounter,StaticUI", table.concat(seen, ","))
        )lua"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new World per case is what keeps the classes unbuilt; in a shared state the first case
        // would build them for the rest. The fixture's own World is not used here.
        TestWorld fresh;
        LuaState& s = fresh->Get<LuaState>();
        lua_State* FL = s.L();
        // Clears the name before registering, so the namespace holds just the test's classes and
        // the pairs case can expect exactly "NamedCounter,StaticUI".
        ASSERT_EQ(RunLua(s, "KPanel = nil"), "");
        RegisterCounters(FL);
        if (c.pushDerivedFirst) {
            lua::push(FL, std::make_shared<NamedCounter>());
            lua_setglobal(FL, "n");
        }
        EXPECT_EQ(RunLua(s, c.script), "");
        // Covers registration, the optional push and the script together: none may leave a value
        // on the stack.
        EXPECT_EQ(lua_gettop(FL), 0);
    }
}

TEST_F(LuaObjects, ExceptionsInBoundFunctionsBecomeLuaErrors) {
    RegisterCounters(L);
    EXPECT_EQ(RunLua(state, R"lua(
        local ok, err = pcall(KPanel.StaticUI.Counter.Throw)
        assert(not ok and err == "C++ exception: boom", err)
    )lua"),
              "");
    // With no pcall around it the same error travels up to DoString, which hands back the text and
    // logs it with the prefix "Lua error: ".
    std::string err = RunLua(state, "KPanel.StaticUI.Counter.Throw()");
    EXPECT_NE(err.find("C++ exception: boom"), std::string::npos) << err;
    EXPECT_TRUE(w.LogHas("Lua error: C++ exception: boom"));
}

TEST_F(LuaObjects, RegistrationRefusesDuplicatesAndUnknownBases) {
    RegisterCounters(L);
    // A refusal shows as false from Register() plus a log line, not as a raised error.
    EXPECT_FALSE(lua::Class<Counter>(L, "KPanel.StaticUI.Counter").Register());
    EXPECT_TRUE(w.LogHas("class KPanel.StaticUI.Counter registered twice"));
    EXPECT_FALSE(lua::ClassBuilder(L, "Orphan").Base("NoSuchBase").Register());
    EXPECT_TRUE(w.LogHas("base NoSuchBase of Orphan is not registered"));
    // Taken is a number, so it cannot serve as the namespace table that "Taken.Inner" needs.
    ASSERT_EQ(RunLua(state, "Taken = 5"), "");
    EXPECT_FALSE(lua::ClassBuilder(L, "Taken.Inner").Register());
    EXPECT_EQ(lua_gettop(L), 0) << "registration leaves the stack as it was";
}

}  // namespace
}  // namespace sizzle
