// Script panels: PanelManager.CreatePanel / ClosePanel from Lua against a package built by the
// pack tool, the script behaviour's calls into the panel's module, clicks, show and hide.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "apps/pack/pack.h"
#include "boot/boot.h"
#include "engine/files.h"
#include "engine/registry.h"
#include "engine/template.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "scripting/app_facade.h"
#include "scripting/lua_behaviour.h"
#include "scripting/lua_manager.h"
#include "scripting/lua_state.h"
#include "scripting/mesh_renderer.h"
#include "scripting/panel_manager.h"
#include "scripting/resource_manager.h"
#include "tests/lua/lua_test_support.h"
#include "tests/support/test_world.h"

namespace sizzle {
namespace {

using testing::TempDir;
using testing::TestWorld;

// A small asset tree made for these tests, with its own TikoMainPanel script; the panel of the
// real assets is tested in test_panel_bundles.cpp.
const std::string kAssets = std::string(SIZZLE_SOURCE_DIR) + "/tests/fixtures/boot/assets";

// The package is built once for the suite. Every test gets its own World, canvas, managers and Lua
// state, and works with panels that appear only after some frames: it asks for one through Create
// and steps with FramesUntil before it looks.
class Panels : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        package_ = new TempDir();
        pack::Options o;
        o.assetsDir = kAssets;
        o.outDir = package_->path() + "/package";
        pack::Report report;
        std::string error;
        ASSERT_TRUE(pack::BuildPackage(o, report, &error)) << error;
    }
    static void TearDownTestSuite() {
        delete package_;
        package_ = nullptr;
    }

    void SetUp() override {
        engine::RegisterEngineComponents();
        RegisterBootComponents();
        canvas_ = engine::GameObject::Create("MainCanvas", nullptr, true);
        canvas_->tag("MainCanvas");
        canvas_->AddComponent<engine::Canvas>();
        AppFacade* f = AppFacade::Instance();
        f->AddManager<LuaManager>("LuaManager");
        panels_ = f->AddManager<PanelManager>("PanelManager");
        res_ = f->AddManager<ResourceManager>("ResourceManager");
        // Set before Initialize, which loads from this address. With a file address the package is
        // read from disk and no server is needed.
        ResourceManager::SetBundleBaseURL("file://" + package_->path() + "/package/");
        bool ready = false;
        res_->Initialize("StreamingAssets", [&] { ready = true; });
        // Initialize reports through its callback while the World is stepped, so the setup waits
        // here; bundles are asked for only once this is done.
        ASSERT_TRUE(w_->RunUntil([&] { return ready; }, 5));
        state_ = w_->Find<LuaState>();
        // The script comes straight from the fixture folder as a chunk, while the panel object
        // comes from the packed bundle. It is added before the require below asks for it.
        state_->AddChunk("View/TikoMainPanel", *engine::ReadFile(kAssets + "/lua/View/TikoMainPanel.lua"));
        state_->StartHost();
        // The module has to be loaded before a panel is made, because the panel's behaviour calls
        // into it. Made collects the objects handed to the creation function.
        ASSERT_EQ(Lua("require('View.TikoMainPanel'); Made = {}"), "");
    }

    std::string Lua(const std::string& code) { return testing::RunLua(*state_, code); }
    template <class T>
    T Expr(const std::string& e) {
        // A failed expression is noted as a test failure and gives T{}, such as 0 or an empty
        // text, so checks after it may fail as well; the first message is the one to read.
        std::string error;
        auto v = testing::CheckExpr<T>(state_->L(), e, &error);
        EXPECT_TRUE(v.has_value()) << e << ": " << error;
        return v.value_or(T{});
    }
    // The module and the creation function write to the same Lua table, so the order between the
    // two can be seen.
    std::string PanelTrace() { return Expr<std::string>("table.concat(PanelTrace, ',')"); }
    engine::Transform* Panel() { return canvas_->transform()->Find("TikoMainPanel"); }
    // True means only that the call raised no error. The panel arrives some frames later, and an
    // unknown name gives true as well, so callers still have to wait for the panel or count the
    // children.
    bool Create(const std::string& name = "TikoMain") {
        return Lua("LuaHelper.GetPanelManager():CreatePanel('" + name +
                   "', function(obj) PanelTrace[#PanelTrace + 1] = 'func:' .. obj.name; Made[#Made + 1] = "
                   "obj end)") == "";
    }
    // The condition is tried before each frame, so the stepping stops right at the frame that
    // meets it. The tests that tell Awake from Start rely on no further frame being run.
    bool FramesUntil(const std::function<bool()>& pred, int frames = 120) {
        for (int i = 0; i < frames && !pred(); ++i) w_.Frame();
        return pred();
    }

    static inline TempDir* package_ = nullptr;
    // Built before SetUp runs; the raw pointers below refer to objects living in this World and
    // are not deleted by the fixture.
    TestWorld w_;
    engine::GameObject* canvas_ = nullptr;
    PanelManager* panels_ = nullptr;
    ResourceManager* res_ = nullptr;
    LuaState* state_ = nullptr;
};

TEST_F(Panels, CreatePanelCallsAwakeThenTheFunctionThenStartOnTheNextFrame) {
    ASSERT_TRUE(Create());
    ASSERT_TRUE(FramesUntil([&] { return Panel() != nullptr; }));
    // The panel is visible for the first time here. Awake and the creation function have run in
    // that order, and Start is still missing; it comes with the next single frame.
    EXPECT_EQ(PanelTrace(), "Awake:TikoMainPanel,func:TikoMainPanel");
    w_.Frame();
    EXPECT_EQ(PanelTrace(), "Awake:TikoMainPanel,func:TikoMainPanel,Start");
    w_.Frame();
    EXPECT_GE(Expr<int>("TikoMainPanel.updates"), 1);

    engine::GameObject* go = Panel()->gameObject();
    EXPECT_EQ(go->name(), "TikoMainPanel");
    // The new panel sits on layer 0, at scale 1 and in the canvas's origin, whatever its bundle
    // says.
    EXPECT_EQ(go->layer(), 0);
    EXPECT_EQ(go->transform()->localScale().x, 1.0f);
    EXPECT_EQ(go->transform()->localPosition().x, 0.0f);
    EXPECT_NE(go->GetComponent<LuaBehaviour>(), nullptr);
    // The module's gameObject is the very object the creation function received, and its behaviour
    // is what scripts use later to close the panel or to add clicks.
    EXPECT_EQ(Expr<bool>("TikoMainPanel.gameObject == Made[1] and TikoMainPanel.behaviour ~= nil"), true);
    EXPECT_TRUE(w_.LogHas("CreatePanel::>> TikoMain TikoMainPanel"));
    // One panel holds one reference to its bundle; closing the panel gives it back, and the bundle
    // is unloaded.
    EXPECT_EQ(res_->m_LoadedAssetBundles.at("tikomain.vexa3d").m_ReferencedCount, 1);
}

// The panel's materials (hidden objects too) come from its bundle with shader copies of their
// own; the pass lists them with their shader names and gives each the World's shader of that
// name. A material outside the panel is left alone.
TEST_F(Panels, CreatePanelRebindsTheShadersOfThePanelsMaterialsByName) {
    std::string error;
    // An object outside the panel whose material uses the same shader name as two of the panel's.
    // A pass over the whole scene and not just the new panel would change it.
    auto stove = engine::ParseTemplate(R"({"name": "stove", "objects": {"name": "Stove", "components": [
        {"type": "MeshRenderer", "fields": {"materialData": [{"name": "stove", "shader": "sizzle/flat"}]}}]}})",
                                       "stove", &error);
    ASSERT_TRUE(stove) << error;
    engine::GameObject* stoveObject = engine::Instantiate(*stove);
    auto* elsewhere = stoveObject ? stoveObject->GetComponent<MeshRenderer>() : nullptr;
    ASSERT_NE(elsewhere, nullptr);
    // Kept before the panel exists, to be compared after the pass.
    const auto stoveShader = elsewhere->sharedMaterials().at(0)->shader;

    ASSERT_TRUE(Create());
    ASSERT_TRUE(FramesUntil([&] { return Panel() != nullptr; }));
    std::vector<std::string> names;
    for (const auto& m : panels_->thisMaterial) names.push_back(m->name);
    EXPECT_EQ(names, (std::vector<std::string>{"grill", "smoke", "ember"}));
    // The two lists run in step: entry i here is the shader name of material i. Grill and ember
    // both use sizzle/flat, so they must end up with one and the same shader.
    EXPECT_EQ(panels_->shaders, (std::vector<std::string>{"sizzle/flat", "sizzle/glow", "sizzle/flat"}));
    for (size_t i = 0; i < panels_->thisMaterial.size(); ++i)
        EXPECT_EQ(panels_->thisMaterial[i]->shader, ShaderLibrary::Find(panels_->shaders[i])) << names[i];
    EXPECT_EQ(panels_->thisMaterial[0]->shader, panels_->thisMaterial[2]->shader) << "one shader a name";
    EXPECT_EQ(elsewhere->sharedMaterials().at(0)->shader, stoveShader) << "only the new panel is touched";
    // Gives the check above its meaning: the stove's shader differs from the World's shader of
    // that name, so a rebinding would have been noticed.
    EXPECT_NE(stoveShader, ShaderLibrary::Find("sizzle/flat"));
}

TEST_F(Panels, AnExistingPanelIsNotMadeTwiceAndAnAbsentOneIsNotClosed) {
    ASSERT_TRUE(Create());
    ASSERT_TRUE(FramesUntil([&] { return Panel() != nullptr; }));
    ASSERT_TRUE(Create());
    // Time for a second panel to arrive, if the repeated call had started one. The call itself
    // raises no error.
    w_.Run(0.5);
    EXPECT_EQ(canvas_->transform()->childCount(), 1);
    EXPECT_EQ(Expr<int>("#Made"), 1) << "the function of the refused call never runs";
    ASSERT_EQ(Lua("LuaHelper.GetPanelManager():ClosePanel('Nothing')"), "");
    w_.Frame();
    EXPECT_EQ(canvas_->transform()->childCount(), 1);
}

TEST_F(Panels, ClosingDestroysThePanelAndUnloadsItsBundle) {
    ASSERT_TRUE(Create());
    ASSERT_TRUE(FramesUntil([&] { return Panel() != nullptr; }));
    // Checked first, so that the bundle's absence after closing shows an unloading and not a
    // bundle that was never there.
    ASSERT_TRUE(res_->m_LoadedAssetBundles.contains("tikomain.vexa3d"));
    ASSERT_EQ(Lua("LuaHelper.GetPanelManager():ClosePanel('TikoMain')"), "");
    // Destroying takes effect with a frame, so the checks come after one.
    w_.Frame();
    EXPECT_EQ(Panel(), nullptr);
    EXPECT_FALSE(res_->m_LoadedAssetBundles.contains("tikomain.vexa3d"));
    EXPECT_TRUE(w_.LogHas("~TikoMainPanel was destroy!"));
    EXPECT_TRUE(w_.LogHas("tikomain.vexa3d has been unloaded successfully"));
}

TEST_F(Panels, UnknownPanelsAndAMissingCanvasCreateNothing) {
    // An unknown panel raises no error in the script: the call returns, the missing bundle is
    // logged, and the creation function never runs. A missing canvas, tested below, is an error in
    // the call itself.
    ASSERT_TRUE(Create("Nowhere"));
    w_.Run(0.5);
    EXPECT_EQ(canvas_->transform()->childCount(), 0);
    EXPECT_EQ(Expr<int>("#Made"), 0);
    EXPECT_TRUE(w_.LogHas("GetRealAssetPath Error:>>nowhere.vexa3d"));

    engine::Destroy(canvas_);
    w_.Frame();
    // Called directly and not through Create, which would throw the message away.
    const std::string error = Lua("LuaHelper.GetPanelManager():CreatePanel('TikoMain')");
    EXPECT_NE(error.find("MainCanvas"), std::string::npos) << error;
    // A canvas made later is found by the next call.
    canvas_ = engine::GameObject::Create("MainCanvas", nullptr, true);
    // The name and the tag are enough here; this canvas gets no Canvas component. It also replaces
    // the pointer to the destroyed one.
    canvas_->tag("MainCanvas");
    ASSERT_TRUE(Create());
    EXPECT_TRUE(FramesUntil([&] { return Panel() != nullptr; }));
}

TEST_F(Panels, CloseUIThenOpenUIReturnsToTheCreationPosition) {
    // Moves the canvas away from the origin, so that a return to zero could not pass for a return
    // to the creation position.
    canvas_->transform()->position({100, 200, 0});
    ASSERT_TRUE(Create());
    ASSERT_TRUE(FramesUntil([&] { return Panel() != nullptr; }));
    engine::Transform* t = Panel();
    const engine::Vector3 start = t->position();
    ASSERT_EQ(Lua("TikoMainPanel.behaviour:CloseUI()"), "");
    // Closing moves the panel 1080 + 1000 = 2080 to the right and leaves it active, so being
    // hidden cannot be told from activeSelf; IsOpen tells it.
    EXPECT_FLOAT_EQ(t->position().x, start.x + 1080 + 1000);
    EXPECT_FLOAT_EQ(t->position().y, start.y);
    EXPECT_TRUE(t->gameObject()->activeSelf());
    EXPECT_EQ(Expr<bool>("TikoMainPanel.behaviour.IsOpen"), false);
    // The screen changes while the panel is away. Opening has to use the stored position:
    // subtracting an offset taken from the new width, 2000 + 1000, would leave the panel 920 too
    // far left.
    w_->SetScreenSize(2000, 1000);
    t->gameObject()->SetActive(false);
    ASSERT_EQ(Lua("TikoMainPanel.behaviour:OpenUI()"), "");
    EXPECT_TRUE(t->gameObject()->activeSelf()) << "the script behaviour reactivates its object";
    EXPECT_FLOAT_EQ(t->position().x, start.x);
    EXPECT_FLOAT_EQ(t->position().y, start.y);
    EXPECT_EQ(Expr<bool>("TikoMainPanel.behaviour.IsOpen"), true);
}

TEST_F(Panels, ClickHandlersCanBeRemovedAndRegisteredAgain) {
    ASSERT_TRUE(Create());
    ASSERT_TRUE(FramesUntil([&] { return Panel() != nullptr; }));
    auto* button = Panel()->Find("BtnStart")->gameObject()->GetComponent<engine::Button>();
    // start and title are globals on purpose, since later pieces of Lua in this test use them. A
    // nil object or a nil function is passed over without an error.
    ASSERT_EQ(Lua(R"(
        clicks = {}
        local b = TikoMainPanel.behaviour
        start = TikoMainPanel.gameObject.transform:Find('BtnStart').gameObject
        title = TikoMainPanel.gameObject.transform:Find('Title').gameObject
        b:AddClick(start, function(go) clicks[#clicks + 1] = 'first:' .. go.name end)
        b:AddClick(nil, function() end)
        b:AddClick(start, nil)
    )"),
              "");
    button->onClick.Invoke();
    EXPECT_EQ(Expr<std::string>("table.concat(clicks, ',')"), "first:BtnStart");

    // An object takes one handler at a time. A second one is an error and does not replace the
    // first; an object without a Button is an error too.
    EXPECT_NE(Lua("TikoMainPanel.behaviour:AddClick(start, function() end)").find("already registered"),
              std::string::npos);
    EXPECT_NE(Lua("TikoMainPanel.behaviour:AddClick(title, function() end)").find("no Button"),
              std::string::npos);

    // Removing a click from an object that never had one does nothing, so scripts need not keep
    // count.
    ASSERT_EQ(Lua("TikoMainPanel.behaviour:RemoveClick(start); TikoMainPanel.behaviour:RemoveClick(title)"),
              "");
    button->onClick.Invoke();
    EXPECT_EQ(Expr<std::string>("table.concat(clicks, ',')"), "first:BtnStart");
    // Once its handler is removed, the same object can take a new one, and only that one answers
    // the next click.
    ASSERT_EQ(Lua("TikoMainPanel.behaviour:AddClick(start, function() clicks[#clicks + 1] = 'second' end)"),
              "");
    button->onClick.Invoke();
    EXPECT_EQ(Expr<std::string>("table.concat(clicks, ',')"), "first:BtnStart,second");
    ASSERT_EQ(Lua("TikoMainPanel.behaviour:ClearClick()"), "");
    button->onClick.Invoke();
    EXPECT_EQ(Expr<std::string>("table.concat(clicks, ',')"), "first:BtnStart,second");
    // The listeners are gone from the button itself, not merely left there without effect.
    EXPECT_EQ(button->onClick.ListenerCount(), 0u);
}

TEST_F(Panels, AHandlerRemovingItselfWhileClickedIsSafe) {
    ASSERT_TRUE(Create());
    ASSERT_TRUE(FramesUntil([&] { return Panel() != nullptr; }));
    auto* button = Panel()->Find("BtnStart")->gameObject()->GetComponent<engine::Button>();
    // The handler takes its own listener away while Invoke is still running it. The first click
    // has to finish normally and the second finds nothing, so n stays 1.
    ASSERT_EQ(Lua(R"(
        n = 0
        local start = TikoMainPanel.gameObject.transform:Find('BtnStart').gameObject
        TikoMainPanel.behaviour:AddClick(start, function(go) n = n + 1; TikoMainPanel.behaviour:RemoveClick(go) end)
    )"),
              "");
    button->onClick.Invoke();
    button->onClick.Invoke();
    EXPECT_EQ(Expr<int>("n"), 1);
}

// The bundle name is the object's name without "Panel", in lower case, plus the ending. Every
// "Panel" is cut, not just the last: PanelTikoPanelX becomes TikoX and then tikox.vexa3d. Panel
// objects and bundles have to keep to this rule for closing to unload the right file.
TEST(PanelBundles, ABehaviourUnloadsTheBundleItsPanelCameFrom) {
    const struct {
        const char* object;
        const char* bundle;
    } cases[] = {
        {"TikoMainPanel", "tikomain.vexa3d"},
        {"TikoSpecialCharacterWinePanel", "tikospecialcharacterwine.vexa3d"},
        {"TikoLuckyHongBaoPanel", "tikoluckyhongbao.vexa3d"},
        {"PanelTikoPanelX", "tikox.vexa3d"},
    };
    for (auto& c : cases) EXPECT_EQ(LuaBehaviour::BundleOf(c.object), c.bundle) << c.object;
}

// The plain base class moves its object as the script behaviour does, here from 3 to 2083 and
// back, but it does not switch the object on. After OpenUI, IsOpen is true although the object is
// still inactive.
TEST(BasePanel, HidesAndShowsWithoutActivating) {
    TestWorld w;
    auto* go = engine::GameObject::Create("Plain");
    go->transform()->position({3, 4, 5});
    auto* p = go->AddComponent<BasePanel>();
    p->CloseUI();
    EXPECT_FLOAT_EQ(go->transform()->position().x, 3 + 1080 + 1000);
    EXPECT_FALSE(p->IsOpen);
    go->SetActive(false);
    p->OpenUI();
    EXPECT_FALSE(go->activeSelf());
    EXPECT_FLOAT_EQ(go->transform()->position().z, 5);
    EXPECT_TRUE(p->IsOpen);
}

}  // namespace
}  // namespace sizzle
