// CopyBtn: the day-count panel and the saved counters (also across a restart on the same data
// folder), the picture download with good and broken answers, clipboard and browser, copies and
// the bundle table it keeps.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/hooks.h"
#include "engine/files.h"
#include "engine/prefs.h"
#include "engine/registry.h"
#include "engine/sprite.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "platform/simulated_phone.h"
#include "platform/url_opener.h"
#include "scripting/resource_manager.h"
#include "tests/scripting/test_bundles_support.h"
#include "tests/support/test_world.h"
#include "ui/copy_btn.h"
#include "ui/register_widgets.h"

namespace {

using engine::GameObject;
using sizzle::CopyBtn;
using sizzle::testing::TempDir;
using sizzle::testing::TestWorld;
using sizzle::testing::TestWorldOptions;

// The scene the day-count panel lives in: the copy button with its loading screen, the panel
// (with or without a canvas group) and its effect.
struct DayScene {
    // Needs a live TestWorld. The loading screen starts hidden, so the day-count routine does not
    // wait for it unless a test turns it on, and the panel and effect start hidden so that their
    // appearing can be seen.
    explicit DayScene(bool withGroup = true) {
        sizzle::RegisterWidgetComponents();
        btn = GameObject::Create("CopyBtn")->AddComponent<CopyBtn>();
        loading = GameObject::Create("LoadingPanel", nullptr, true);
        loading->SetActive(false);
        // This is the object whose active state holds the routine back.
        btn->theLoadingPanel = loading;
        panel = GameObject::Create("DayCountPanel", nullptr, true);
        if (withGroup) group = panel->AddComponent<engine::CanvasGroup>();
        panel->SetActive(false);
        vfx = GameObject::Create("DayVfx");
        vfx->SetActive(false);
    }
    // The callback captures this scene, so the scene has to stay alive until the routine has
    // ended. Returns false when the day count is refused.
    bool Show(int day) {
        return CopyBtn::SetCountDay([this] { ++actions; }, day, panel, vfx);
    }
    CopyBtn* btn;
    GameObject* loading;
    GameObject* panel;
    engine::CanvasGroup* group = nullptr;
    GameObject* vfx;
    // How often the routine's final callback has run, which should be once per accepted Show.
    int actions = 0;
};

TEST(CopyBtnDayCount, ShownOncePerDayCount) {
    TestWorld w;
    DayScene s;
    EXPECT_TRUE(s.Show(3));
    EXPECT_TRUE(s.panel->activeSelf());
    // Stored as soon as the panel is accepted, before the routine has run.
    EXPECT_EQ(engine::PlayerPrefs::GetInt("DayCount"), 3);
    // A full showing takes about 4 s, made up of 1 s before the effect, 2 s of hold and 1 s of
    // fading, so 6 s covers it with room to spare.
    w.Run(6);
    EXPECT_FALSE(s.panel->activeSelf());
    EXPECT_EQ(s.actions, 1);

    EXPECT_FALSE(s.Show(3)) << "the same day count again";
    w.Run(6);
    EXPECT_FALSE(s.panel->activeSelf());
    EXPECT_EQ(s.actions, 1) << "a refused panel runs no routine";

    EXPECT_TRUE(s.Show(4));
    w.Run(6);
    EXPECT_EQ(s.actions, 2);
}

TEST(CopyBtnDayCount, WaitsForTheLoadingScreenThenHoldsAndFades) {
    TestWorld w;
    DayScene s;
    s.loading->SetActive(true);
    // Any value other than 1 will do: it shows that the routine itself sets full alpha before the
    // hold.
    s.group->alpha = 0.3f;
    ASSERT_TRUE(s.Show(1));
    // Longer than a whole showing, so only the loading screen can be what keeps the effect from
    // starting.
    w.Run(5);
    EXPECT_FALSE(s.vfx->activeSelf()) << "no effect while the loading screen is up";
    EXPECT_TRUE(s.panel->activeSelf());

    s.loading->SetActive(false);
    w.Run(0.9);
    EXPECT_FALSE(s.vfx->activeSelf()) << "the effect starts 1 s after the loading screen went";
    w.Run(0.2);
    EXPECT_TRUE(s.vfx->activeSelf());
    EXPECT_FLOAT_EQ(s.group->alpha, 1) << "full alpha for the hold";
    w.Run(1.8);
    EXPECT_FLOAT_EQ(s.group->alpha, 1);
    // Now 3.6 s after the loading screen went. The fade began at 3 s, so alpha stands near 0.4,
    // and the limits leave room for frame length.
    w.Run(0.7);
    EXPECT_GT(s.group->alpha, 0.2f);
    EXPECT_LT(s.group->alpha, 0.8f) << "fading at 1 per second";
    EXPECT_EQ(s.actions, 0);
    w.Run(0.6);
    EXPECT_FALSE(s.panel->activeSelf());
    EXPECT_GE(s.group->alpha, 0) << "alpha ends at 0, not below";
    EXPECT_EQ(s.actions, 1);
}

TEST(CopyBtnDayCount, WithoutCanvasGroupHidesAfterTheHold) {
    TestWorld w;
    DayScene s(/*withGroup=*/false);
    ASSERT_TRUE(s.Show(2));
    // With nothing to fade, the panel goes at the end of the hold, 1 + 2 = 3 s after the start.
    // The checks sit at 2.9 and 3.2 s.
    w.Run(2.9);
    EXPECT_TRUE(s.panel->activeSelf());
    w.Run(0.3);
    EXPECT_FALSE(s.panel->activeSelf());
    EXPECT_EQ(s.actions, 1);
}

TEST(CopyBtnDayCount, PanelGoneMidwayStillEndsTheRoutine) {
    TestWorld w;
    DayScene s;
    ASSERT_TRUE(s.Show(5));
    // In the middle of the hold, so the routine still has to touch the panel after it is gone. It
    // must notice that and go on to the callback.
    w.Run(1.5);
    engine::Destroy(s.panel);
    w.Run(5);
    EXPECT_EQ(s.actions, 1);
    // Without any copy button or panel the day count is still recorded.
    EXPECT_FALSE(CopyBtn::SetCountDay({}, 5, nullptr, nullptr));
    // A new day count is accepted even with no callback, panel or effect. The run that follows
    // gives whatever it started the time to trip over the missing objects.
    EXPECT_TRUE(CopyBtn::SetCountDay({}, 6, nullptr, nullptr));
    w.Run(5);
}

TEST(CopyBtnDayCount, AStoredTextIsNotADayCount) {
    TestWorld w;
    DayScene s;
    engine::PlayerPrefs::SetString("DayCount", "3");
    EXPECT_TRUE(s.Show(3)) << "a text under the key is no day count";
    // The default of -1 would come back if the key still held a text, so a 3 shows that Show
    // replaced it with a number.
    EXPECT_EQ(engine::PlayerPrefs::GetInt("DayCount", -1), 3);
    EXPECT_FALSE(s.Show(3));
    w.Run(6);
}

TEST(CopyBtnSavedCounters, SurviveARestartOnTheSameDataFolder) {
    // Declared before both worlds, so the folder outlives them.
    TempDir dir;
    TestWorldOptions o;
    o.dataRoot = dir.path();
    {
        // This world is gone at the closing brace, before the next one opens on the same folder,
        // and that is the restart. Whatever the second world finds must therefore have come from
        // the folder.
        TestWorld w(o);
        DayScene s;
        EXPECT_FALSE(CopyBtn::SaveSystemHasKey("ShareCount"));
        // A missing key reads as 0, so only SaveSystemHasKey can tell it from a stored 0.
        EXPECT_EQ(CopyBtn::SaveSystemReadKey("ShareCount"), 0);
        CopyBtn::SaveSystemSaveKey("ShareCount", 7);
        CopyBtn::SaveSystemSaveKey("Negative", -2);
        EXPECT_TRUE(s.Show(9));
        w.Run(6);
    }
    TestWorld w(o);
    DayScene s;
    EXPECT_TRUE(CopyBtn::SaveSystemHasKey("ShareCount"));
    EXPECT_EQ(CopyBtn::SaveSystemReadKey("ShareCount"), 7);
    EXPECT_EQ(CopyBtn::SaveSystemReadKey("Negative"), -2);
    EXPECT_FALSE(s.Show(9)) << "the day count shown before the restart";
    EXPECT_FALSE(s.panel->activeSelf());
    EXPECT_TRUE(s.Show(10));
    w.Run(6);
}

// ---------------------------------------------------------------- picture download

struct PictureFiles {
    // Writes one small valid PNG, and beside it a file with just the first half of the same bytes,
    // which begins like a picture but cannot be read to its end.
    PictureFiles() {
        auto tex = engine::Texture2D::Create(6, 4);
        tex->SetPixel32(0, 0, {255, 0, 0, 255});
        auto png = tex->EncodeToPNG();
        good = dir.path() + "/pic.png";
        broken = dir.path() + "/broken.png";
        // The stream is a temporary, so the file is flushed and closed when the statement ends and
        // is complete before anything reads it.
        std::ofstream(good, std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
        std::string half(reinterpret_cast<const char*>(png.data()), png.size() / 2);
        std::ofstream(broken, std::ios::binary) << half;
    }
    // Owns the folder, so the object has to live until the downloads from it are over.
    TempDir dir;
    std::string good, broken;
};

// The name "before" is a marker: a failed download must leave it as it is.
engine::Image* NewImage(const char* name) {
    auto* image = GameObject::Create(name, nullptr, true)->AddComponent<engine::Image>();
    image->spriteName = "before";
    return image;
}

TEST(CopyBtnChangeSprite, SetsThePictureOnEveryImageStillThere) {
    TestWorld w;
    PictureFiles files;
    auto* a = NewImage("A");
    auto* b = NewImage("B");
    auto* gone = NewImage("Gone");
    // The scripts' addresses come with escaped slashes.
    std::string address = "file://" + files.good;
    // Puts a backslash in front of the last slash, so the address ends in \/pic.png and loads only
    // if the escape is removed.
    address.insert(address.rfind('/'), "\\");
    // The image to be destroyed stands between the other two. It goes before a frame has run, so
    // the picture arrives with one target missing, and b is reached only if the loop gets past the
    // gap.
    CopyBtn::ChangeSprite(address, {a, gone, b});
    engine::Destroy(gone->gameObject());
    ASSERT_TRUE(w->RunUntil([&] { return b->sprite() != nullptr && b->sprite()->texture; }, 5));
    for (auto* image : {a, b}) {
        engine::Sprite* sp = image->sprite();
        ASSERT_NE(sp, nullptr);
        ASSERT_TRUE(sp->texture);
        EXPECT_EQ(sp->texture->width(), 6);
        EXPECT_EQ(sp->texture->height(), 4);
        EXPECT_FLOAT_EQ(sp->rect.width, 6);
        EXPECT_EQ(sp->pivot, engine::Vector2(0.5f, 0.5f));
    }
    // One sprite is made per download and shared by the images, not one for each.
    EXPECT_EQ(a->sprite(), b->sprite());
}

TEST(CopyBtnChangeSprite, FailedOrBrokenDownloadsLeaveTheImages) {
    TestWorld w;
    PictureFiles files;
    for (std::string address : {"file://" + files.broken, "file://" + files.dir.path() + "/missing.png",
                                std::string("http://127.0.0.1:9/pic.png"), std::string("")}) {
        auto* image = NewImage("Image");
        // Taken before the download starts; comparing the pointer afterwards also catches a sprite
        // that was swapped for an empty one.
        auto before = image->spritePtr();
        CopyBtn::ChangeSprite(address, {image});
        w.Run(1);
        EXPECT_EQ(image->spritePtr(), before) << address;
        EXPECT_EQ(image->spriteName, "before") << address;
    }
}

// ---------------------------------------------------------------- clipboard, browser, copies

TEST(CopyBtnUtilities, ClipboardBrowserAndCopies) {
    TestWorld w;
    sizzle::RegisterWidgetComponents();
    platform::Profile p;
    p.crash_handler = false;
    auto& phone = platform::InstallSimulatedPhone(w.world(), p);
    // The text mixes Chinese with separator characters and must reach the clipboard unchanged.
    CopyBtn::CopySomething("邀请码 AB12|#$#");
    EXPECT_EQ(phone.record().clipboard, "邀请码 AB12|#$#");

    const std::vector<std::string>& opened = platform::UrlOpener::Of(*engine::World::Current()).Opened();
    CopyBtn::OpenWeb("https://example.invalid/policy?a=1&b=2");
    EXPECT_EQ(opened, std::vector<std::string>{"https://example.invalid/policy?a=1&b=2"});

    auto* parent = GameObject::Create("Parent");
    auto* original = GameObject::Create("Item");
    auto* inner = GameObject::Create("Inner", original->transform());
    auto* btn = original->AddComponent<CopyBtn>();
    // Points at a child of the original, which is the case where a plain copy of the field would
    // leave the new button tied to the old object.
    btn->theLoadingPanel = inner;
    GameObject* copy = CopyBtn::Generate(original, parent->transform());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->transform()->parent(), parent->transform());
    auto* copied = copy->GetComponent<CopyBtn>();
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->theLoadingPanel.get(), copy->transform()->Find("Inner")->gameObject())
        << "references inside the copy point into the copy";
    // Generate creates a second CopyBtn, and with it the shared instance moves from the original
    // to the copy.
    EXPECT_EQ(CopyBtn::instance(), copied) << "the latest one created";
    EXPECT_EQ(CopyBtn::Generate(nullptr, parent->transform()), nullptr);

    int calls = 0;
    CopyBtn::TestAction([&] { ++calls; });
    // An empty action is accepted and does nothing, so the count stays at 1.
    CopyBtn::TestAction({});
    EXPECT_EQ(calls, 1);
}

TEST(CopyBtnBundles, FollowsTheManagersLiveTableWithoutHoldingBundles) {
    TestWorld w;
    sizzle::RegisterWidgetComponents();
    GameObject::Create("CopyBtn")->AddComponent<CopyBtn>();
    // There is no table until a bundle has been fetched or one is handed over.
    EXPECT_EQ(CopyBtn::theLoadedAssetBundles(), nullptr);
    bundletest::BundleShelf shelf;
    shelf.Put("panels/shop.vexa3d", {bundletest::Prefab("ShopPanel")});
    shelf.WriteManifest();
    auto* rm = GameObject::Create("GameManager")->AddComponent<sizzle::ResourceManager>();
    sizzle::ResourceManager::SetBundleBaseURL(shelf.base());
    bool ready = false, loaded = false;
    rm->Initialize("StreamingAssets", [&] { ready = true; });
    ASSERT_TRUE(w->RunUntil([&] { return ready; }, 5));
    // Asked for by the short name; the table files the bundle under its full path,
    // panels/shop.vexa3d.
    rm->LoadPrefab("shop", "ShopPanel", [&](const engine::AssetList&) { loaded = true; });
    ASSERT_TRUE(w->RunUntil([&] { return loaded; }, 5));

    const auto* table = CopyBtn::theLoadedAssetBundles();
    // Comparing addresses shows that CopyBtn refers to the manager's own table, which is why the
    // unload below is visible through it at once.
    ASSERT_EQ(table, &rm->m_LoadedAssetBundles) << "handed over by the fetch";
    ASSERT_TRUE(table->contains("panels/shop.vexa3d"));
    // A weak pointer, so the test does not keep the bundle alive itself and expired() can tell
    // whether anything else does.
    std::weak_ptr<engine::AssetBundle> bundle = table->at("panels/shop.vexa3d").m_AssetBundle;
    rm->UnloadAssetBundle("shop", true);
    EXPECT_FALSE(CopyBtn::theLoadedAssetBundles()->contains("panels/shop.vexa3d"));
    EXPECT_TRUE(bundle.expired()) << "an unloaded bundle leaves memory";

    // A table from elsewhere is kept as it was given.
    std::shared_ptr<engine::AssetBundle> none;
    sizzle::ResourceManager::BundleTable other{{"x.vexa3d", {none, 0}}};
    CopyBtn::SetBundleInfo(other);
    // Emptying the original after handing it over shows that CopyBtn took a copy: its table still
    // has the one entry.
    other.clear();
    ASSERT_NE(CopyBtn::theLoadedAssetBundles(), nullptr);
    EXPECT_EQ(CopyBtn::theLoadedAssetBundles()->size(), 1u);

    // Handing over the manager's own table makes CopyBtn follow the live one again, so it must
    // stop returning it once the manager is destroyed, or callers would read freed memory.
    CopyBtn::SetBundleInfo(rm->m_LoadedAssetBundles);
    engine::Destroy(rm->gameObject());
    w.Frame();
    EXPECT_EQ(CopyBtn::theLoadedAssetBundles(), nullptr) << "nothing once its manager is gone";
}

}  // namespace
