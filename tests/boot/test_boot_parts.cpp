// The boot's parts that judge outside data or run on their own: the resource list check, the
// cache breaker, the script bundles, the download worker and KController.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "base/settings.h"
#include "engine/bundle.h"
#include "engine/files.h"
#include "engine/hash.h"
#include "engine/world.h"
#include "scripting/app_facade.h"
#include "scripting/hot_update.h"
#include "scripting/k_controller.h"
#include "scripting/lua_manager.h"
#include "scripting/lua_state.h"
#include "scripting/object_pool_manager.h"
#include "scripting/script_bundles.h"
#include "scripting/thread_manager.h"
#include "scripting/timer_manager.h"
#include "tests/lua/lua_test_support.h"
#include "tests/scripting/test_bundles_support.h"
#include "tests/support/test_world.h"

namespace sizzle {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::TestWorld;

// A well-formed digest of 32 hex digits. The list tests put it behind their paths so that a line
// is judged by its path; only the cases about the digest itself write another one.
const std::string kMd5 = engine::Md5Hex("x");

TEST(HotUpdateList, EntriesThatLeaveTheDataFolderOrAreMalformedRefuseTheWholeList) {
    TempDir tmp;
    const std::string data = tmp.path() + "/data/";
    fs::create_directories(data);
    fs::create_directories(tmp.path() + "/outside");
    // The link lies inside the data folder but leads to its sibling "outside". Its path holds no
    // "..", so a check of the text alone would accept "link/file.txt"; the reader has to look at
    // where the folder really leads.
    fs::create_directory_symlink(tmp.path() + "/outside", data + "link");
    const std::string good = "lua/lua.vexa3d|" + kMd5 + "\n";
    // The NUL case gives its length, 6 for n, u, l, NUL, x and the bar. Built from the plain
    // literal the string would end at the NUL, lose its separator and be refused for the wrong
    // reason.
    const struct {
        std::string line;
        const char* why;
    } cases[] = {
        {"../escape.txt|" + kMd5, "climbs out"},
        {"lua/../../escape.txt|" + kMd5, "climbs out from a folder"},
        {"/etc/passwd|" + kMd5, "absolute"},
        {"lua\\x.vexa3d|" + kMd5, "back slash"},
        {"a//b|" + kMd5, "empty segment"},
        {"x?y|" + kMd5, "query in the address"},
        {"link/file.txt|" + kMd5, "through a link that leads out"},
        {std::string("nul\0x|", 6) + kMd5, "NUL byte"},
        {"no separator", "no |"},
        {"short|abc", "MD5 too short"},
        {"bad|" + std::string(32, 'z'), "MD5 not hex"},
        {"|" + kMd5, "empty path"},
    };
    for (auto& c : cases) {
        // The bad line stands between two good ones. An empty result therefore shows that the
        // entry read before the bad line is given up too, so a caller never gets half a list.
        std::vector<hot_update::ListEntry> out;
        std::string error, bad;
        EXPECT_FALSE(hot_update::ReadList(good + c.line + "\n" + good, data, out, &error, &bad)) << c.why;
        EXPECT_TRUE(out.empty()) << c.why;
        EXPECT_FALSE(error.empty()) << c.why;
    }
}

TEST(HotUpdateList, GoodEntriesResolveBelowTheDataFolder) {
    TempDir tmp;
    const std::string data = tmp.path() + "/data/";
    // Upper case on purpose: the entry must come out in lower case, the form the last check of
    // this test compares with.
    const std::string upper = "0CC175B9C0F1B6A831C399E269772661";
    std::vector<hot_update::ListEntry> out;
    std::string error;
    // One text holds the tolerated variations: a CRLF line end, a blank line, and spaces around
    // the path, the separator and the digest. Two entries come out of it, with no trace of the
    // blank line.
    ASSERT_TRUE(hot_update::ReadList("lua/lua.vexa3d|" + kMd5 + "\r\n\n  StreamingAssets | " + upper + " \n",
                                     data, out, &error))
        << error;
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].local, tmp.path() + "/data/lua/lua.vexa3d");
    EXPECT_EQ(out[1].path, "StreamingAssets");
    EXPECT_EQ(out[1].md5, "0cc175b9c0f1b6a831c399e269772661");
}

// The signature is over the raw text, not over the entries read from it. A second newline at the
// end adds no entry, yet it breaks the signature, as does dropping the final newline.
TEST(HotUpdateList, SignatureCoversTheExactBytes) {
    auto key = engine::GenerateSigningKey();
    const std::string list = "a|" + kMd5 + "\n";
    const std::string sig = engine::SignDetached(list, key);
    EXPECT_TRUE(hot_update::VerifyList(list, sig, key.publicKeyHex));
    EXPECT_TRUE(hot_update::VerifyList(list, sig + "\n", key.publicKeyHex))
        << "a trailing newline of the file";
    for (const std::string& broken : {list + "\n", std::string("a|") + kMd5, std::string()})
        EXPECT_FALSE(hot_update::VerifyList(broken, sig, key.publicKeyHex));
    // Signatures that are empty, not hex, shortened at the front or made up must each give a plain
    // false; an exception would fail the test as well.
    for (const std::string& badSig : {std::string(), std::string("zz"), sig.substr(2), std::string(128, '0')})
        EXPECT_FALSE(hot_update::VerifyList(list, badSig, key.publicKeyHex));
    // The list and signature still belong together here, only the key is another one, so the
    // result depends on the key that the caller passes.
    EXPECT_FALSE(hot_update::VerifyList(list, sig, engine::GenerateSigningKey().publicKeyHex));
}

TEST(HotUpdateList, CacheBreakerPutsMinutesWhereTheMonthWouldBe) {
    // The World supplies the local time zone, so it has to exist before the call. The result reads
    // 2026, 05, 04, 09, 05, 09: the minutes 05 stand in the month's place and 21 hours become 09.
    // By this format 09:05:09 and 21:05:09 of one day give the same text.
    TestWorld w;  // Asia/Shanghai
    // 2026-03-04 13:05:09 UTC = 21:05:09 local: year, minutes, day, 12-hour hours, minutes, seconds.
    EXPECT_EQ(hot_update::CacheBreaker(1772629509), "20260504090509");
}

TEST(ScriptBundles, ScriptPathsMapToTheirBundleAndAsset) {
    // The folders, in lower case and joined by underscores behind "lua", name the bundle; the last
    // segment keeps its case and names the asset. "System/Reflection/X.lua" gives
    // lua_system_reflection and X.lua.bytes: an ending that is already there is not doubled. A
    // script without a folder belongs to "lua" itself.
    const struct {
        const char* path;
        const char* bundle;
        const char* asset;
    } cases[] = {
        {"Main", "lua", "Main.lua.bytes"},
        {"Logic/Game", "lua_logic", "Game.lua.bytes"},
        {"KScripts/KMain", "lua_kscripts", "KMain.lua.bytes"},
        {"3rd/cjson/util", "lua_3rd_cjson", "util.lua.bytes"},
        {"System/Reflection/X.lua", "lua_system_reflection", "X.lua.bytes"},
    };
    for (auto& c : cases) {
        EXPECT_EQ(ScriptBundles::BundleFor(c.path), c.bundle) << c.path;
        EXPECT_EQ(ScriptBundles::AssetFor(c.path), c.asset) << c.path;
    }
    // The next test counts on this number: it writes 4 of the 18 files, which leaves 14 missing. A
    // bundle added to the list changes both tests.
    ASSERT_EQ(ScriptBundles::Files().size(), 18u);
    EXPECT_EQ(ScriptBundles::RegisteredName("lua/lua_3rd_cjson.vexa3d"), "lua_3rd_cjson");
    EXPECT_EQ(ScriptBundles::RegisteredName("lua/lua.vexa3d"), "lua");
}

TEST(ScriptBundles, BrokenFilesAreLoggedAndSkippedMissingOnesQuietly) {
    TestWorld w;
    TempDir tmp;
    const std::string data = tmp.path() + "/";
    engine::BundleWriter good("lua/lua_logic.vexa3d");
    good.AddAsset("Game.lua.bytes", engine::AssetKind::Text, "Game = {}");
    // The bundle around this asset is sound, so it still loads and counts. Only reading the asset
    // as a script fails, because its kind is not Text.
    good.AddAsset("Blob.lua.bytes", engine::AssetKind::Texture, "not a png");
    engine::WriteFileAtomic(data + "lua/lua_logic.vexa3d", good.Build());
    engine::WriteFileAtomic(data + "lua/lua.vexa3d", "garbage");
    // A real zip with a script inside, but not written by BundleWriter. It counts as damaged, so
    // being a readable archive is not enough.
    engine::WriteFileAtomic(data + "lua/lua_view.vexa3d", bundletest::RawZip({{"assets/x.lua.bytes", "x"}}));
    // An empty file exists and is therefore damaged, not missing: it gets its line in the error
    // log.
    engine::WriteFileAtomic(data + "lua/lua_misc.vexa3d", "");
    ScriptBundles b;
    // The result counts the bundles that were loaded. One damaged file does not stop the others
    // from being read.
    EXPECT_EQ(b.Load(data), 1);
    EXPECT_TRUE(b.Has("lua_logic"));
    EXPECT_EQ(w->log().Errors().size(), 3u) << "the three damaged files, not the 14 missing ones";
    // Reading gives nothing in three different cases: the bundle lacks the asset, no such bundle
    // is loaded, or the asset is of another kind.
    EXPECT_EQ(b.Read("Logic/Game"), "Game = {}");
    EXPECT_EQ(b.Read("Logic/Missing"), std::nullopt);
    EXPECT_EQ(b.Read("Other/Game"), std::nullopt);
    EXPECT_EQ(b.Read("Logic/Blob"), std::nullopt) << "an asset that is not text is no script";
}

// Runs a download on a fresh worker and waits for its report.
struct Reports {
    // Guards got, which the download's callback fills while the test thread is polling its size.
    std::mutex mu;
    std::vector<NotiData> got;
    size_t Size() {
        std::lock_guard l(mu);
        return got.size();
    }
};

// The parameters are the address, the target path and, if wanted, the MD5. The wait ends at the
// expected number of reports or after ten seconds of real time, so the result can be shorter than
// expected and callers assert its size before they index it.
std::vector<NotiData> Download(ThreadManager* tm, std::vector<std::string> params, size_t expect) {
    // Shared with the callback, which holds its own reference: a report that comes after the
    // deadline still finds a live object and not the frame of a function that has returned.
    auto reports = std::make_shared<Reports>();
    tm->AddEvent({"UpdateDownload", std::move(params)}, [reports](const NotiData& d) {
        std::lock_guard l(reports->mu);
        reports->got.push_back(d);
    });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (reports->Size() < expect && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::lock_guard l(reports->mu);
    return reports->got;
}

TEST(ThreadManager, DownloadsAreCheckedBeforeTheyAreKept) {
    TestWorld w;
    TempDir tmp;
    auto* tm = AppFacade::Instance()->AddManager<ThreadManager>("ThreadManager");
    const std::string source = tmp.path() + "/source.bin";
    engine::WriteFileAtomic(source, "payload");
    const std::string url = "file://" + source;

    // A download that succeeds reports twice, the speed first and the end second, hence the 2.
    auto ok = Download(tm, {url, tmp.path() + "/out/a.bin", engine::Md5Hex("payload")}, 2);
    ASSERT_EQ(ok.size(), 2u);
    EXPECT_EQ(ok[0].evName, "UpdateProgress");
    EXPECT_NE(ok[0].evParam.find(" kb/s"), std::string::npos);
    EXPECT_EQ(ok[1].evName, "UpdateDownload");
    EXPECT_TRUE(ok[1].ok);
    EXPECT_EQ(engine::ReadFile(tmp.path() + "/out/a.bin"), "payload");

    // The digest does not match the payload. The first report is already the failure and names the
    // target path, and no file may be left there for a later step to take as good.
    auto wrong = Download(tm, {url, tmp.path() + "/out/b.bin", engine::Md5Hex("other")}, 1);
    ASSERT_EQ(wrong.size(), 1u);
    EXPECT_FALSE(wrong[0].ok);
    EXPECT_EQ(wrong[0].evParam, tmp.path() + "/out/b.bin");
    EXPECT_FALSE(fs::exists(tmp.path() + "/out/b.bin"));

    // Two parameters, so no digest is asked for; the download fails because its source does not
    // exist.
    auto missing = Download(tm, {"file://" + tmp.path() + "/nothing", tmp.path() + "/out/c.bin"}, 1);
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_FALSE(missing[0].ok);
    EXPECT_FALSE(fs::exists(tmp.path() + "/out/c.bin"));

    // Without a target there is nothing to download to. The worker still has to answer with a
    // failed report, or whoever waits for it would wait on.
    auto malformed = Download(tm, {url}, 1);
    ASSERT_EQ(malformed.size(), 1u);
    EXPECT_FALSE(malformed[0].ok);
}

// Bytes divided by 1024 and by the seconds: 1536 bytes are 1.5 kilobytes, in half a second 3.00;
// 100 bytes in 3 seconds are 0.0326, printed as 0.03.
TEST(ThreadManager, SpeedIsKilobytesPerSecondWithTwoDecimals) {
    EXPECT_EQ(ThreadManager::SpeedText(2048, 1), "2.00 kb/s");
    EXPECT_EQ(ThreadManager::SpeedText(1536, 0.5), "3.00 kb/s");
    EXPECT_EQ(ThreadManager::SpeedText(100, 3), "0.03 kb/s");
}

TEST(KController, KMainRunsOnlyAfterKStart) {
    TestWorld w;
    AppFacade::Instance()->AddManager<LuaManager>("LuaManager");
    LuaState* state = w->Find<LuaState>();
    // The chunk stands in for a script file and counts its own calls, so the test can read from
    // Lua how often each function was reached.
    state->AddChunk("KScripts/KMain",
                    "KMain = {starts = 0, updates = 0}\n"
                    "function KMain.Start() KMain.starts = KMain.starts + 1 end\n"
                    "function KMain.Update() KMain.updates = KMain.updates + 1 end\n");
    state->StartHost();
    auto* k = engine::GameObject::Create("K")->AddComponent<KController>();
    EXPECT_EQ(k->isInitialized, -1);
    EXPECT_EQ(KController::instance(), k);
    // This frame gives the component the chance to call Update too early. The count of 0 read
    // after KStart shows that it did not.
    w.Frame();
    k->KStart();
    EXPECT_TRUE(w.LogHas("KM    KSTART"));
    EXPECT_EQ(k->isInitialized, 1);
    EXPECT_EQ(testing::CheckExpr<int>(state->L(), "KMain.starts"), 1);
    EXPECT_EQ(testing::CheckExpr<int>(state->L(), "KMain.updates"), 0) << "no Update before KStart";
    w.Frame();
    w.Frame();
    EXPECT_EQ(testing::CheckExpr<int>(state->L(), "KMain.updates"), 2);
}

TEST(KController, ReadAssetBundleStaysInThePackageFolder) {
    TempDir pkg;
    testing::TestWorldOptions o;
    o.packageDir = pkg.path();
    TestWorld w(o);
    auto* k = engine::GameObject::Create("K")->AddComponent<KController>();
    // A climbing path, an absolute path and a missing file all give null, and each leaves at least
    // one error in the log.
    EXPECT_EQ(k->ReadAssetBundle("../outside.vexa3d", "x"), nullptr);
    EXPECT_EQ(k->ReadAssetBundle("/etc/passwd", "x"), nullptr);
    EXPECT_EQ(k->ReadAssetBundle("missing.vexa3d", "x"), nullptr);
    EXPECT_GE(w->log().Errors().size(), 3u);
}

TEST(TimerManager, TicksRunEventsUntilStoppedOrDeleted) {
    TestWorld w;
    auto* timers = AppFacade::Instance()->AddManager<TimerManager>("TimeManager");
    auto a = std::make_shared<TimerInfo>();
    auto b = std::make_shared<TimerInfo>();
    int aRuns = 0, bRuns = 0;
    a->onTimer = [&](TimerInfo&) { ++aRuns; };
    b->onTimer = [&](TimerInfo&) { ++bRuns; };
    timers->AddTimerEvent(a);
    timers->AddTimerEvent(a);  // once only
    timers->AddTimerEvent(b);
    // The extra 0.05 s carries the run past the third tick, so small rounding in the frame times
    // cannot lose it.
    w.Run(3.05);  // the timer starts with the manager's first frame: ticks at 1, 2 and 3 s
    // Three runs and not six, although the event was added twice.
    EXPECT_EQ(aRuns, 3);
    // Stopping keeps the event in the list and only pauses it; removing drops it. After the next
    // ticks one event is left, the stopped one, which can be resumed.
    timers->StopTimerEvent(a);
    timers->RemoveTimerEvent(b);
    w.Run(2);
    EXPECT_EQ(aRuns, 3);
    EXPECT_EQ(bRuns, 3);
    EXPECT_EQ(timers->EventCount(), 1u) << "a deleted event is dropped at the next tick";
    timers->ResumeTimerEvent(a);
    w.Run(1);
    EXPECT_EQ(aRuns, 4);
    // The event's own counter follows its runs, 3 before the pause and 1 after; the ticks that
    // passed while it was stopped are not counted.
    EXPECT_EQ(a->tick, 4);
    // This stops the ticking for the whole manager, so the event does not run although it was
    // never stopped or removed itself.
    timers->StopTimer();
    w.Run(3);
    EXPECT_EQ(aRuns, 4);
}

TEST(ObjectPoolManager, HandsOutParkedObjectsUpToItsLimit) {
    TestWorld w;
    auto* pools = AppFacade::Instance()->AddManager<ObjectPoolManager>("ObjectPoolManager");
    auto* prefab = engine::GameObject::Create("Coin");
    // One object is made and parked at once, and at most two may be out. The first Get takes the
    // parked one; the second finds none parked and has a new one made.
    pools->CreatePool("coins", 1, 2, prefab);
    EXPECT_EQ(pools->ParkedCount("coins"), 1u);
    engine::GameObject* first = pools->Get("coins");
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->activeSelf());
    EXPECT_EQ(first->name(), "Coin");
    engine::GameObject* second = pools->Get("coins");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(pools->Get("coins"), nullptr) << "two handed out is the limit";
    EXPECT_EQ(pools->Get("nothing"), nullptr);
    // Releasing switches the object off, parks it and makes room under the limit again, so the
    // next Get returns this same object.
    pools->Release("coins", first);
    EXPECT_FALSE(first->activeSelf());
    EXPECT_EQ(pools->Get("coins"), first) << "a released object is handed out again";
}

}  // namespace
}  // namespace sizzle
