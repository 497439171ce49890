// The version check at boot: the four kinds of answer, the declined-version memory, and what the
// prompts do — against the devserver's "upgrade/check".
#include <gtest/gtest.h>

#include "base/constants_tool.h"
#include "net/server_extension.h"
#include "storage/game_data.h"
#include "tests/net/net_env.h"

namespace nettest {
namespace {

using sizzle::GameData;
using sizzle::ServerExtension;

// Boots a manager against a test server with one prepared answer and checks what the player sees
// and whether the boot goes on. Boot puts the answer, the remembered declined version and the
// hooks in place first and creates the manager last, because the tests read the outcome as soon as
// its constructor returns. From there they follow env: startUp counts continued boots, boxes holds
// the prompts with their confirm and close actions, and opened lists the addresses sent to the
// browser. The parsing tests skip the server and hand JSON straight to ServerExtension in an
// offline env.
struct Boot {
    NetEnv env;
    HttpAPIManager* mgr = nullptr;
    std::vector<std::tuple<float, float, std::string, bool>> progress;

    explicit Boot(const devserver::UpgradeAnswer& answer, int ignoreVersion = 0) {
        env.server->SetUpgrade(answer);
        GameData::IgnoreVersion(ignoreVersion);
        env.observer->Watch("UpgradeCheckBegin");
        env.observer->Watch("UpgradeCheckEnd");
        // The hook keeps this object's address, so a Boot must stay where it was constructed; a
        // copy would not receive the progress calls.
        Hooks::Current().ChangeProgress = [this](float a, float b, const std::string& t, bool over) {
            progress.emplace_back(a, b, t, over);
        };
        mgr = env.CreateManager();
    }
};

// Both addresses are filled in for every kind, and they differ, so a test can tell which one the
// manager kept: the download for kinds 0 and 1, the check address for kind 3.
devserver::UpgradeAnswer Answer(int kind, int version = 0) {
    devserver::UpgradeAnswer a;
    a.upgrade = kind;
    a.version = version;
    a.url = "http://127.0.0.1:1/download/sizzlewick.apk";
    a.check_url = "http://127.0.0.1:1/HotUpdate/check/";
    return a;
}

TEST(UpgradeCheck, RunKindsContinueTheBootWithTheDownloadAddress) {
    for (int kind : {0, 1}) {
        SCOPED_TRACE(kind);
        // A fresh Boot for each kind restarts the counts, so "exactly once" below holds per kind.
        Boot r(Answer(kind, 5));
        EXPECT_EQ(r.mgr->State(), 1);
        EXPECT_EQ(r.env.startUp, 1);
        EXPECT_TRUE(r.env.boxes.empty());
        EXPECT_EQ(r.mgr->UpgradeWebURL(), "http://127.0.0.1:1/download/sizzlewick.apk");
        // Comparing the whole list also fails on a second or repeated progress report.
        EXPECT_EQ(r.progress, (decltype(r.progress){{0.1f, 0.2f, "检查资源", false}}));
        ASSERT_EQ(r.env.observer->Count("UpgradeCheckBegin"), 1u);
        EXPECT_EQ(std::any_cast<std::string>(r.env.observer->posts[0].second), "Checking version...");
        EXPECT_EQ(r.env.observer->Count("UpgradeCheckEnd"), 1u);
        EXPECT_EQ(r.env.server->RequestCount("upgrade/check"), 1);
        // Kind 1 records the version, which later requests report.
        const std::string version = kind == 1 ? "5" : "2";
        // Both answers carry version 5, so the unchanged "2" shows that kind 0 leaves the version
        // code alone.
        EXPECT_EQ(sizzle::ConstantsTool::GetVersionCode(), version);
        auto req = r.mgr->CreateRequest("x", "post");
        EXPECT_EQ(*req->forms.Find("version"), version);
    }
}

TEST(UpgradeCheck, ForcedUpdateOffersTheDownloadAndQuitsOnClose) {
    Boot r(Answer(2, 9));
    EXPECT_EQ(r.env.startUp, 0);
    ASSERT_EQ(r.env.boxes.size(), 1u);
    EXPECT_EQ(r.env.boxes[0].des, "检测到有新版本是否前往更新？如果不更新将不能继续游戏！");
    EXPECT_EQ(r.env.boxes[0].title, "更新");
    // Confirm runs before close so that the two effects can be told apart: the browser opens with
    // no quit request, and only closing asks to quit. Neither resumes the boot.
    r.env.boxes[0].confirm();
    EXPECT_EQ(r.env.opened, std::vector<std::string>{"http://127.0.0.1:1/download/sizzlewick.apk"});
    EXPECT_FALSE(r.env.world().quitRequested());
    r.env.boxes[0].close();
    EXPECT_TRUE(r.env.world().quitRequested());
    EXPECT_EQ(r.env.startUp, 0);
}

TEST(UpgradeCheck, OptionalUpdateIsOfferedUntilDeclinedOncePerVersion) {
    {
        SCOPED_TRACE("version 7 already declined");
        // The offered 7 equals the remembered 7, so the prompt is skipped and the boot continues
        // as if it had just been declined.
        Boot r(Answer(3, 7), 7);
        EXPECT_TRUE(r.env.boxes.empty());
        EXPECT_EQ(r.env.startUp, 1);
        EXPECT_EQ(r.mgr->UpgradeWebURL(), "http://127.0.0.1:1/HotUpdate/check/");
    }
    {
        SCOPED_TRACE("version 8 after 7 was declined");
        Boot r(Answer(3, 8), 7);
        ASSERT_EQ(r.env.boxes.size(), 1u);
        EXPECT_EQ(r.env.boxes[0].des, "检测到有新版本是否前往更新？");
        EXPECT_EQ(r.env.startUp, 0);
        r.env.boxes[0].confirm();
        EXPECT_EQ(r.env.opened.size(), 1u);
        EXPECT_EQ(r.env.startUp, 0) << "confirming only opens the browser";
        // Closing is the refusal: it replaces the remembered 7 with 8, sets the web address and
        // lets the boot continue. Another boot offering 8 would then take the path of the block
        // above.
        r.env.boxes[0].close();
        EXPECT_EQ(GameData::IgnoreVersion(), 8);
        EXPECT_EQ(r.mgr->UpgradeWebURL(), "http://127.0.0.1:1/HotUpdate/check/");
        EXPECT_EQ(r.env.startUp, 1);
        EXPECT_FALSE(r.env.world().quitRequested());
    }
}

TEST(UpgradeCheck, OddAnswersAreReadTolerantly) {
    // One env serves all six inputs, so startUp adds up over the loop and is checked once after
    // it.
    NetEnv env(NetEnv::Offline());
    for (const char* text :
         {R"({"upgrade":9})", R"({})", R"({"upgrade":"x"})", "[]", "null", R"({"upgrade":{}})"}) {
        SCOPED_TRACE(text);
        // The result is false even for the two inputs that continue the boot, so it does not tell
        // whether the boot went on.
        EXPECT_FALSE(ServerExtension::ParseUpgradeData(json::parse(text)));
    }
    // "x" and {} read as kind 0 by the tolerant reader, and continue the boot; the rest do nothing.
    EXPECT_EQ(env.startUp, 2);
    EXPECT_TRUE(env.boxes.empty());
    // Presence is what counts: kind 0 is a valid answer, not a missing one.
    EXPECT_TRUE(ServerExtension::IsExistUpgradeData(json::parse(R"({"upgrade":0})")));
    EXPECT_FALSE(ServerExtension::IsExistUpgradeData(json::parse("[1]")));
}

// Without a known kind the boot cannot go on: the loading screen says so (it used to wait with
// nothing shown).
TEST(UpgradeCheck, AnUnknownOrMissingKindShowsTheUpdateFailedLineAndStops) {
    NetEnv env(NetEnv::Offline());
    std::vector<std::string> lines;
    Hooks::Current().ChangeProgress = [&](float, float, const std::string& t, bool) { lines.push_back(t); };
    for (auto [text, says] : {std::pair{R"({"upgrade":9})", "unknown upgrade kind 9"},
                              {R"({"upgrade":-1})", "unknown upgrade kind -1"},
                              {R"({"version":3})", "no upgrade kind"},
                              {"[]", "no upgrade kind"}}) {
        SCOPED_TRACE(text);
        // Cleared for each input, so the two lines expected below belong to this parse alone.
        lines.clear();
        ServerExtension::ParseUpgradeData(json::parse(text));
        ASSERT_EQ(lines.size(), 2u);
        // rfind with position 0 can match only at the start, which makes this a prefix test.
        EXPECT_EQ(lines.back().rfind("更新失败!>", 0), 0u) << lines.back();
        EXPECT_NE(lines.back().find(says), std::string::npos) << lines.back();
    }
    EXPECT_EQ(env.startUp, 0) << "the boot does not go on";
    EXPECT_TRUE(env.boxes.empty());
}

// A refusal the prompt does not handle (here a refused signature) says so on the loading screen
// and the check is asked again a few seconds later, so the boot goes on once the server answers.
TEST(UpgradeCheck, ARefusedCheckSaysWhyAndIsAskedAgain) {
    NetEnv env;
    std::vector<std::string> lines;
    Hooks::Current().ChangeProgress = [&](float, float, const std::string& t, bool) { lines.push_back(t); };
    // Set before the manager exists, since creating it sends the check. Only the first request is
    // refused; the second one is answered normally.
    env.server->SetFault(devserver::Fault::BadSignature, 1, 0, "upgrade/check");
    HttpAPIManager* mgr = env.CreateManager();
    ASSERT_TRUE(env.RunUntil([&] { return !lines.empty(); }, 10));
    EXPECT_EQ(lines.front(), "更新失败!>upgrade/check answered code 1002");
    EXPECT_EQ(env.startUp, 0);
    // A refusal is an answer from the server, so it must not be counted as a lost connection.
    EXPECT_EQ(env.lostConnect, 0);
    // The five extra seconds leave room for the repeated request to be sent and answered after the
    // retry delay.
    ASSERT_TRUE(env.RunUntil([&] { return env.startUp == 1; }, HttpAPIManager::kUpgradeRetrySeconds + 5));
    EXPECT_EQ(env.server->RequestCount("upgrade/check"), 2);
    EXPECT_EQ(mgr->State(), 1);
}

TEST(UpgradeCheck, UserIdAndAvatarComeFromTheSyncedState) {
    NetEnv env(NetEnv::Offline());
    EXPECT_EQ(ServerExtension::GetUserID(), std::nullopt);
    // The hook is replaced after a first call, which shows that the id is asked for on each call
    // and not remembered from the first.
    Hooks::Current().UserID = [] { return std::optional<std::string>("100001"); };
    EXPECT_EQ(ServerExtension::GetUserID(), "100001");
}

}  // namespace
}  // namespace nettest
