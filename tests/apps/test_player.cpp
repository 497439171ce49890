// The player end to end: short plays against the embedded devserver (the autoplay serves, collects
// and gets an advert paid, and the report's balances are the server's), exact replays of a seed,
// the hot-update signature checked against the key it is given, and the binary's one-line
// failure when nothing listens at the game server's address.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <thread>

#include "apps/pack/pack.h"
#include "apps/sizzlewick/commands.h"
#include "apps/sizzlewick/embedded_server.h"
#include "apps/sizzlewick/game_scene.h"
#include "apps/sizzlewick/report.h"
#include "apps/sizzlewick/session.h"
#include "engine/bundle.h"
#include "engine/files.h"
#include "engine/hash.h"
#include "engine/sprite.h"
#include "engine/web.h"
#include "invite/invite_controller.h"
#include "platform/simulated_phone.h"
#include "tests/apps/packed_suite.h"
#include "tests/support/test_world.h"

namespace sizzle::player {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using sizzle::testing::TempDir;

// One package of the repository's assets for every test, signed with a key made for the run.
class PlayerTest : public sizzle::testing::PackedSuite {
protected:
    // A quiet session on its own device folder against the embedded server.
    PlayOptions Options(const std::string& device, double minutes, uint64_t seed) {
        PlayOptions o;
        o.root = SIZZLE_SOURCE_DIR;
        o.dataDir = device;
        o.embeddedServer = o.embeddedServerGiven = true;
        o.packageDir = Package();
        o.updatePublicKeyFile = PublicKey();
        o.minutes = minutes;
        o.seed = seed;
        o.progress = 0;
        o.quiet = true;
        return o;
    }

    TempDir run_;
};

TEST_F(PlayerTest, ShortPlayServesCollectsGetsAnAdvertPaidAndReportsTheServersBalances) {
    PlayOptions o = Options(run_.path() + "/device", 1.5, 3);
    o.reportFile = run_.path() + "/out/report.json";
    o.snapshotFile = run_.path() + "/out/restaurant.png";
    o.snapshotWidth = 640;
    Session s(o);
    ASSERT_EQ(s.Run(), 0) << s.failure();
    const Json& r = s.report();

    EXPECT_GT(r["customers_served"].get<int>(), 0);
    EXPECT_GT(r["orders"]["placed"].get<int>(), 0);
    EXPECT_GT(r["piles_collected"].get<int>(), 0);
    EXPECT_GE(r["adverts"]["rewarded_paid_out"].get<int>(), 1) << r["adverts"].dump();
    EXPECT_EQ(r["log_errors"].get<int>(), 0) << "the game logged errors while playing";
    EXPECT_EQ(r["lost_connections"].get<int>(), 0);
    EXPECT_EQ(r["game_seconds"].get<double>(), 90.0);

    // Every emptied pile was reported to the server, once.
    devserver::Server& server = s.embedded()->server();
    EXPECT_EQ(r["requests"]["game/collect"]["count"].get<int>(), r["piles_collected"].get<int>());
    EXPECT_EQ(server.RequestCount("game/collect"), r["piles_collected"].get<int>());

    // The end balances are the store's, and the game shows the same.
    auto stored = server.GetBalances(s.userId());
    ASSERT_TRUE(stored.has_value()) << "user " << s.userId();
    for (const char* which : {"end", "shown_at_end"}) {
        const Json& b = r["balances"][which];
        EXPECT_EQ(b["chips"].get<int64_t>(), stored->chips) << which;
        EXPECT_DOUBLE_EQ(b["money"].get<double>(), stored->money) << which;
        EXPECT_EQ(b["gold"].get<int64_t>(), stored->gold) << which;
    }
    EXPECT_GT(stored->chips, 0);

    // The files: the report as written, a picture of the asked width.
    auto written = engine::ReadFile(o.reportFile);
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(Json::parse(*written), r);
    auto png = engine::ReadFile(o.snapshotFile);
    ASSERT_TRUE(png.has_value());
    engine::Texture2D picture(1, 1);
    ASSERT_TRUE(picture.LoadImage(*png));
    EXPECT_EQ(picture.width(), 640);
    EXPECT_GT(picture.height(), 500);
}

// What the booted scene reaches besides the restaurant: the referral screens through the main
// panel's invite button (a share picture whose QR code reads the invite link, the friend records
// with their avatars, the redeem history and one redeem that succeeds, the embedded server
// having given the account friends and commission), the background music and the tap sound, the
// privacy policy opened on the phone before the login, the advert SDK set up with the user id
// before the first video, and the phone's device facts in what the login sends.
TEST_F(PlayerTest, APlayReachesTheReferralScreensSoundsAdvertSetUpUrlOpenerAndDeviceFacts) {
    Session s(Options(run_.path() + "/device", 1, 5));
    ASSERT_EQ(s.Run(), 0) << s.failure();
    const Json& reach = s.report()["reach"];

    const Json& ref = reach["referral"];
    for (const char* panel : {"InviteTipsPanel", "InviteNewPanel", "InviteSharePanel", "InviteRedeemPanel",
                              "InviteRecordPanel", "InviteRHistoryPanel", "InviteRSuccessPanel"})
        EXPECT_GE(ref["panels_opened"].value(panel, 0), 1) << panel << " in " << ref.dump();
    EXPECT_TRUE(ref["friends_given"].get<bool>());
    EXPECT_EQ(ref["redeem_tips"], Json::array({""})) << "the redeem went through: no refusal tip";
    EXPECT_EQ(s.embedded()->server().RequestCount("custom_invite/redeem"), 1);
    EXPECT_GE(s.embedded()->server().RequestCount("custom_invite/redeem_history"), 1);
    // The friends' avatar was fetched once (then kept in the image downloader's cache).
    const Json& avatar = s.report()["requests"]["/avatars/friend.png"];
    EXPECT_EQ(avatar["count"], 1) << s.report()["requests"].dump();
    EXPECT_EQ(avatar["status"].value("200", 0), 1);
    EXPECT_EQ(s.report()["taps"]["invite"].get<int>() > 0, true);
    ASSERT_EQ(ref["share_pictures"].size(), 1u) << ref.dump();
    const std::string picture = run_.path() + "/device/" + ref["share_pictures"][0].get<std::string>();
    EXPECT_TRUE(fs::exists(picture)) << picture;
    EXPECT_NE(picture.find("/DCIM/Game/image"), std::string::npos) << picture;
    engine::World::Scope scope(*s.world());
    auto* invite = InviteController::Instance();
    ASSERT_NE(invite, nullptr);
    const std::string link = invite->GetInviteUrl();
    EXPECT_NE(link.find("/invite/"), std::string::npos) << link;
    EXPECT_EQ(ReadQrCodes(picture), std::vector<std::string>{link});
    EXPECT_TRUE(ref["share_qr_is_invite_link"].get<bool>());
    EXPECT_EQ(ref["redeems"].get<int>(), 1);
    EXPECT_TRUE(ref["tour_done"].get<bool>());
    EXPECT_GE(s.embedded()->server().RequestCount("custom_invite/info"), 2)
        << "the invite tips at game start and the referral home";

    // The music starts once and loops; every tap sounds once.
    const Json& sounds = reach["sounds"];
    EXPECT_EQ(sounds["played"].value("a001", 0), 1) << sounds.dump();
    EXPECT_EQ(sounds["audible"].value("a001", 0), 1);
    int taps = 0;
    for (auto& [kind, n] : s.report()["taps"].items()) taps += n.get<int>();
    EXPECT_EQ(sounds["played"].value("a002", 0), taps) << "one tap sound per tap";

    // The privacy policy, read once before the login, reached the phone's URL opener.
    const Json& urls = reach["urls_opened"];
    EXPECT_EQ(urls["count"].get<int>(), 1) << urls.dump();
    EXPECT_EQ(urls["urls"], Json::array({"/mpvo/privacy_policy.html"})) << urls.dump();
    EXPECT_EQ(s.report()["taps"].value("privacy", 0), 1);

    const Json& ad = reach["advert_sdk"];
    EXPECT_EQ(ad["set_ups"].get<int>(), 1);
    EXPECT_TRUE(ad["set_up_before_first_video"].get<bool>()) << ad.dump();
    EXPECT_GE(ad["first_video_at"].get<double>(), ad["set_up_at"].get<double>());
    EXPECT_EQ(ad["refused_before_set_up"].get<int>(), 0);
    EXPECT_EQ(ad["user_id"].get<std::string>(), s.userId());
    auto* phone = platform::FindSimulatedPhone(*s.world());
    ASSERT_NE(phone, nullptr);
    const auto& units = phone->record().adUnitIds;
    ASSERT_EQ(units.size(), 6u);
    EXPECT_EQ(units[0], "dev_video_A") << "the configuration's rewarded unit";
    EXPECT_EQ(units[2], "-1");

    const platform::Profile defaults;
    const Json& login = reach["login"];
    EXPECT_EQ(login["device_info"]["name"], defaults.device_name);
    EXPECT_EQ(login["device_info"]["os"], defaults.operating_system);
    EXPECT_EQ(login["language"], defaults.system_language);

    const std::string table = ReportTable(s.report());
    EXPECT_NE(table.find("saved, its QR code reads the invite link"), std::string::npos) << table;
    EXPECT_NE(table.find("set up before the first video"), std::string::npos) << table;
}

TEST_F(PlayerTest, TheSameSeedReplaysTheSameReport) {
    auto play = [&](const std::string& name, uint64_t seed) {
        Session s(Options(run_.path() + "/" + name, 1, seed));
        EXPECT_EQ(s.Run(), 0) << s.failure();
        return WithoutWallTime(s.report());
    };
    const Json a = play("a", 11), b = play("b", 11), c = play("c", 12);
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a.dump(2), b.dump(2));
    EXPECT_NE(a.dump(), c.dump()) << "the seed decides the run";
    for (const char* key : kWallTimeKeys)
        EXPECT_EQ(a.dump().find(std::string("\"") + key + "\""), std::string::npos);
}

TEST_F(PlayerTest, GoingStraightThroughTheFramesOfAVideoKeepsTheGamesResults) {
    // While a rewarded video stops the game clock, play runs one longer frame to the next thing
    // due; the same seed frame by frame must come to the same game.
    auto play = [&](const std::string& name, bool everyFrame) {
        PlayOptions o = Options(run_.path() + "/" + name, 2, 3);
        o.everyFrame = everyFrame;
        Session s(o);
        EXPECT_EQ(s.Run(), 0) << s.failure();
        return WithoutWallTime(s.report());
    };
    Json byFrame = play("by_frame", true), skipping = play("skipping", false);
    ASSERT_FALSE(byFrame.empty());
    ASSERT_GE(byFrame["adverts"]["rewarded_paid_out"].get<int>(), 2) << "videos to go through";
    const int64_t framesByFrame = byFrame["frames"].get<int64_t>();
    const int64_t framesSkipping = skipping["frames"].get<int64_t>();
    EXPECT_LT(framesSkipping, framesByFrame * 3 / 4) << "the videos' frames were run";
    for (Json* r : {&byFrame, &skipping}) r->erase("frames");
    EXPECT_EQ(skipping.dump(2), byFrame.dump(2));
}

TEST_F(PlayerTest, AssetsPackedOnceAreTakenAgainUntilOneOfThemChanges) {
    // A root of its own: the run packs its assets beside the device folder.
    const std::string root = run_.path() + "/root";
    fs::create_directories(root);
    fs::copy(std::string(SIZZLE_SOURCE_DIR) + "/assets", root + "/assets", fs::copy_options::recursive);
    PlayOptions o = Options(run_.path() + "/runs/device", 1, 1);
    o.root = root;
    o.packageDir.clear();
    o.updatePublicKeyFile.clear();
    const fs::path list = run_.path() + "/runs/package/files.txt";
    auto prepare = [&] {
        Session s(o);
        EXPECT_TRUE(s.Begin()) << s.failure();
        return std::pair{fs::last_write_time(list), engine::ReadFile(list.string()).value_or("")};
    };
    const auto first = prepare();
    ASSERT_FALSE(first.second.empty());
    const auto again = prepare();
    EXPECT_EQ(again.first, first.first) << "packed again with nothing changed";
    {
        std::ofstream script(root + "/assets/lua/KScripts/KMain.lua", std::ios::app);
        script << "-- changed\n";
    }
    const auto changed = prepare();
    EXPECT_NE(changed.second, first.second) << "a changed script kept the old package";
    // A package whose fingerprint is gone (a pack cut short) is packed anew.
    fs::remove(run_.path() + "/runs/package.sources");
    const auto unstamped = prepare();
    EXPECT_NE(unstamped.first, changed.first);
    EXPECT_EQ(unstamped.second, changed.second);
}

TEST_F(PlayerTest, ALostConnectionIsRetriedAndPlayGoesOn) {
    PlayOptions o = Options(run_.path() + "/device", 1.5, 3);
    devserver::FaultRule once;
    once.fault = devserver::Fault::TokenInvalid;
    once.times = 1;
    once.endpoint = "game/collect";
    o.serverFaults = {once};
    Session s(o);
    ASSERT_EQ(s.Run(), 0) << s.failure();
    const Json& r = s.report();
    EXPECT_EQ(r["lost_connections"].get<int>(), 1);
    EXPECT_EQ(r["taps"]["retry"].get<int>(), 1);
    EXPECT_EQ(r["requests"]["game/collect"]["codes"]["1100"].get<int>(), 1);
    // The refused token was dropped: the retry logs in through the messaging app again.
    EXPECT_EQ(r["requests"]["user/wx_login"]["codes"]["0"].get<int>(), 2);
    EXPECT_GT(r["piles_collected"].get<int>(), 1) << "piles are collected again after the retry";
    // Only piles the server paid count: the refused one was paid later, by its resent collection.
    EXPECT_EQ(r["piles_collected"].get<int>(), r["requests"]["game/collect"]["codes"]["0"].get<int>());
    EXPECT_EQ(r["piles_collected"].get<int>(), r["piles_tapped"].get<int>()) << "every tapped pile was paid";
    auto stored = s.embedded()->server().GetBalances(s.userId());
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(r["balances"]["end"]["chips"].get<int64_t>(), stored->chips);
    EXPECT_EQ(r["balances"]["shown_at_end"]["chips"].get<int64_t>(), stored->chips);
}

TEST_F(PlayerTest, RefusedCollectionsAreLossesThatFailTheRunUnlessAFaultAskedForThem) {
    // The account vanishes for the collections: every pile tapped is refused with 1109.
    PlayOptions o = Options(run_.path() + "/device", 1, 3);
    devserver::FaultRule missing;
    missing.fault = devserver::Fault::AccountMissing;
    missing.endpoint = "game/collect";
    o.serverFaults = {missing};
    Session s(o);
    ASSERT_EQ(s.Run(), 0) << s.failure();
    const Json& r = s.report();
    const int refused = r["requests"]["game/collect"]["refused"].get<int>();
    EXPECT_GT(refused, 0);
    EXPECT_EQ(r["refused"]["total"].get<int>(), refused) << r["refused"].dump();
    EXPECT_EQ(r["piles_collected"].get<int>(), 0);
    EXPECT_EQ(r["piles_unpaid"].get<int>(), r["piles_tapped"].get<int>());
    EXPECT_NE(ReportTable(r).find(std::to_string(refused) + " refused — "), std::string::npos)
        << ReportTable(r);

    // Asked for by the fault: the run stands. The same report without the fault asking: a failed
    // run, one line naming the code, the endpoint and the unpaid piles.
    EXPECT_EQ(PlayVerdict(o, s, nullptr), "");
    PlayOptions unasked = o;
    unasked.serverFaults.clear();
    const std::string why = PlayVerdict(unasked, s, nullptr);
    EXPECT_EQ(why.find('\n'), std::string::npos) << why;
    EXPECT_NE(why.find("tapped piles not paid"), std::string::npos) << why;
    EXPECT_NE(why.find("game/collect ×" + std::to_string(refused)), std::string::npos) << why;
    EXPECT_NE(why.find(r["requests"]["game/collect"]["codes"].begin().key()), std::string::npos) << why;

    // Thresholds decide too: a refusal rate that did not hold is named.
    PlayOptions strict = o;
    Threshold rule;
    std::string error;
    ASSERT_TRUE(ParseThreshold("refused_rate<0.001", &rule, &error)) << error;
    strict.thresholds = {rule};
    std::string lines;
    EXPECT_EQ(PlayVerdict(strict, s, &lines), "thresholds not held: refused_rate<0.001");
    EXPECT_NE(lines.find("✗ refused_rate<0.001"), std::string::npos) << lines;
}

// The player retries the lost-connection prompt in the boot and the login as in play.
TEST_F(PlayerTest, APromptInTheLoginIsRetried) {
    PlayOptions o = Options(run_.path() + "/device", 0.5, 3);
    devserver::FaultRule rule;
    rule.fault = devserver::Fault::Status500;
    rule.times = 4;  // one request and its three retries
    rule.endpoint = "user/wx_login";
    o.serverFaults = {rule};
    Session s(o);
    ASSERT_EQ(s.Run(), 0) << s.failure();
    EXPECT_EQ(s.report()["lost_connections"].get<int>(), 1);
    EXPECT_EQ(s.report()["taps"]["retry"].get<int>(), 1);
}

// The one line names the true cause of a failed boot.
TEST_F(PlayerTest, AFailedBootSaysWhichCheckFailedAndWhy) {
    const std::string badKey = run_.path() + "/bad.pub";
    ASSERT_TRUE(engine::WriteFileAtomic(badKey, "not-a-key\n"));
    struct Case {
        const char* what;
        devserver::FaultRule rule;
        std::string keyFile;  // "" = the package's key
        std::vector<std::string> says;
    };
    auto rule = [](devserver::Fault f, const char* endpoint, devserver::Target t = devserver::Target::Game) {
        devserver::FaultRule r;
        r.fault = f;
        r.endpoint = endpoint;
        r.target = t;
        return r;
    };
    const Case cases[] = {
        {"refused signature",
         rule(devserver::Fault::BadSignature, "upgrade/check"),
         "",
         {"boot failed: 更新失败!>upgrade/check answered code 1002", "AuthKey"}},
        {"refused update list",
         rule(devserver::Fault::Status500, "HotUpdate/1/files.txt", devserver::Target::Files),
         "",
         {"boot failed: 更新失败!>", "the update list could not be fetched", "files.txt: HTTP 500"}},
        {"malformed update key",
         rule(devserver::Fault::None, ""),
         badKey,
         {"boot failed: 更新失败!>", "update_public_key is not a key"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlayOptions o = Options(run_.path() + "/device", 0.5, 1);
        o.bootTimeout = 45;
        if (c.rule.fault != devserver::Fault::None) o.serverFaults = {c.rule};
        if (!c.keyFile.empty()) o.updatePublicKeyFile = c.keyFile;
        Session s(o);
        EXPECT_EQ(s.Run(), 1);
        for (const std::string& part : c.says)
            EXPECT_NE(s.failure().find(part), std::string::npos) << s.failure();
        EXPECT_EQ(s.failure().find("signature mismatch"), std::string::npos) << s.failure();
        EXPECT_EQ(s.failure().find('\n'), std::string::npos);
    }
}

TEST_F(PlayerTest, AnUpdateListThatDoesNotVerifyAgainstTheGivenKeyFileStopsTheBoot) {
    const std::string other = run_.path() + "/other.pub", empty = run_.path() + "/empty.pub";
    ASSERT_TRUE(engine::WriteFileAtomic(other, engine::GenerateSigningKey().publicKeyHex + "\n"));
    ASSERT_TRUE(engine::WriteFileAtomic(empty, "\n"));
    for (const std::string& keyFile : {other, empty, run_.path() + "/missing.pub"}) {
        PlayOptions o = Options(run_.path() + "/device", 1, 1);
        o.updatePublicKeyFile = keyFile;
        Session s(o);
        EXPECT_EQ(s.Run(), 1) << keyFile;
        EXPECT_EQ(s.failure().rfind("boot failed: 更新失败!>", 0), 0u) << keyFile << ": " << s.failure();
        EXPECT_EQ(s.failure().find('\n'), std::string::npos);
    }
}

TEST_F(PlayerTest, AFolderWithOtherFilesIsNotTakenAsTheDevice) {
    const std::string folder = run_.path() + "/home";
    ASSERT_TRUE(engine::WriteFileAtomic(folder + "/cache/notes.txt", "mine"));
    Session s(Options(folder, 1, 1));
    EXPECT_EQ(s.Run(), 1);
    EXPECT_NE(s.failure().find("holds other files"), std::string::npos) << s.failure();
    EXPECT_EQ(engine::ReadFile(folder + "/cache/notes.txt").value_or(""), "mine");

    // A folder an earlier run made is the device's again.
    Session first(Options(run_.path() + "/device", 0.1, 1));
    ASSERT_EQ(first.Run(), 0) << first.failure();
    Session again(Options(run_.path() + "/device", 0.1, 1));
    EXPECT_EQ(again.Run(), 0) << again.failure();

    // A first run killed while writing the marker through a temporary file left only that file:
    // the folder is still the device's, and the leftover goes.
    const std::string killed = run_.path() + "/killed";
    ASSERT_TRUE(engine::WriteFileAtomic(killed + "/.sizzlewick-device.tmp-Ab12Cd", ""));
    Session after(Options(killed, 0.1, 1));
    EXPECT_EQ(after.Run(), 0) << after.failure();
    EXPECT_TRUE(fs::exists(killed + "/.sizzlewick-device"));
    EXPECT_FALSE(fs::exists(killed + "/.sizzlewick-device.tmp-Ab12Cd"));
}

// --------------------------------------------------------------------- the binary

// A loopback port that nothing listens on (bound once, then released).
int FreePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

struct Ran {
    int status = -1;
    std::string out, err;
};

Ran RunPlayer(const std::string& args, const std::string& scratch) {
    const std::string out = scratch + "/stdout", err = scratch + "/stderr";
    const std::string cmd =
        std::string(SIZZLE_BINARY_DIR) + "/apps/sizzlewick/sizzlewick " + args + " >" + out + " 2>" + err;
    Ran r;
    const int raw = std::system(cmd.c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = engine::ReadFile(out).value_or("");
    r.err = engine::ReadFile(err).value_or("");
    return r;
}

TEST_F(PlayerTest, PointedAtAnAddressWhereNothingListensPlayExitsWithOneLine) {
    const int port = FreePort();
    std::string settings =
        engine::ReadFile(std::string(SIZZLE_SOURCE_DIR) + "/assets/settings/dev.toml").value();
    settings = std::regex_replace(settings, std::regex("127\\.0\\.0\\.1:1863[0-2]"),
                                  "127.0.0.1:" + std::to_string(port));
    const std::string file = run_.path() + "/dead.toml";
    ASSERT_TRUE(engine::WriteFileAtomic(file, settings));

    const Ran r = RunPlayer("play --quiet --settings " + file + " --package " + Package() + " --data-dir " +
                                run_.path() + "/device --minutes 1 --boot-timeout 30",
                            run_.path());
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.out, "");
    ASSERT_FALSE(r.err.empty());
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line:\n" << r.err;
    EXPECT_EQ(r.err.rfind("sizzlewick play: boot failed against http://127.0.0.1:" + std::to_string(port), 0),
              0u)
        << r.err;
}

TEST_F(PlayerTest, AWrongCommandLineExitsWithTwo) {
    for (const std::string args : {"", "dance", "play --speed fast", "play --frobnicate", "play --every 5"}) {
        const Ran r = RunPlayer(args, run_.path());
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_EQ(r.out, "") << args;
        EXPECT_FALSE(r.err.empty()) << args;
    }
    const Ran help = RunPlayer("play --help", run_.path());
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--embedded-server"), std::string::npos);
}

// --------------------------------------------------------------------- against a server of the test's

// A devserver of the test's own serving the package, and a settings file that names it; `keys`
// changes the keys it holds (the settings' keys otherwise).
struct OwnServer {
    OwnServer(const std::string& root, const std::string& package,
              const std::function<void(devserver::Keys&)>& keys = {}) {
        const std::string source = std::string(SIZZLE_SOURCE_DIR) + "/assets/settings/dev.toml";
        std::error_code ec;
        fs::create_directories(root + "/files/HotUpdate/1", ec);
        fs::copy(package, root + "/files/HotUpdate/1", fs::copy_options::recursive, ec);
        devserver::Options o;
        o.data_dir = root + "/store";
        o.files_root = root + "/files";
        std::string error;
        EXPECT_TRUE(devserver::LoadKeysFromSettings(source, &o.keys, &error)) << error;
        if (keys) keys(o.keys);
        server = std::make_unique<devserver::Server>(o);
        EXPECT_TRUE(server->Start(&error)) << error;
        std::string text = engine::ReadFile(source).value();
        text = std::regex_replace(text, std::regex("127\\.0\\.0\\.1:18630"),
                                  "127.0.0.1:" + std::to_string(server->GamePort()));
        text = std::regex_replace(text, std::regex("127\\.0\\.0\\.1:18631"),
                                  "127.0.0.1:" + std::to_string(server->GeneralPort()));
        text = std::regex_replace(text, std::regex("127\\.0\\.0\\.1:18632"),
                                  "127.0.0.1:" + std::to_string(server->FilesPort()));
        settings = root + "/settings.toml";
        EXPECT_TRUE(engine::WriteFileAtomic(settings, text));
    }
    std::unique_ptr<devserver::Server> server;
    std::string settings;
};

TEST_F(PlayerTest, AShortOutageAtFullSpeedIsRetriedOnTheWallClock) {
    OwnServer own(run_.path() + "/server", Package());
    PlayOptions o = Options(run_.path() + "/device", 1, 5);
    o.embeddedServer = false;
    o.settingsFile = own.settings;
    o.speed = 0;  // as fast as the machine goes (a server on its own clock defaults to real time)
    o.speedGiven = true;
    // Once the player collects, the game server is unreachable for 0.2 s of wall time.
    std::atomic<bool> stop{false};
    std::thread outage([&] {
        while (!stop && own.server->RequestCount("game/collect") == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (stop) return;
        own.server->SetFault(devserver::Fault::CloseSocket);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        own.server->ClearFaults();
    });
    Session s(o);
    const int status = s.Run();
    stop = true;
    outage.join();
    ASSERT_EQ(status, 0) << s.failure();
    EXPECT_GE(s.report()["lost_connections"].get<int>(), 1);
    EXPECT_GE(s.report()["taps"]["retry"].get<int>(), 1);
}

TEST_F(PlayerTest, AServerOnItsOwnClockIsPlayedOnTheRealClockUnlessToldOtherwise) {
    OwnServer own(run_.path() + "/server", Package());
    PlayOptions o = Options(run_.path() + "/device", 0.05, 5);
    o.embeddedServer = false;
    o.settingsFile = own.settings;
    Session s(o);
    ASSERT_EQ(s.Run(), 0) << s.failure();
    EXPECT_EQ(s.report()["speed"], "1") << "no --speed: the device clock keeps the server's pace";
    EXPECT_EQ(s.report()["refused"]["total"].get<int>(), 0) << s.report()["refused"].dump();
    EXPECT_EQ(s.report()["piles_unpaid"].get<int>(), 0);
}

// What went wrong although the run went on is said without --verbose.
TEST_F(PlayerTest, ADamagedStoreAndRefusedBackEndCallsAreNoted) {
    OwnServer own(run_.path() + "/server", Package(),
                  [](devserver::Keys& k) { k.general_secret_key += "-not-the-clients"; });
    const std::string device = run_.path() + "/device";
    ASSERT_TRUE(engine::WriteFileAtomic(device + "/persistent/prefs.db", std::string(4096, 'x')));
    ASSERT_TRUE(
        engine::WriteFileAtomic(device + "/.sizzlewick-device", "A device folder of sizzlewick play.\n"));
    PlayOptions o = Options(device, 0.5, 2);
    o.embeddedServer = false;
    o.settingsFile = own.settings;
    o.speedGiven = true;  // at full speed: half a game minute stays inside the timestamp window
    Session s(o);
    ASSERT_EQ(s.Run(), 0) << s.failure();
    const std::vector<std::string> notes = s.notices();
    auto noted = [&](const std::string& part) {
        return std::any_of(notes.begin(), notes.end(),
                           [&](const std::string& n) { return n.find(part) != std::string::npos; });
    };
    EXPECT_TRUE(noted("prefs.db.broken")) << ::testing::PrintToString(notes);
    EXPECT_TRUE(noted("with 403: general_base_app_key or general_base_secret_key"))
        << ::testing::PrintToString(notes);
}

// A session stepped by an outside loop on a shared transfer handle (the swarm, the Python client)
// sees its answers finish where no World is current; the general back-end's refusals are still
// counted and noted.
TEST_F(PlayerTest, ASteppedSessionOnASharedHandleNotesRefusedBackEndCallsToo) {
    OwnServer own(run_.path() + "/server", Package(),
                  [](devserver::Keys& k) { k.general_secret_key += "-not-the-clients"; });
    PlayOptions o = Options(run_.path() + "/device", 0.5, 2);
    o.embeddedServer = false;
    o.settingsFile = own.settings;
    auto multi = std::make_shared<engine::WebMulti>(4);
    SessionHooks h;
    h.stepped = true;
    h.multi = multi;
    Session s(o, std::move(h));
    ASSERT_TRUE(s.Begin()) << s.failure();
    for (int frame = 0; frame < 100000; ++frame) {
        const Session::Phase phase = s.Advance();
        if (phase == Session::Phase::Done || phase == Session::Phase::Failed) break;
        for (int i = 0; i < 400 && multi->active() > 0; ++i) multi->Poll(0.05);  // no World current here
    }
    ASSERT_EQ(s.phase(), Session::Phase::Done) << s.failure();
    ASSERT_TRUE(s.End()) << s.failure();
    const std::vector<std::string> notes = s.notices();
    EXPECT_TRUE(std::any_of(notes.begin(), notes.end(), [](const std::string& n) {
        return n.find("with 403: general_base_app_key or general_base_secret_key") != std::string::npos;
    })) << ::testing::PrintToString(notes);
}

}  // namespace
}  // namespace sizzle::player
