// The script side of CopyBtn and CustomScrollRect: scripts reach the saved counters, the day-count
// panel, the loading screen value and the drag handlers; wrong arguments are Lua errors that
// change nothing.
#include <gtest/gtest.h>

#include <lua.hpp>
#include <string>

#include "engine/prefs.h"
#include "engine/registry.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "lua/binding.h"
#include "scripting/lua_state.h"
#include "tests/support/test_world.h"
#include "ui/copy_btn.h"
#include "ui/custom_scroll_rect.h"
#include "ui/register_widgets.h"

namespace {

using engine::GameObject;
using sizzle::testing::TestWorld;

// Members are built before the constructor body runs, so the World and its LuaState already exist
// when the components are registered; the state is opened last. The order of w and lua matters as
// well, because lua is a reference taken from w.
struct LuaWorld {
    LuaWorld() {
        engine::RegisterEngineComponents();
        sizzle::RegisterWidgetComponents();
        lua.Open();
    }
    template <class T>
    void Global(const char* name, T* value) {
        // Leaves one value on the stack, which lua_setglobal takes off again.
        sizzle::lua::push(lua.L(), value);
        lua_setglobal(lua.L(), name);
    }
    bool Run(const std::string& code) {
        // Clears the message of an earlier run, so a non-empty error after Run belongs to this
        // code.
        error.clear();
        return lua.DoString(code, "widgets", &error);
    }
    TestWorld w;
    sizzle::LuaState& lua = w->Get<sizzle::LuaState>();
    std::string error;
};

TEST(WidgetBindings, CopyBtnFromScripts) {
    LuaWorld s;
    auto* btn = GameObject::Create("CopyBtn")->AddComponent<sizzle::CopyBtn>();
    auto* loading = GameObject::Create("Loading");
    auto* panel = GameObject::Create("DayPanel");
    // Starts hidden, so finding it active after the script shows that SetCountDay opened it.
    panel->SetActive(false);
    s.Global("loading", loading);
    s.Global("panel", panel);
    // A key that was never saved reads as 0, so only HasKey tells it from a saved zero. TestAction
    // calls its function at once and accepts nil. SetCountDay answers false when it has neither a
    // function nor a panel.
    ASSERT_TRUE(s.Run(R"(
        assert(CopyBtn.SaveSystemHasKey("LuckyCount") == false)
        assert(CopyBtn.SaveSystemReadKey("LuckyCount") == 0)
        CopyBtn.SaveSystemSaveKey("LuckyCount", 12)
        assert(CopyBtn.SaveSystemHasKey("LuckyCount"))
        assert(CopyBtn.SaveSystemReadKey("LuckyCount") == 12)

        CopyBtn.instance.theLoadingPanel = loading
        assert(CopyBtn.instance.theLoadingPanel == loading)

        calls = 0
        assert(CopyBtn.SetCountDay(function() calls = calls + 1 end, 4, panel, nil) == true)
        assert(CopyBtn.SetCountDay(nil, 4, nil, nil) == false)
        CopyBtn.TestAction(function() calls = calls + 10 end)
        CopyBtn.TestAction(nil)
        CopyBtn.SetShader(panel, "Sprites/Default")
        CopyBtn.SetBundleInfo({})
    )")) << s.error;
    EXPECT_EQ(btn->theLoadingPanel.get(), loading);
    EXPECT_TRUE(panel->activeSelf());
    loading->SetActive(false);
    // Six seconds outlast the count of 4, after which the panel is hidden again.
    s.w.Run(6);
    EXPECT_FALSE(panel->activeSelf());
    // 10 from TestAction plus 1 from the day count; 12 would mean that the count had called its
    // function twice.
    ASSERT_TRUE(s.Run("assert(calls == 11, tostring(calls))")) << s.error;
    // The parent may be given as a game object or as its transform, with the same result.
    ASSERT_TRUE(s.Run(R"(
        local copy = CopyBtn.Generate(panel, loading)
        assert(copy ~= nil and copy ~= panel)
        assert(copy.transform.parent == loading.transform)
        assert(CopyBtn.Generate(panel, loading.transform).transform.parent == loading.transform)
    )")) << s.error;
}

TEST(WidgetBindings, BrokenArgumentsAreScriptErrors) {
    LuaWorld s;
    GameObject::Create("CopyBtn")->AddComponent<sizzle::CopyBtn>();
    auto* list = GameObject::Create("List", nullptr, true)->AddComponent<sizzle::CustomScrollRect>();
    s.Global("list", list);
    // Each entry breaks one argument: a wrong type, a missing object, a number beyond 32 bits, or
    // an event table whose position or delta is not a vector.
    for (const char* code : {
             "CopyBtn.SaveSystemSaveKey('k', 'twelve')",
             "CopyBtn.SaveSystemSaveKey('k', 2^40)",
             "CopyBtn.SaveSystemSaveKey(nil, 3)",
             "CopyBtn.SetCountDay('not a function', 1)",
             "CopyBtn.SetCountDay(nil, 'one')",
             "CopyBtn.ChangeSprite('http://127.0.0.1:9/a.png', {1, 2})",
             "CopyBtn.ChangeSprite('http://127.0.0.1:9/a.png', 'image')",
             "CopyBtn.Generate(nil)",
             "CopyBtn.Generate(list, 5)",
             "list:OnBeginDrag(nil)",
             "list:OnBeginDrag({position = 'here'})",
             "list:OnDrag({delta = {x = 'a', y = 1}})",
             "CustomScrollRect.OnScroll(nil, {})",
         }) {
        EXPECT_FALSE(s.Run(code)) << code;
        EXPECT_FALSE(s.error.empty()) << code;
    }
    // The refused saves used the key "k" and the refused SetCountDay calls must not store a count,
    // so arguments have to be checked before anything is written.
    EXPECT_FALSE(engine::PlayerPrefs::HasKey("k"));
    EXPECT_FALSE(engine::PlayerPrefs::HasKey("DayCount"));
    // A refused OnBeginDrag must not leave the list believing that a drag is under way.
    EXPECT_FALSE(list->dragging());
}

TEST(WidgetBindings, ScriptDragsGoThroughTheHandOff) {
    LuaWorld s;
    // Built the way scene data is: fields set before the views wake and take their direction.
    s.w->BeginLoad();
    auto* pagerGo = GameObject::Create("Pager", nullptr, true);
    auto* pager = pagerGo->AddComponent<sizzle::CustomScrollRect>();
    // The pager moves only sideways and the list inside it only up and down, so the direction of a
    // drag decides which of them should take it.
    pager->vertical = false;
    // Without limits on the movement, the content shifts by the whole drag and the final position
    // can be compared exactly.
    pager->movementType = engine::MovementType::Unrestricted;
    auto* pages = GameObject::Create("Pages", pagerGo->transform(), true)->rectTransform();
    pages->sizeDelta({400, 100});
    pager->content = pages;
    // The list sits below the pager's content, so the pager is the outer scroll view a drag can be
    // handed to.
    auto* listGo = GameObject::Create("List", pages->transform(), true);
    listGo->rectTransform()->sizeDelta({100, 100});
    auto* list = listGo->AddComponent<sizzle::CustomScrollRect>();
    list->horizontal = false;
    s.w->EndLoad(pagerGo);
    s.Global("list", list);
    // The drag of -30 across and 2 up is mostly sideways, which the list cannot follow. The script
    // sends it to the list alone and never names the pager.
    ASSERT_TRUE(s.Run(R"(
        local e = {position = Vector2.New(0, 0), delta = Vector2.New(-30, 2)}
        list:OnBeginDrag(e)
        e.position = Vector2.New(-30, 2)
        list:OnDrag(e)
        list:OnEndDrag(e)
        assert(e.used == false)
        assert(list.horizontal == false)
    )")) << s.error;
    // The pager's content moved by the full -30, although the events were given to the list.
    EXPECT_FLOAT_EQ(pages->anchoredPosition().x, -30);
}

}  // namespace
