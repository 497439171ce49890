// The runtime's small kinds in the script state the start-up command opens: lists, dictionaries
// and arrays count from 0 and name a bad index or key; types, enumerations, delegates, regions;
// Uri parses absolute addresses and refuses broken ones with a clear error; the older Animation
// component plays from a script.
#include <gtest/gtest.h>

#include "boot/game_hooks.h"
#include "engine/animation.h"
#include "engine/world.h"
#include "scripting/app_facade.h"
#include "scripting/lua_state.h"
#include "tests/lua/lua_test_support.h"
#include "tests/support/test_world.h"

namespace sizzle {
namespace {

class RuntimeKinds : public ::testing::Test {
protected:
    // The hooks go in before StartUp, and the state is fetched only afterwards, when the start-up
    // command has opened it.
    void SetUp() override {
        InstallGameHooks(w.world());
        AppFacade::Instance()->StartUp();
        state = &w->Get<LuaState>();
        ASSERT_TRUE(state->IsOpen());
    }
    // Gives the error text, or an empty string when the code ran through, so callers compare with
    // "" for success and search the text for a failure.
    std::string Run(const std::string& code) { return testing::RunLua(*state, code); }
    testing::TestWorld w;
    LuaState* state = nullptr;
};

TEST_F(RuntimeKinds, ListsDictionariesAndArraysCountFromZeroAndNameABadIndexOrKey) {
    // The list goes from z, a, b, 3 to z, b, 3 when "a" is removed, then to b, 3 after
    // RemoveAt(0), and set_Item replaces b with the table. ToTable gives a plain Lua table, which
    // counts from 1, unlike get_Item. In the dictionary, Add is for new keys and set_Item
    // overwrites, so "chips" ends as 6 and keeps its first place in Keys.
    EXPECT_EQ(Run(R"(
        local S = Sizzlewick
        local l = S.List.New({"a", "b"})
        l:Add(3); l:Insert(0, "z")
        assert(l.Count == 4 and l:get_Item(0) == "z" and l:get_Item(3) == 3)
        assert(l:IndexOf("b") == 2 and l:IndexOf("q") == -1 and l:Contains(3))
        assert(l:Remove("a") and not l:Remove("a"))
        l:RemoveAt(0); l:set_Item(0, {x = 1})
        local t = l:ToTable()
        assert(#t == 2 and t[1].x == 1 and t[2] == 3)
        l:Clear(); assert(l.Count == 0)

        local d = S.Dictionary.New()
        d:Add("chips", 5); d:Add(7, "seven"); d:set_Item("chips", 6)
        assert(d.Count == 2 and d:get_Item("chips") == 6 and d:ContainsKey(7) and d:ContainsValue("seven"))
        local found, v = d:TryGetValue("gold")
        assert(found == false and v == nil)
        local keys = d.Keys:ToTable()
        assert(keys[1] == "chips" and keys[2] == 7 and d.Values:get_Item(1) == "seven")
        assert(d:Remove(7) and not d:Remove(7))

        local a = S.Array.New(3)
        a:Set(2, "last")
        assert(a.Length == 3 and a:Get(0) == nil and a:Get(2) == "last")
    )"),
              "");
    // The range in the message depends on the operation. An empty list has no item to remove,
    // hence "0 to -1", while Insert also accepts the position just past the end, hence "0 to 0"
    // for the same empty list.
    struct Case {
        const char* code;
        const char* error;
    } cases[] = {
        {"Sizzlewick.List.New({1}):get_Item(1)", "index 1 out of range (0 to 0)"},
        {"Sizzlewick.List.New():RemoveAt(0)", "index 0 out of range (0 to -1)"},
        {"Sizzlewick.List.New():Insert(2, 1)", "index 2 out of range (0 to 0)"},
        {"Sizzlewick.List.New(5)", "table or nil"},
        {"local d = Sizzlewick.Dictionary.New(); d:Add('k', 1); d:Add('k', 2)", "key \"k\" is already there"},
        {"Sizzlewick.Dictionary.New():get_Item('gold')", "key \"gold\" is not there"},
        {"Sizzlewick.Dictionary.New():Add({}, 1)", "number, string or boolean key"},
        {"Sizzlewick.Array.New(-1)", "array length -1 out of range"},
        {"Sizzlewick.Array.New(2):Set(2, 0)", "index 2 out of range (0 to 1)"},
    };
    // Code that wrongly succeeds gives an empty string, which contains none of the messages and so
    // fails too. On a failure the code runs a second time for the printout, which is harmless
    // because each case builds its own object.
    for (const Case& k : cases)
        EXPECT_NE(Run(k.code).find(k.error), std::string::npos) << k.code << ": " << Run(k.code);
}

TEST_F(RuntimeKinds, TypesEnumerationsDelegatesAndRegions) {
    // Lua leaves the order of string keys open, so GetNames must order by value to give customer,
    // money, chips. An unknown value gives nil from GetName, but an unknown name is an error from
    // Parse. The delegate holds a, b, the failing function and a: the failure does not keep the
    // last a from being called, and Remove(a) drops that last one, leaving three.
    EXPECT_EQ(Run(R"(
        local S = Sizzlewick
        local t = S.Type.Of(S.List.New())
        assert(t.name == "Sizzlewick.List" and t.Name == "List", t.name)
        assert(S.Type.Of(5).name == "number" and S.Type.Of("x").Name == "string")
        assert(S.Type.GetType("GameObject").Name == "GameObject" and S.Type.GetType("NoSuchClass") == nil)

        local kinds = {customer = 0, money = 1, chips = 2}
        local names = S.Enumeration.GetNames(kinds)
        assert(#names == 3 and names[1] == "customer" and names[3] == "chips")
        assert(S.Enumeration.Parse(kinds, "money") == 1 and S.Enumeration.GetName(kinds, 2) == "chips")
        assert(S.Enumeration.GetName(kinds, 9) == nil)
        assert(not pcall(S.Enumeration.Parse, kinds, "gold"))

        local heard = {}
        local function a(x) heard[#heard + 1] = "a" .. x end
        local function b(x) heard[#heard + 1] = "b" .. x end
        local d = S.Delegate.New(a)
        d:Add(b); d:Add(function() error("boom") end); d:Add(a)
        d:Invoke(1)
        assert(table.concat(heard, ",") == "a1,b1,a1", table.concat(heard, ","))
        assert(d:Remove(a) and d.Count == 3)
        heard = {}
        d:Invoke(2)
        assert(table.concat(heard, ",") == "a2,b2", "the last one added goes first")

        local cn = S.RegionInfo.CurrentRegion
        assert(cn.name == "CN" and cn.displayName == "中国" and cn.currencySymbol == "¥")
        assert(S.RegionInfo.New("us").name == "US")
        assert(not pcall(S.RegionInfo.New, "XX"))
    )"),
              "");
}

TEST_F(RuntimeKinds, UriTakesAbsoluteAddressesAndRefusesBrokenOnes) {
    // Scheme and host are lowered in case, while user, path and query stay as written; Query and
    // Fragment keep their ? and #. Without a port, http answers 80 but AbsoluteUri does not print
    // it, and an empty path becomes "/". Escaping works on UTF-8 bytes, so 烧 becomes three groups,
    // and a % without two hex digits after it is left alone when unescaping.
    EXPECT_EQ(Run(R"(
        local U = Sizzlewick.Uri
        local u = U.New("HTTPS://me@Example.Invalid:8443/invite/SZ1?c=a%26b#top")
        assert(u.Scheme == "https" and u.UserInfo == "me" and u.Host == "example.invalid" and u.Port == 8443)
        assert(u.AbsolutePath == "/invite/SZ1" and u.Query == "?c=a%26b" and u.Fragment == "#top")
        assert(u.AbsoluteUri == "https://me@example.invalid:8443/invite/SZ1?c=a%26b#top", u.AbsoluteUri)
        local plain = U.New("http://127.0.0.1")
        assert(plain.Port == 80 and plain.AbsolutePath == "/" and plain.AbsoluteUri == "http://127.0.0.1/")
        assert(U.New("http://[::1]:18630/api/").Host == "[::1]")
        assert(U.EscapeDataString("a b&c/烧") == "a%20b%26c%2F%E7%83%A7")
        assert(U.UnescapeDataString(U.EscapeDataString("a b&c/烧")) == "a b&c/烧")
        assert(U.UnescapeDataString("100%") == "100%" and U.UnescapeDataString("%zz%4") == "%zz%4")
    )"),
              "");
    // The port cases fail for different reasons: "host:/" has no digits, "8o" contains a letter,
    // 123456 has six digits, and 70000 has an allowed length but is above 65535.
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"", "no scheme"},
        {"/relative/path", "no scheme"},
        {"://host", "no scheme"},
        {"1http://host", "a scheme of letters"},
        {"http://", "no host"},
        {"http://:80/", "no host"},
        {"http://host:/", "a port of 1 to 5 digits"},
        {"http://host:8o/", "a port of 1 to 5 digits"},
        {"http://host:123456/", "a port of 1 to 5 digits"},
        {"http://host:70000/", "a port above 65535"},
        {"http://[::1/", "without its ]"},
        {"http://[::1]x/", "text after the ]"},
        {"http://a b/", "a space or control character"},
        {"http://host/\\n", "a space or control character"},
        {"https://me@ex::443/", "a ':' in a host outside [ ]"},
        {"http://a:b:80/", "a ':' in a host outside [ ]"},
    };
    for (const Case& k : cases) {
        // The text is pasted between Lua quotes, so Lua applies its own escapes: the case written
        // with a double backslash reaches Lua as \n and becomes a real line break, the control
        // character it is meant to test.
        const std::string got = Run(std::string("Sizzlewick.Uri.New(\"") + k.text + "\")");
        // Checks the common prefix and the particular reason separately, so an unrelated script
        // error cannot pass for a refusal.
        EXPECT_NE(got.find("invalid address: "), std::string::npos) << k.text << ": " << got;
        EXPECT_NE(got.find(k.error), std::string::npos) << k.text << ": " << got;
    }
}

TEST_F(RuntimeKinds, AScriptPlaysTheOlderAnimationComponent) {
    engine::GameObject* go = engine::GameObject::Create("Flag");
    auto* anim = go->AddComponent<engine::Animation>();
    // The default clip is not repeated in clips, yet Play() without a name has to play it, and
    // IsPlaying("wave") has to know it.
    anim->clip = {"wave", 1, true};
    anim->clips = {{"drop", 0.5f, false}};
    // Turned off so that the script's first check finds nothing playing and only its own Play
    // calls start a clip.
    anim->playAutomatically = false;
    EXPECT_EQ(Run(R"(
        local a = GameObject.Find("Flag"):GetComponent("Animation")
        assert(a ~= nil and a.clip == "wave" and not a.isPlaying)
        assert(a:Play() and a:IsPlaying("wave"))
        assert(a:Play("drop") and a:IsPlaying("drop") and not a:Play("missing"))
        a:Stop()
        assert(not a.isPlaying)
        a.playAutomatically = true
    )"),
              "");
    // Reads the C++ field to show that the script's assignment reached the component itself.
    EXPECT_TRUE(anim->playAutomatically);
}

}  // namespace
}  // namespace sizzle
