// The script panels' bundles of assets/bundles as the game gets them: assets/ packed by the pack
// tool, a boot against the in-process devserver, each panel made by the PanelManager from its
// bundle, and clicks on its buttons (engine::ClickButton, as a player's tap) reaching the panel's
// Lua module. The game facade is replaced by a recorder in the scripts, so a click shows up as
// the facade operation its handler asks for.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/bundle.h"
#include "engine/ui.h"
#include "scripting/panel_manager.h"
#include "tests/boot/test_boot_env.h"
#include "tests/support/servers.h"

namespace boottest {
namespace {

// The game's real assets, not the small fixture tree that test_panels.cpp packs; a change to a
// panel or its script there shows up in these tests.
const std::string kAssets = std::string(SIZZLE_SOURCE_DIR) + "/assets";

// Every operation of the game facade, recorded as "Op(firstArgument)".
constexpr const char* kRecorder = R"lua(
    Calls = {}
    GameMapMgrExtension = setmetatable({}, {__index = function(_, op)
        return function(...)
            local first = select("#", ...) > 0 and tostring((...)) or ""
            Calls[#Calls + 1] = op .. "(" .. first .. ")"
        end
    end})
)lua";

// The package and the server are made once and shared by the suite. The device folder, the World
// and the booted scripts are new for each test, so recorded calls and open panels do not carry
// over from one test to the next.
class ScriptPanelBundles : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        tmp_ = new TempDir();
        pack::Options po;
        po.assetsDir = kAssets;
        po.outDir = tmp_->path() + "/package";
        po.updateRoot = tmp_->path() + "/server";  // the server's list is the package's
        pack::Report report;
        std::string error;
        ASSERT_TRUE(pack::BuildPackage(po, report, &error)) << error;
        // Copied to the heap because the report ends with this function, while a test reads the
        // warnings later.
        warnings_ = new std::vector<std::string>(report.warnings);
        devserver::Options o;
        o.settings_path = kDevSettings;
        o.files_root = po.updateRoot;
        server_ = new devserver::Server(o);
        ASSERT_TRUE(server_->Start(&error)) << error;
    }
    static void TearDownTestSuite() {
        // The server goes first, since it serves files from the folder that tmp_ holds.
        delete server_;
        delete warnings_;
        delete tmp_;
        server_ = nullptr;
        warnings_ = nullptr;
        tmp_ = nullptr;
    }

    void SetUp() override {
        // When packing fails, the suite's setup returns before a server is made. This check then
        // ends each test here, before the null pointer is used below.
        ASSERT_NE(server_, nullptr);
        // A new, empty data folder for every boot, made before the World that gets its path.
        device_ = std::make_unique<TempDir>();
        sizzle::testing::TestWorldOptions o;
        o.dataRoot = device_->path();
        o.packageDir = tmp_->path() + "/package";
        w_ = std::make_unique<TestWorld>(o);
        sizzle::Settings& s = sizzle::Settings::Current();
        std::string error;
        // The file comes first and the addresses of the in-process server replace its values
        // afterwards; in the other order the file could put its own addresses back.
        ASSERT_TRUE(s.LoadFile(kDevSettings, &error)) << error;
        sizzle::testing::PointServersAt(server_->GameBaseUrl(), server_->GeneralBaseUrl());
        s.SetString("WebUrl", server_->UpdateUrl());
        s.SetString("update_public_key", "");
        sizzle::BootOptions bo;
        bo.root = SIZZLE_SOURCE_DIR;
        bo.startSdk = false;
        auto r = sizzle::BootWorld(w_->world(), bo);
        ASSERT_TRUE(r.ok) << r.error;
        // BootWorld returning ok only means that the boot has begun. The rest happens while the
        // World is stepped, and it can end in a failure too, so the phase is checked after the
        // wait.
        ASSERT_TRUE(StepUntil(w_->world(), BootEnded));
        ASSERT_EQ(Game()->phase(), sizzle::GameManager::Phase::Ready) << Game()->failure();
        // Put in only once the boot is done, so the boot itself still works with the real facade.
        // The recorder answers to any operation name, returns nothing and notes the first argument
        // alone: a call f(4, true) is kept as "f(4)".
        ASSERT_EQ(Lua(kRecorder), "");
    }
    // The World goes before the folder it was given as its data root.
    void TearDown() override {
        w_.reset();
        device_.reset();
    }

    // Gives the error text of the code, so an empty result means that it ran through.
    std::string Lua(const std::string& code) {
        return sizzle::testing::RunLua(w_->world().Get<sizzle::LuaState>(), code);
    }
    std::string Calls() { return LuaText("table.concat(Calls, ',')"); }
    // A failed ASSERT leaves only this helper, not the test that called it; the test then goes on
    // and fails at its own checks.
    void ClearCalls() { ASSERT_EQ(Lua("Calls = {}"), ""); }

    // Looked up anew on each call and null while the scene has no canvas, which lets Open wait for
    // both the canvas and the panel.
    engine::Transform* Canvas() {
        engine::GameObject* c = engine::GameObject::FindWithTag("MainCanvas");
        return c ? c->transform() : nullptr;
    }
    // Runs `open` (Lua) and steps until the canvas holds `panel` (its bundle is loaded then).
    engine::Transform* Open(const std::string& open, const std::string& panel) {
        // This function returns a value, and gtest's ASSERT macros need a void one. So a failure
        // here is only noted, and callers have to check the result for null.
        EXPECT_EQ(Lua(open), "");
        EXPECT_TRUE(StepUntil(
            w_->world(), [&] { return Canvas() && Canvas()->Find(panel); }, 10))
            << panel;
        return Canvas() ? Canvas()->Find(panel) : nullptr;
    }
    // Builds the full path, such as MainCanvas/TikoMainPanel/btn_double. The result is false when
    // the button cannot be clicked, for example while it is hidden.
    bool Click(const std::string& panel, const std::string& button) {
        return engine::ClickButton("MainCanvas/" + panel + "/" + button);
    }

    static TempDir* tmp_;
    static devserver::Server* server_;
    static std::vector<std::string>* warnings_;
    std::unique_ptr<TempDir> device_;
    std::unique_ptr<TestWorld> w_;
};

TempDir* ScriptPanelBundles::tmp_ = nullptr;
devserver::Server* ScriptPanelBundles::server_ = nullptr;
std::vector<std::string>* ScriptPanelBundles::warnings_ = nullptr;

TEST_F(ScriptPanelBundles, PackingTheScriptsLeavesNotesOutWithoutWarnings) {
    // Only warnings that mention the scripts' folder count; warnings about other assets do not
    // fail this test.
    for (auto& warning : *warnings_) EXPECT_EQ(warning.find("lua/"), std::string::npos) << warning;
}

// The short names are read with rawget, so a name supplied by a metatable of the globals does not
// count. The test for nil comes first because two missing names would compare as equal.
TEST_F(ScriptPanelBundles, TheScriptsFindEveryClassTheyRelyOn) {
    EXPECT_EQ(LuaText("table.concat(Why.MissingClasses(), ', ')"), "");
    // Each framework class also under its short global name, the same table.
    for (const char* name : {"LuaHelper", "PanelManager", "LuaManager", "GameManager", "TimerManager",
                             "ThreadManager", "Util", "AppConst", "ResourceManager", "SoundManager"})
        EXPECT_EQ(LuaText(std::string("tostring(rawget(_G, '") + name + "') ~= nil and rawget(_G, '" + name +
                          "') == Sizzlewick." + name + ")"),
                  "true")
            << name;
    EXPECT_EQ(LuaText("tostring(SoundManager.Instance ~= nil)"), "true") << "the booted sound manager";
    EXPECT_EQ(LuaText("tostring(KPanel.StaticUI.LoadPanel.instance)"), "nil")
        << "no loading panel in this scene";
}

// The protocol-buffer modules and sproto are not in this build: require says so, and the modules
// that are opened still load.
TEST_F(ScriptPanelBundles, RequireOfAModuleThisBuildLacksSaysSo) {
    // pcall turns the refusal into its second result, and the pattern cuts the fixed sentence out
    // of whatever text surrounds it. The sentence must name the module that was asked for.
    for (const char* name : {"pb", "protobuf.c", "sproto.core"})
        EXPECT_EQ(LuaText(std::string("select(2, pcall(require, '") + name +
                          "')):match(\"module '.-' is not available in this build\") or 'loaded'"),
                  std::string("module '") + name + "' is not available in this build");
    EXPECT_EQ(LuaText("tostring(type(require('cjson')) == 'table' and type(require('lpeg')) == 'table')"),
              "true");
}

TEST_F(ScriptPanelBundles, TheMainPanelFromItsBundleAnswersItsButtons) {
    engine::Transform* panel =
        Open("LuaHelper.GetPanelManager():CreatePanel('TikoMain', function(p) Made = p.name end)",
             "TikoMainPanel");
    ASSERT_NE(panel, nullptr);
    // Set by the function passed to CreatePanel, so this shows that it ran and was given the
    // panel. The short name TikoMain became the object name TikoMainPanel.
    EXPECT_EQ(LuaText("Made"), "TikoMainPanel");
    EXPECT_EQ(LuaText("tostring(TikoMainPanel.IsAlive())"), "true");

    for (const char* name : {"txt_chips", "txt_money", "txt_gold", "txt_level", "txt_auto_server"}) {
        engine::Transform* t = panel->Find(name);
        ASSERT_NE(t, nullptr) << name;
        EXPECT_NE(t->gameObject()->GetComponent<engine::Text>(), nullptr) << name;
    }
    // Compared with the script's own formatting of zero, not with a fixed text, so a change of the
    // number format does not break the test.
    EXPECT_EQ(panel->Find("txt_chips")->gameObject()->GetComponent<engine::Text>()->text,
              LuaText("GameTool.SimplifyNumber(0)"))
        << "the balances are shown when the panel wakes";
    // 75 seconds are one minute and 15 seconds, shown with two digits each.
    ASSERT_EQ(Lua("TikoMainPanel.ShowAutoServer(75)"), "");
    EXPECT_EQ(panel->Find("txt_auto_server")->gameObject()->GetComponent<engine::Text>()->text, "01:15");

    // The operations are spelled exactly as the scripts call them, RequestIncom included: the
    // recorder keeps the name as it is used, so the two have to change together.
    const std::pair<const char*, const char*> buttons[] = {
        {"btn_ad_customer", "RequestAdCustomer()"},
        {"btn_auto_server", "BeginAutoServer()"},
        {"btn_double", "BeginDoubleReward()"},
        {"btn_income", "RequestIncom(true)"},
        {"btn_invite", "ShowInvite()"},
    };
    for (auto& [button, call] : buttons) {
        // Emptied before each click, so the comparison also shows that one click asks for exactly
        // one operation.
        ClearCalls();
        EXPECT_TRUE(Click("TikoMainPanel", button)) << button;
        EXPECT_EQ(Calls(), call) << button;
    }

    // The retry button is there but hidden until a reward is kept for it.
    ASSERT_NE(panel->Find("btn_cache_ad"), nullptr);
    EXPECT_FALSE(panel->Find("btn_cache_ad")->gameObject()->activeSelf());
    ClearCalls();
    // A hidden button refuses the click. Opening it with 1005 shows it and keeps the number, the
    // click hands that number on, and then the button hides again.
    EXPECT_FALSE(Click("TikoMainPanel", "btn_cache_ad"));
    ASSERT_EQ(Lua("TikoMainPanel.OpenCacheADBtn(1005)"), "");
    EXPECT_TRUE(Click("TikoMainPanel", "btn_cache_ad"));
    EXPECT_EQ(Calls(), "RequestUseADProps(1005)");
    EXPECT_FALSE(panel->Find("btn_cache_ad")->gameObject()->activeSelf());
}

TEST_F(ScriptPanelBundles, TheSpecialCharactersPanelsOfferTheirGiftAndSendTheCharacterAway) {
    // The number opens the panel and is also what its watch button sends: role 2 opens the RichMan
    // panel, whose click is recorded as RequestUseADProps(2).
    const std::pair<int, const char*> panels[] = {
        {1, "TikoSpecialCharacterWinePanel"},
        {2, "TikoSpecialCharacterRichManPanel"},
        {3, "TikoSpecialCharacterHappyLionPanel"},
    };
    for (auto& [role, name] : panels) {
        const std::string id = std::to_string(role);
        engine::Transform* panel = Open("Game.OpenSpecialCustomerUI(" + id + ", false)", name);
        ASSERT_NE(panel, nullptr) << name;
        ASSERT_NE(panel->Find("txt_des"), nullptr) << name;
        // The expected text comes from the Lua module, the global named like the panel, so it
        // follows the script when the wording changes.
        EXPECT_EQ(panel->Find("txt_des")->gameObject()->GetComponent<engine::Text>()->text,
                  LuaText(std::string(name) + ".description"));

        ClearCalls();
        EXPECT_TRUE(Click(name, "btn_watch")) << name;
        EXPECT_EQ(Calls(), "RequestUseADProps(" + id + ")") << name;
        ClearCalls();
        EXPECT_TRUE(Click(name, "btn_close")) << name;
        EXPECT_EQ(Calls(), "SpecialRoleLeave()") << name;
        EXPECT_EQ(LuaText(std::string("tostring(") + name + ".isOpen)"), "false") << name;
    }
}

TEST_F(ScriptPanelBundles, TheCleaningAndLuckyRedPacketPanelsWatchTheirAdverts) {
    // The 4 given on opening has to come back in RequestCleanTable(4), so the panel keeps it until
    // the click.
    ASSERT_NE(Open("Game.OpenCleanTableUI(4)", "TikoCleanTablePanel"), nullptr);
    ClearCalls();
    EXPECT_TRUE(Click("TikoCleanTablePanel", "btn_watch"));
    EXPECT_EQ(Calls(), "RequestCleanTable(4)");
    EXPECT_EQ(LuaText("tostring(TikoCleanTablePanel.isOpen)"), "false") << "watching closes the panel";
    // Watching has closed the panel, so it is opened again before the close button is tried.
    // Closing asks the facade for nothing, unlike on the special characters' panels.
    ASSERT_EQ(Lua("TikoCleanTablePanel.Open()"), "");
    ClearCalls();
    EXPECT_TRUE(Click("TikoCleanTablePanel", "btn_close"));
    EXPECT_EQ(Calls(), "");
    EXPECT_EQ(LuaText("tostring(TikoCleanTablePanel.isOpen)"), "false");

    ASSERT_NE(Open("TikoLuckyHongBaoPanel.OpenUI()", "TikoLuckyHongBaoPanel"), nullptr);
    ClearCalls();
    EXPECT_TRUE(Click("TikoLuckyHongBaoPanel", "btn_watch"));
    EXPECT_EQ(Calls(), "PlayRewardAD(1013)");
    // Plain Lua is enough this time: the panel is already on the canvas, so there is no bundle to
    // wait for.
    ASSERT_EQ(Lua("TikoLuckyHongBaoPanel.OpenUI()"), "");
    EXPECT_TRUE(Click("TikoLuckyHongBaoPanel", "btn_close"));
    EXPECT_EQ(LuaText("tostring(TikoLuckyHongBaoPanel.isOpen)"), "false");
}

}  // namespace
}  // namespace boottest
