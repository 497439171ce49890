// End-to-end boots against the in-process devserver: the package built by the pack tool, the
// hot update from the server's build of changed assets, the scripts up to Game.OnInitOK.
#include <algorithm>
#include <functional>

#include "base/hooks.h"
#include "net/http_api_manager.h"
#include "scripting/app_facade.h"
#include "sdk/sdk_manager.h"
#include "tests/boot/test_boot_env.h"
#include "tests/scripting/test_bundles_support.h"

namespace boottest {
namespace {

using sizzle::GameManager;

// Substring search over the errors this World has logged, so a test can name the telling part of a
// message without repeating its full text.
bool ErrorHas(TestWorld& w, const std::string& needle) {
    for (auto& line : w->log().Errors())
        if (line.find(needle) != std::string::npos) return true;
    return false;
}

// What Trace() returns after a complete boot: the BootTrace entries in run order, joined with
// commas. The "Why v2" entry comes from the line DefaultChange appends to Logic/Why.lua on the
// server only, so seeing it proves that the downloaded script ran and not the packaged one.
const char* kFullTrace = "Main.lua,Main,Logic/Game,Logic/Why,Why v2,KScripts/KMain,Game.OnInitOK";

// The device folder is new here, so the whole package is extracted first, and then only what the
// server's list shows as different is downloaded.
TEST(Boot, FirstBootExtractsDownloadsTheChangesAndReachesOnInitOK) {
    BootEnv env;
    ASSERT_TRUE(env.started());
    const std::string packageList = ReadText(env.package() + "/files.txt");
    const std::string serverList = ReadText(env.updateDir() + "files.txt");
    // The expected downloads are worked out from the two lists, so fixture changes need no edits
    // here. An empty result would leave the download checks with nothing to prove, and
    // changed.front() below needs an entry.
    const auto changed = ChangedPaths(packageList, serverList);
    ASSERT_FALSE(changed.empty());

    auto w = env.Boot();
    std::vector<std::string> bar;
    // Set after the scene is built and before the first Step, since the boot itself runs on the
    // frames that StepUntil makes.
    sizzle::Hooks::Current().ChangeProgress = [&](float from, float to, const std::string& text, bool) {
        // std::to_string gives six decimals, so 0.1f becomes "0.100000" and is cut to "0.1". Float
        // rounding thus never reaches the comparison.
        bar.push_back(std::to_string(from).substr(0, 3) + "-" + std::to_string(to).substr(0, 3) + " " + text);
    };
    ASSERT_TRUE(StepUntil(w->world(), BootEnded));
    GameManager* gm = Game();
    EXPECT_EQ(gm->phase(), GameManager::Phase::Ready) << gm->failure();
    EXPECT_TRUE(GameManager::Initialized());
    EXPECT_EQ(Trace(), kFullTrace);
    // The whole vector is compared, so an extra, missing or reordered progress step fails too.
    EXPECT_EQ(bar, (std::vector<std::string>{"0.1-0.2 检查资源", "0.2-0.3 更新资源", "0.3-0.8 更新资源"}));

    std::vector<engine::FileListEntry> packaged;
    ASSERT_TRUE(engine::ParseFileList(packageList, packaged));
    EXPECT_EQ(gm->extractedCount(), static_cast<int>(packaged.size()));
    EXPECT_EQ(gm->downloadedCount(), static_cast<int>(changed.size()));
    for (auto& e : packaged) {
        const bool wasChanged = std::find(changed.begin(), changed.end(), e.path) != changed.end();
        // Each changed file is requested exactly once and an unchanged one not at all: its
        // extracted copy already matches the server's MD5.
        EXPECT_EQ(env.server().RequestCount("HotUpdate/1/" + e.path), wasChanged ? 1 : 0) << e.path;
    }
    // The data folder now mirrors the server's build, list included.
    EXPECT_EQ(ReadText(env.dataDir() + "files.txt"), serverList);
    // Compared with the server's bytes, because for these paths the extracted copy was the older
    // one.
    for (auto& path : changed)
        EXPECT_EQ(ReadText(env.dataDir() + path), ReadText(env.updateDir() + path)) << path;

    EXPECT_TRUE(w->LogHas("KM00007"));
    // The text stops at "?v=", so the value that follows in the query is not checked.
    EXPECT_TRUE(w->LogHas("LoadUpdate---->>>" + env.server().UpdateUrl() + "files.txt?v="));
    EXPECT_TRUE(w->LogHas("Initialize OK!!!"));
    ASSERT_NE(MessageView(), nullptr);
    EXPECT_EQ(MessageView()->lastMessage(), "更新完成!!");
    const auto& m = MessageView()->messages();
    // lastMessage() shows just the final text, so the earlier extraction messages are looked up in
    // the view's history.
    EXPECT_NE(std::find(m.begin(), m.end(), "解包完成!!!"), m.end());
    EXPECT_NE(std::find(m.begin(), m.end(), "正在解包文件:>lua/lua.vexa3d"), m.end());
    // Ends at "?v=" and is matched with rfind(..., 0) == 0, which holds only when the message
    // starts with it.
    const std::string downloading = "downloading>>" + env.server().UpdateUrl() + changed.front() + "?v=";
    EXPECT_TRUE(
        std::any_of(m.begin(), m.end(), [&](const std::string& s) { return s.rfind(downloading, 0) == 0; }));
}

// Both Worlds share one BootEnv and so one device folder. The first lives in its own scope, so it
// is gone before the second opens that folder.
TEST(Boot, SecondBootSkipsExtractionAndDownloadsNothing) {
    BootEnv env;
    ASSERT_TRUE(env.started());
    {
        auto first = env.Boot();
        ASSERT_TRUE(StepUntil(first->world(), BootEnded));
        ASSERT_EQ(Game()->phase(), GameManager::Phase::Ready) << Game()->failure();
    }
    // The server's counters run on for as long as env lives, so the second boot is measured
    // against these values and not against zero.
    const int listFetches = env.server().RequestCount("HotUpdate/1/files.txt");
    const int logicFetches = env.server().RequestCount("HotUpdate/1/lua/lua_logic.vexa3d");

    auto second = env.Boot();
    ASSERT_TRUE(StepUntil(second->world(), BootEnded));
    GameManager* gm = Game();
    EXPECT_EQ(gm->phase(), GameManager::Phase::Ready) << gm->failure();
    EXPECT_EQ(gm->extractedCount(), 0);
    EXPECT_EQ(gm->downloadedCount(), 0);
    // The list is fetched again on the second boot, since it is what tells whether anything
    // changed. The bundle it lists is not.
    EXPECT_EQ(env.server().RequestCount("HotUpdate/1/files.txt"), listFetches + 1);
    EXPECT_EQ(env.server().RequestCount("HotUpdate/1/lua/lua_logic.vexa3d"), logicFetches);
    EXPECT_FALSE(second->LogHas("正在解包文件"));
    // "Why v2" is still in the trace although nothing was downloaded, so the script came from the
    // data folder the first boot left.
    EXPECT_EQ(Trace(), kFullTrace);
}

// Extracted files are not flushed to disk one by one: what a power cut leaves damaged is caught
// by the next boot's MD5 check against the server's list and fetched again.
TEST(Boot, ADamagedDataFileIsFetchedAgainByTheNextBoot) {
    const std::string path = "lua/lua_logic.vexa3d";
    // Three kinds of damage, from the obvious to the subtle: no bytes, half the bytes, and the
    // same size with other content. A check of existence or size alone would miss the last.
    const std::vector<std::pair<std::string, std::function<std::string(std::string)>>> damage = {
        {"emptied", [](std::string) { return std::string(); }},
        {"cut short", [](std::string s) { return s.substr(0, s.size() / 2); }},
        {"one byte changed",
         [](std::string s) {
             // Flipping one bit always yields a different byte and keeps the length. The index is
             // in range because the caller asserts that the file is not empty.
             s[s.size() / 2] ^= 0x20;
             return s;
         }},
    };
    // A fresh environment for each kind, so neither the damage nor the request counts carry over
    // to the next.
    for (const auto& [name, spoil] : damage) {
        BootEnv env;
        ASSERT_TRUE(env.started());
        {
            auto first = env.Boot();
            ASSERT_TRUE(StepUntil(first->world(), BootEnded));
            ASSERT_EQ(Game()->phase(), GameManager::Phase::Ready) << Game()->failure();
        }
        const std::string good = ReadText(env.dataDir() + path);
        ASSERT_FALSE(good.empty());
        WriteText(env.dataDir() + path, spoil(good));
        const int fetches = env.server().RequestCount("HotUpdate/1/" + path);

        auto again = env.Boot();
        ASSERT_TRUE(StepUntil(again->world(), BootEnded));
        EXPECT_EQ(Game()->phase(), GameManager::Phase::Ready) << name << ": " << Game()->failure();
        // The scripts folder and the list are still there, so the damage does not trigger a new
        // extraction. The file comes back by download alone.
        EXPECT_EQ(Game()->extractedCount(), 0) << name;
        EXPECT_EQ(env.server().RequestCount("HotUpdate/1/" + path), fetches + 1) << name;
        // The first boot left the server's bytes in this file, so the repaired copy must equal
        // what was read before the damage.
        EXPECT_EQ(ReadText(env.dataDir() + path), good) << name;
        EXPECT_EQ(Trace(), kFullTrace) << name;
    }
}

// Losing either one is enough to treat the data folder as not extracted, even if the other is
// intact.
TEST(Boot, DataFolderMissingItsScriptsOrListIsExtractedAgain) {
    for (const std::string gone : {"lua", "files.txt"}) {
        BootEnv env;
        ASSERT_TRUE(env.started());
        {
            auto first = env.Boot();
            ASSERT_TRUE(StepUntil(first->world(), BootEnded));
        }
        // remove_all serves both cases, as it deletes a directory with its contents as well as a
        // single file.
        fs::remove_all(env.dataDir() + gone);
        // A marker the boot has no reason to touch: it can disappear only if the folder is cleared
        // as a whole and not just overwritten.
        WriteText(env.dataDir() + "stale.txt", "left over");
        auto again = env.Boot();
        ASSERT_TRUE(StepUntil(again->world(), BootEnded));
        EXPECT_EQ(Game()->phase(), GameManager::Phase::Ready) << gone;
        EXPECT_GT(Game()->extractedCount(), 0) << gone;
        EXPECT_FALSE(fs::exists(env.dataDir() + "stale.txt"))
            << "the folder is deleted before extracting; " << gone;
    }
}

// A list that must stop the boot: the failure message ends it, the scripts never start, and
// nothing is written outside the data folder.
struct BadUpdate {
    // Labels the assertions and also selects a check: a name containing "sign" gets the comparison
    // of the local list at the end of the loop.
    const char* name;
    // Runs on the published server files before the World exists, so the boot sees nothing but the
    // spoiled state.
    std::function<void(BootEnv&)> spoil;
    std::string expectedMessage;  // "" = "更新失败!>" + the data folder + `localFile`
    // When set, it replaces expectedMessage, and the file must be absent afterwards. When it is
    // null and expectedMessage is empty, only the start of the failure text is compared.
    const char* localFile;
};

TEST(Boot, UnsafeOrTamperedUpdateStopsTheBoot) {
    const std::vector<BadUpdate> cases = {
        {"climbing path",
         [](BootEnv& e) {
             // PublishList signs the new text with the test key, so the signature holds and the
             // path itself has to stop the boot.
             e.PublishList(ReadText(e.updateDir() + "files.txt") + "../escape.txt|" + engine::Md5Hex("x") +
                           "\n");
         },
         "更新失败!>../escape.txt", nullptr},
        {"absolute path",
         [](BootEnv& e) {
             // The target lies under the test's own root, so a file written there would show up in
             // the search for escape.txt below.
             e.PublishList(ReadText(e.updateDir() + "files.txt") + e.root() + "/escape.txt|" +
                           engine::Md5Hex("x") + "\n");
         },
         "", nullptr},
        {"wrong MD5",
         [](BootEnv& e) { WriteText(e.updateDir() + "lua/lua_logic.vexa3d", "not the listed bytes"); }, "",
         "lua/lua_logic.vexa3d"},
        {"bad signature",
         [](BootEnv& e) {
             // '0' becomes '1' and anything else becomes '0', so the first character always
             // changes while the length stays the same.
             std::string sig = ReadText(e.updateDir() + "files.txt.sig");
             sig[0] = sig[0] == '0' ? '1' : '0';
             WriteText(e.updateDir() + "files.txt.sig", sig);
         },
         "更新失败!>", nullptr},
        {"list signed by another key",
         [](BootEnv& e) {
             // A genuine signature over the exact list, but from a fresh key pair, while the World
             // is given the public half of env's key.
             const std::string list = ReadText(e.updateDir() + "files.txt");
             WriteText(e.updateDir() + "files.txt.sig",
                       engine::SignDetached(list, engine::GenerateSigningKey()));
         },
         "更新失败!>", nullptr},
        {"list changed after signing",
         [](BootEnv& e) {
             // With false the earlier .sig stays in place, so it no longer belongs to the text
             // beside it.
             e.PublishList(ReadText(e.updateDir() + "files.txt") + "extra.txt|" + engine::Md5Hex("x") + "\n",
                           false);
         },
         "更新失败!>", nullptr},
        {"list not fetched",
         [](BootEnv& e) {
             // The package's own list is on the device by then, yet the boot must fail and not
             // carry on with it.
             e.server().SetFault(devserver::Fault::Status500, -1, 0, "HotUpdate/1/files.txt",
                                 devserver::Target::Files);
         },
         "更新失败!>", nullptr},
    };
    for (const auto& c : cases) {
        BootEnv env;
        ASSERT_TRUE(env.started());
        c.spoil(env);
        auto w = env.Boot();
        ASSERT_TRUE(StepUntil(w->world(), BootEnded)) << c.name;
        GameManager* gm = Game();
        EXPECT_EQ(gm->phase(), GameManager::Phase::Failed) << c.name;
        EXPECT_FALSE(GameManager::Initialized()) << c.name;
        std::string expected = c.expectedMessage;
        // For the wrong MD5 case this gives "更新失败!>" followed by the data folder and
        // "lua/lua_logic.vexa3d".
        if (c.localFile) expected = std::string("更新失败!>") + env.dataDir() + c.localFile;
        if (!expected.empty())
            EXPECT_EQ(gm->failure(), expected) << c.name;
        else
            EXPECT_EQ(gm->failure().rfind("更新失败!>", 0), 0u) << c.name;
        EXPECT_EQ(MessageView()->lastMessage(), gm->failure()) << c.name;
        EXPECT_FALSE(w->LogHas("Initialize OK!!!")) << c.name;
        EXPECT_EQ(Trace(), "") << c.name;
        // A few frames later nothing moved on.
        w->Run(1);
        EXPECT_EQ(gm->phase(), GameManager::Phase::Failed) << c.name;
        // Only file paths are searched, so the mention of escape.txt inside the published list
        // does not count.
        for (auto& f : engine::ListFiles(env.root()))
            EXPECT_EQ(f.find("escape.txt"), std::string::npos) << c.name << ": " << f;
        if (c.localFile) {
            EXPECT_FALSE(fs::exists(env.dataDir() + c.localFile)) << c.name << ": a bad download is not kept";
        }
        // Matches "bad signature", "list signed by another key" and "list changed after signing".
        // A new case with "sign" in its name gets this check as well.
        if (std::string(c.name).find("sign") != std::string::npos) {
            // Extraction has already put the package's list in the data folder, and it differs
            // from the server's, so equality shows that it was not overwritten.
            EXPECT_EQ(ReadText(env.dataDir() + "files.txt"), ReadText(env.package() + "/files.txt"))
                << c.name << ": an unverified list never replaces the local one";
        }
    }
}

TEST(Boot, WithoutAKeyTheListIsNotChecked) {
    BootEnv env;
    ASSERT_TRUE(env.started());
    // Would fail the check if it were read. The request count of zero below shows that it is not
    // even fetched.
    WriteText(env.updateDir() + "files.txt.sig", "garbage");
    auto w = env.Boot(/*checkSignature=*/false);
    ASSERT_TRUE(StepUntil(w->world(), BootEnded));
    EXPECT_EQ(Game()->phase(), GameManager::Phase::Ready) << Game()->failure();
    EXPECT_EQ(env.server().RequestCount("HotUpdate/1/files.txt.sig"), 0);
}

// Broken script bundles and scripts: logged, and the boot goes on to Game.OnInitOK.
TEST(Boot, BrokenBundlesAndScriptsAreLoggedAndTheBootGoesOn) {
    // This edit takes the place of DefaultChange, so there is no "Why v2" line here. The doubled
    // "=" is a Lua syntax error, and the package keeps the working script.
    BootEnv env([](const std::string& assets) {
        WriteText(assets + "/lua/Logic/Why.lua", "BootTrace[#BootTrace + 1] = = 'broken'\n");
    });
    ASSERT_TRUE(env.started());
    // PublishFile lists the new MD5 and signs the list again, so the download is accepted and the
    // damage shows only when the bundle is opened.
    env.PublishFile("lua/lua_view.vexa3d", "this is not a zip archive");
    env.PublishFile("lua/lua_kscripts.vexa3d",
                    bundletest::RawZip({{"assets/KMain.lua.bytes", "KMain = {}"}}));
    auto w = env.Boot();
    ASSERT_TRUE(StepUntil(w->world(), BootEnded));
    EXPECT_EQ(Game()->phase(), GameManager::Phase::Ready) << Game()->failure();
    EXPECT_TRUE(GameManager::Initialized());
    // Why.lua does not compile, KMain's bundle has no index: both are skipped with an error.
    EXPECT_EQ(Trace(), "Main.lua,Main,Logic/Game,Game.OnInitOK");
    EXPECT_TRUE(ErrorHas(*w, "script bundle lua/lua_view.vexa3d cannot be read"));
    EXPECT_TRUE(ErrorHas(*w, "script bundle lua/lua_kscripts.vexa3d cannot be read"));
    EXPECT_TRUE(ErrorHas(*w, "Logic/Why"));
    // The bundles the build never made (lua_misc, the protocol-buffer ones, …) are skipped quietly.
    for (auto& line : w->world().log().Errors()) EXPECT_EQ(line.find("lua_misc"), std::string::npos) << line;
    // View/TikoMainPanel lived in the broken bundle: requiring it failed and was logged.
    EXPECT_TRUE(ErrorHas(*w, "View.TikoMainPanel"));
}

TEST(Boot, AStoppingVersionAnswerNeverReachesStartUp) {
    BootEnv env;
    ASSERT_TRUE(env.started());
    devserver::UpgradeAnswer forced;
    forced.upgrade = 2;
    env.server().SetUpgrade(forced);
    auto w = env.Boot();
    // BootEnded would never hold here, as no GameManager is made, so the wait is on the API
    // client's state. Instance() is null until that client exists.
    ASSERT_TRUE(StepUntil(w->world(), [] {
        auto* api = sizzle::HttpAPIManager::Instance();
        return api && api->State() == static_cast<int>(sizzle::HttpModule::APIState::upgrade_check);
    }));
    w->Run(1);
    // StartUp would have added the other managers, so a lone API client proves that it did not
    // run.
    EXPECT_EQ(sizzle::AppFacade::Instance()->ManagerNames(), std::vector<std::string>{"HttpAPIManager"});
    EXPECT_EQ(Game(), nullptr);
}

// Boots by hand because BootEnv::Boot turns startSdk off, and this test needs its default.
TEST(Boot, MainSetsTheLogSwitchFromTheDebugFlagAndStartsTheSdk) {
    BootEnv env;
    ASSERT_TRUE(env.started());
    sizzle::testing::TestWorldOptions o;
    o.dataRoot = env.device();
    o.packageDir = env.package();
    TestWorld w(o);
    sizzle::Settings& s = sizzle::Settings::Current();
    ASSERT_TRUE(s.LoadFile(kDevSettings));
    // Both addresses lead to the devserver, so the boot stays local whichever of them IsDebug
    // selects.
    s.SetString("server_url_release", env.server().GameBaseUrl());
    s.SetString("server_url_debug", env.server().GameBaseUrl());
    s.SetBool("IsDebug", false);
    sizzle::BootOptions bo;
    bo.root = SIZZLE_SOURCE_DIR;
    ASSERT_TRUE(sizzle::BootWorld(w.world(), bo).ok);
    EXPECT_EQ(sizzle::HttpAPIManager::Instance(), nullptr)
        << "nothing happens before the entry object starts";
    w.Frame();
    EXPECT_FALSE(sizzle::Debuger::EnableLog());
    EXPECT_FALSE(w->log().enabled());
    EXPECT_NE(sizzle::HttpAPIManager::Instance(), nullptr);
    engine::GameObject* global = engine::GameObject::Find("GlobalSingleton");
    ASSERT_NE(global, nullptr);
    EXPECT_NE(global->GetComponent<sizzle::SDKManager>(), nullptr);
    // StartUp registers this command, so its absence shows that the boot has not continued past
    // the version check after one frame.
    EXPECT_FALSE(sizzle::AppFacade::Instance()->HasCommand("UpgradeCheck"));
}

TEST(Boot, DestroyingTheGameManagerClosesTheScriptHost) {
    BootEnv env;
    ASSERT_TRUE(env.started());
    auto w = env.Boot();
    ASSERT_TRUE(StepUntil(w->world(), BootEnded));
    // Without a host at this point, the null check after the destruction would prove nothing.
    ASSERT_NE(sizzle::CurrentScriptHost(), nullptr);
    // Destruction is completed by the following frame, so the checks come after it.
    engine::Destroy(Game());
    w->Frame();
    EXPECT_TRUE(w->LogHas("~GameManager was destroyed"));
    EXPECT_EQ(sizzle::CurrentScriptHost(), nullptr);
    // The LuaState object can still be found in the World. What ends with the manager is the open
    // Lua state inside it.
    EXPECT_FALSE(w->world().Find<sizzle::LuaState>()->IsOpen());
}

}  // namespace
}  // namespace boottest
