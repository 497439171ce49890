// The player's parts without a running game: the command line and its help, the advert and
// request bookkeeping of the statistics, and the report's replay form.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "apps/sizzlewick/autoplay.h"
#include "apps/sizzlewick/cli.h"
#include "apps/sizzlewick/report.h"
#include "apps/sizzlewick/stats.h"
#include "base/settings.h"
#include "engine/files.h"
#include "engine/registry.h"
#include "engine/template.h"
#include "engine/world.h"
#include "tests/support/test_world.h"
#include "ui/common_msg_box.h"
#include "ui/register_ui.h"
#include "ui/ui_hooks.h"

namespace sizzle::player {
namespace {

using Json = nlohmann::ordered_json;

// ------------------------------------------------------------------ command line

struct ArgCase {
    // Passed to the parser as the words that follow `play`, so a flag and its value are two
    // separate entries.
    std::vector<std::string> args;
    // Looks just at the options the row is about. The rows give generic lambdas, which become
    // callable on a const PlayOptions here, so a row can read the options but not change them.
    std::function<bool(const PlayOptions&)> holds;
    const char* what;
};

// Table test: each row is parsed into its own PlayOptions and judged by its own predicate. The row
// without arguments pins the defaults, so changing a default in the parser means changing that row
// too.
TEST(PlayerCli, FlagsBecomeOptions) {
    const std::vector<ArgCase> cases = {
        {{"--speed", "max"}, [](auto& o) { return o.speed == 0; }, "max speed"},
        {{"--speed", "4"}, [](auto& o) { return o.speed == 4; }, "speed factor"},
        {{"--minutes", "0.5"}, [](auto& o) { return o.minutes == 0.5; }, "fractional minutes"},
        {{"--seed", "18446744073709551615"}, [](auto& o) { return o.seed == UINT64_MAX; }, "64-bit seed"},
        {{"--embedded-server"},
         [](auto& o) { return o.embeddedServer && o.embeddedServerGiven; },
         "embedded"},
        {{}, [](auto& o) { return !o.embeddedServerGiven && o.speed == 0 && o.minutes == 10; }, "defaults"},
        {{"--frames", "f"},
         [](auto& o) { return o.framesDir == "f" && o.frameEvery == 30; },
         "frames default every"},
        {{"--frames", "f", "--every", "2.5"}, [](auto& o) { return o.frameEvery == 2.5; }, "frames every"},
        {{"--actions", "orders,piles"},
         [](auto& o) {
             // An action list replaces the default set rather than adding to it: the two named
             // actions are on and the others looked at here are off.
             const AutoplayOptions& a = o.autoplay;
             return a.orders && a.piles && !a.gifts && !a.cleanTables && !a.redPackets && !a.boosts;
         },
         "action list"},
        {{"--actions", "none"},
         [](auto& o) { return !o.autoplay.orders && !o.autoplay.boosts; },
         "no actions"},
        {{"--adverts", "skip"}, [](auto& o) { return !o.autoplay.watchAdverts; }, "skip adverts"},
        {{"--progress", "lines"}, [](auto& o) { return o.progress == 2; }, "plain lines"},
        {{"--actions", "shop"},
         [](auto& o) { return o.autoplay.upgrades && !o.autoplay.orders && !o.autoplay.piles; },
         "only the shop"},
        {{"--actions", "orders"}, [](auto& o) { return !o.autoplay.upgrades; }, "no shop"},
        {{"--background-every", "3"},
         [](auto& o) { return o.backgroundEveryMinutes == 3 && o.backgroundForSeconds == 5; },
         "background stays of 5 s"},
        {{"--background-every", "0.5:1800"},
         [](auto& o) { return o.backgroundEveryMinutes == 0.5 && o.backgroundForSeconds == 1800; },
         "background stays of 30 minutes"},
        {{"--start-time", "1767225600"}, [](auto& o) { return o.startTime == 1767225600; }, "start time"},
        {{"--server-fault", "token_invalid,times=1,endpoint=game/collect", "--server-fault",
          "stall,seconds=2.5,target=general"},
         [](auto& o) {
             // Checked before indexing: with fewer than two rules the references below would reach
             // past the end of the vector.
             if (o.serverFaults.size() != 2) return false;
             const devserver::FaultRule &a = o.serverFaults[0], &b = o.serverFaults[1];
             // Besides the values given, this pins what a rule gets when a part is left out: the
             // first names no target and reads Game, the second names no count and reads -1. It
             // also shows that a repeated flag appends, in command-line order.
             return a.fault == devserver::Fault::TokenInvalid && a.times == 1 &&
                    a.endpoint == "game/collect" && a.target == devserver::Target::Game &&
                    b.fault == devserver::Fault::Stall && b.seconds == 2.5 && b.times == -1 &&
                    b.target == devserver::Target::General;
         },
         "server faults"},
    };
    for (const auto& c : cases) {
        // Fresh for each row, so that a flag parsed for one row can't satisfy or spoil the next.
        PlayOptions o;
        std::string error;
        // A refused row ends the test here, since its predicate would judge options that were
        // never filled in; a predicate that fails lets the remaining rows run.
        ASSERT_TRUE(ParsePlayArgs(c.args, &o, &error)) << c.what << ": " << error;
        EXPECT_TRUE(c.holds(o)) << c.what;
    }
}

// Covers several kinds of refusal: a missing value, one of the wrong type, one out of range, an
// unknown name, and a flag that lacks its partner, such as --every without --frames. For
// --background-every the part after the colon may be absent together with the colon, but not
// empty, zero or negative.
TEST(PlayerCli, BadFlagsAreRefusedWithOneLine) {
    const std::vector<std::vector<std::string>> cases = {
        {"--speed", "0"},
        {"--speed", "fast"},
        {"--minutes", "-1"},
        {"--minutes"},
        {"--seed", "-3"},
        {"--seed", "1.5"},
        {"--actions", "dance"},
        {"--adverts", "sometimes"},
        {"--every", "5"},
        {"--progress", "loud"},
        {"--width", "10"},
        {"--unknown"},
        {"--server-fault", "dance"},
        {"--server-fault", "close,times=x"},
        {"--server-fault", "close,when=now"},
        {"--background-every", "x"},
        {"--background-every", "3:0"},
        {"--threshold", "p99<5"},
        {"--config", "/nonexistent/play.toml"},
        {"--background-every"},
        {"--background-every", ""},
        {"--background-every", "-2"},
        {"--background-every", "2:"},
        {"--background-every", "2:-1"},
        {"--background-every", "2:5:6"},
        {"--background-every", ":5"},
    };
    for (const auto& args : cases) {
        PlayOptions o;
        std::string error;
        EXPECT_FALSE(ParsePlayArgs(args, &o, &error)) << args[0];
        EXPECT_FALSE(error.empty()) << args[0];
        // No newline at all, not even at the end: the parser returns the bare sentence and leaves
        // ending the line to whoever prints it.
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

// Checks both directions: flags found in the help text must parse, and flags with a sample value
// must be found in the help. A new flag that wants a value needs a row in the table, or the first
// loop passes it bare and the parser refuses it.
TEST(PlayerCli, EveryFlagTheHelpNamesIsTakenAndEveryTakenFlagIsInTheHelp) {
    // Kept in a named string because the regex iterators below point into it; iterating over a
    // temporary would leave them dangling.
    const std::string help = PlayHelp();
    // A sample value for the flags that want one.
    const std::map<std::string, std::vector<std::string>> values = {
        {"--settings", {"s.toml"}},
        {"--data-dir", {"d"}},
        {"--package", {"p"}},
        {"--update-key", {"k"}},
        {"--root", {"r"}},
        {"--speed", {"2"}},
        {"--minutes", {"1"}},
        {"--seed", {"1"}},
        {"--fps", {"30"}},
        {"--start-time", {"now"}},
        {"--boot-timeout", {"5"}},
        {"--actions", {"all"}},
        {"--act-every", {"1"}},
        {"--boost-every", {"9"}},
        {"--background-every", {"2:30"}},  // minutes:seconds
        {"--adverts", {"watch"}},
        {"--retries", {"2"}},
        {"--report", {"r.json"}},
        {"--snapshot", {"s.png"}},
        {"--frames", {"f"}},
        {"--every", {"3", "--frames", "f"}},
        {"--width", {"800"}},
        {"--progress", {"none"}},
        {"--server-fault", {"close"}},
        {"--background-every", {"3:10"}},
        {"--threshold", {"p99_ms<500"}},
    };
    sizzle::testing::TempDir dir;
    const std::string config = dir.path() + "/play.toml";
    // --config opens the file it names, so its sample has to be a real, valid file rather than a
    // made-up path like the other samples.
    ASSERT_TRUE(engine::WriteFileAtomic(config, "seed = 4\n"));
    // A copy with --config added, since its path is known only at run time. The reverse check
    // below walks the original table, so --config is tried only if the help names it.
    std::map<std::string, std::vector<std::string>> withConfig = values;
    withConfig["--config"] = {config};
    std::set<std::string> named;
    // Two dashes, a lower-case letter, then at least one more letter or dash. The match is greedy,
    // so "--act-every" is taken whole; a flag with a digit or a capital in its name would be cut
    // short there.
    const std::regex flag("--[a-z][a-z-]+");
    // The default-constructed iterator marks the end, and the set folds together a flag the help
    // mentions several times.
    for (auto it = std::sregex_iterator(help.begin(), help.end(), flag); it != std::sregex_iterator(); ++it)
        named.insert(it->str());
    // Not tried as an option here; the exit status of `play --help` is checked in the program test
    // below.
    named.erase("--help");
    for (const std::string& f : named) {
        std::vector<std::string> args{f};
        // Adds the sample words when there are some; a flag without a row goes in alone, as a
        // switch. A sample may bring further flags: --every comes with --frames, because it is
        // refused on its own.
        if (auto v = withConfig.find(f); v != withConfig.end())
            args.insert(args.end(), v->second.begin(), v->second.end());
        PlayOptions o;
        std::string error;
        EXPECT_TRUE(ParsePlayArgs(args, &o, &error)) << f << ": " << error;
    }
    for (auto& [f, v] : values) EXPECT_TRUE(named.count(f)) << f << " is taken but not in the help";
    // Switches take no value and so have no row above; without this list their disappearance from
    // the help would go unnoticed.
    for (const char* f : {"--embedded-server", "--quiet", "--verbose"}) EXPECT_TRUE(named.count(f)) << f;
    EXPECT_NE(MainHelp().find("play"), std::string::npos);
}

// First a good file with one flag overridden, then broken ones. File keys are the flag names
// without their dashes, and an array stands for a repeated flag, as with the two thresholds.
TEST(PlayerCli, OptionsComeFromATomlFileAndTheCommandLineWins) {
    sizzle::testing::TempDir dir;
    const std::string file = dir.path() + "/scenario.toml";
    ASSERT_TRUE(engine::WriteFileAtomic(file,
                                        "# a scenario kept in a file\n"
                                        "seed = 7\nminutes = 2.5\nembedded-server = true\n"
                                        "threshold = [\"p99_ms<500\", \"refused_rate<0.01\"]\n"
                                        "background-every = \"3:10\"\n"));
    PlayOptions o;
    std::string error;
    // The seed is in both places, 7 in the file and 9 on the command line. The minutes are only in
    // the file, so the checks below show that overriding one key leaves the others standing.
    ASSERT_TRUE(ParsePlayArgs({"--config", file, "--seed", "9"}, &o, &error)) << error;
    EXPECT_EQ(o.seed, 9u) << "the command line wins";
    EXPECT_EQ(o.minutes, 2.5);
    EXPECT_TRUE(o.embeddedServer && o.embeddedServerGiven);
    // Must hold before the second rule is indexed below.
    ASSERT_EQ(o.thresholds.size(), 2u);
    EXPECT_EQ(o.thresholds[1].metric, "refused_rate");
    // "3:10" splits at the colon into a stay every 3 minutes lasting 10 seconds.
    EXPECT_EQ(o.backgroundEveryMinutes, 3);
    EXPECT_EQ(o.backgroundForSeconds, 10);

    // Broken files: a clear line naming the problem, and nothing half applied.
    const std::vector<std::pair<std::string, std::string>> broken = {
        {"seed = \"many\"\n", "--seed"},
        {"frobnicate = 1\n", "frobnicate"},
        {"speed = \"fast\"\n", "--speed"},
        {"[play\nseed = 1\n", ""},
    };
    for (const auto& [text, named] : broken) {
        // Reuses the same path, so each broken text replaces the one before it.
        ASSERT_TRUE(engine::WriteFileAtomic(file, text));
        PlayOptions b;
        std::string why;
        EXPECT_FALSE(ParsePlayArgs({"--config", file}, &b, &why)) << text;
        EXPECT_FALSE(why.empty()) << text;
        EXPECT_EQ(why.find('\n'), std::string::npos) << why;
        // A row that names no flag asks only for a one-line message, as for the text that isn't
        // valid TOML. A bad value is reported under its flag name with the dashes, an unknown key
        // as it was written.
        if (!named.empty()) {
            EXPECT_NE(why.find(named), std::string::npos) << why;
        }
    }
}

// Calls the program's entry point in this process with its output captured. The statuses are a
// contract for scripts: 2 for a command line that can't be used, 0 when help or the version was
// asked for.
TEST(PlayerCli, ProgramExitsTwoOnAWrongCommandLineAndZeroForHelpAndVersion) {
    const std::vector<std::pair<std::vector<std::string>, int>> cases = {
        {{}, 2},
        {{"bogus"}, 2},
        {{"--version"}, 0},
        {{"--help"}, 0},
        {{"help", "swarm"}, 0},
        {{"help", "dance"}, 2},
        {{"play", "--help"}, 0},
        {{"play", "--minutes"}, 2},
        {{"swarm", "--clients", "0"}, 2},
        {{"economy", "merge"}, 2},
        {{"economy", "--compare"}, 2},
        {{"view", "--speed", "max"}, 2},
    };
    for (const auto& [args, status] : cases) {
        std::string joined;
        for (const auto& a : args) joined += a + " ";
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        const int got = Main(args);
        ::testing::internal::GetCapturedStdout();
        // Both captures are ended before the first check, or the text of a failed check could
        // vanish into the captured output.
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(got, status) << joined;
        // Running with no arguments at all also exits with 2 but is exempt from the one-line rule.
        if (status == 2 && !args.empty()) {
            // Exactly one newline means one finished line: neither a message without its line end
            // nor a usage text after it would pass.
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        }
    }
}

// Parses each rule and, if it is well formed, applies it to a small set of figures whose answers
// can be worked out by hand. A rule without an endpoint in braces is judged on all the endpoints
// together.
TEST(Thresholds, RulesParseAndDecideOnTheFigures) {
    struct Case {
        const char* text;
        bool parses;
        // Not looked at when the rule doesn't parse; such rows say false by convention.
        bool holds;  // against the figures below
        const char* name;
    };
    // Two endpoints: game/collect 10 requests, 2 refused, latencies 1..10 ms; login 10 at 100 ms.
    std::map<std::string, RequestFigures> figures;
    // Together that makes 20 latencies: 1 to 10 ms, then ten of 100 ms. The 60th percentile is the
    // 12th smallest, 100 ms, so "p60_ms<50" fails, while within game/collect alone the 95th is the
    // 10th of ten, 10 ms.
    for (int i = 1; i <= 10; ++i) {
        figures["game/collect"].latency.RecordMs(i);
        figures["/api/login"].latency.RecordMs(100);
    }
    // Counts are kept apart from the latency samples, so they are set by hand to match the ten
    // recorded for each endpoint. Two refusals in 20 requests make a rate of 0.1, above the 0.01
    // bound and below the 0.2 one.
    figures["game/collect"].count = figures["/api/login"].count = 10;
    figures["game/collect"].refused = 2;
    const std::vector<Case> cases = {
        {"p99_ms<500", true, true, "latency under its bound"},
        {"p60_ms<50", true, false, "the slower half at 100 ms"},
        {"p95_ms{game/collect}<=10.1", true, true, "one endpoint"},
        {"max_ms{/api/login}>99", true, true, "greater than"},
        {"refused_rate<0.01", true, false, "2 of 20 refused"},
        {"refused_rate<0.2", true, true, "rate under its bound"},
        {"refused{game/collect}==2", true, true, "a count"},
        {"requests{game/other}==0", true, true, "an endpoint without requests reads 0"},
        {"p99.9_ms<1000", true, true, "fractional percentile"},
        {"p0_ms<1", false, false, "no 0th percentile"},
        {"p101_ms<1", false, false, "beyond 100"},
        {"speed<1", false, false, "unknown figure"},
        {"p99_ms", false, false, "no comparison"},
        {"p99_ms=5", false, false, "single ="},
        {"p99_ms<fast", false, false, "bound not a number"},
        {"p99_ms{<5", false, false, "open brace"},
        {"<5", false, false, "no figure"},
    };
    for (const Case& c : cases) {
        Threshold t;
        std::string error;
        // One check for both kinds of row: a good rule that is refused fails here, and so does a
        // bad one that is accepted.
        ASSERT_EQ(ParseThreshold(c.text, &t, &error), c.parses) << c.name << ": " << error;
        if (!c.parses) {
            // The message must quote the whole rule, so that the faulty one can be found among
            // several.
            EXPECT_NE(error.find(c.text), std::string::npos) << error;
            continue;
        }
        // One rule in gives one result out, carrying the measured value and whether the bound
        // held.
        const auto results = CheckThresholds({t}, figures);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].held, c.holds) << c.name << " (value " << results[0].value << ")";
    }
}

// ------------------------------------------------------------------ statistics

const std::string kGameBase = "http://127.0.0.1:5/api/";

// Builds what a request to the game server looks like once answered. A refusal by the game is
// still HTTP 200; it shows only as a non-zero code in the JSON envelope, which is why status and
// code are separate fields of the statistics.
RequestOutcome Answer(const std::string& endpoint, int code, const std::string& body = "") {
    RequestOutcome r;
    // The query string must not become part of the endpoint's name: the tests look these requests
    // up as plain "game/collect".
    r.url = kGameBase + endpoint + "?x=1";
    r.body = body;
    r.answered = true;
    r.status = 200;
    r.text = "{\"code\":" + std::to_string(code) + ",\"data\":{}}";
    r.elapsedMs = 2;
    return r;
}

// One rewarded video on the phone: frames while it plays, the close, the clock running again.
void Video(Stats& s, int type, bool complete) {
    // The four calls must keep this order, because the statistics infer the video's life from the
    // changes between them. `complete` turns true while the video is still showing; if it stays
    // false up to the close, the video counts as closed early. The reward's answer is fed in after
    // the last call.
    s.ObserveAdverts(true, type, false, false);
    s.ObserveAdverts(true, type, complete, false);
    s.ObserveAdverts(false, type, complete, false);
    s.ObserveAdverts(false, type, complete, true);
}

// A finished video waits for its reward, and the next answer to a reward request settles it: code
// 0 pays it out, another code refuses it. If a new video starts first, the waiting one counts as
// unanswered.
TEST(PlayerStats, RewardedVideosAreCountedByTypeAndOutcome) {
    Stats s;
    s.SetBases(kGameBase);
    Video(s, 1001, true);
    s.OnRequest(Answer("game/customer", 0));
    Video(s, 1008, true);
    s.OnRequest(Answer("ad/other", 1201));  // the daily limit: refused
    Video(s, 1013, false);                  // closed early: no reward request follows
    Video(s, 1009, true);
    // The same endpoint serves both the advert's reward and ordinary offline income; the
    // network_name in the request body is what marks this one as a reward.
    s.OnRequest(Answer("game/income", 0, "{\"network_name\":\"n\"}"));
    Video(s, 1002, true);  // no reward answer before the next video
    Video(s, 1002, true);
    s.OnRequest(Answer("game/income", 0));  // plain offline income: no advert's reward
    s.OnRequest(Answer("game/collect", 0));

    EXPECT_EQ(s.adverts[1001].started, 1);
    EXPECT_EQ(s.adverts[1001].paidOut, 1);
    EXPECT_EQ(s.adverts[1008].refused, 1);
    EXPECT_EQ(s.adverts[1013].closedEarly, 1);
    EXPECT_EQ(s.adverts[1013].paidOut, 0);
    EXPECT_EQ(s.adverts[1009].paidOut, 1);
    // Both 1002 videos started, but only the first is unanswered, overtaken by the second. The
    // second is still waiting at the end, and neither the plain income nor the collection settles
    // it.
    EXPECT_EQ(s.adverts[1002].started, 2);
    EXPECT_EQ(s.adverts[1002].unanswered, 1);
    // The rewards for 1001 and 1009; the refused 1008 isn't included.
    EXPECT_EQ(s.rewardRequestsPaid, 2);
}

TEST(PlayerStats, RequestsAreNamedByEndpointWithStatusesAndCodes) {
    Stats s;
    s.SetBases(kGameBase);
    s.OnRequest(Answer("game/collect", 0));
    s.OnRequest(Answer("game/collect", 1100));
    // Never answered, so it has an error text but no HTTP status, and is filed under "connection
    // error".
    RequestOutcome refused;
    refused.url = kGameBase + "game/collect";
    refused.error = "Couldn't connect to server";
    s.OnRequest(refused);
    RequestOutcome general;
    // Another port, so the address doesn't start with the game base: the endpoint is then named by
    // its full path, "/api/login", rather than by the part after the base.
    general.url = "http://127.0.0.1:6/api/login";
    general.answered = true;
    general.status = 403;
    general.error = "HTTP/1.1 403 Forbidden";
    s.OnRequest(general);
    RequestOutcome local;
    local.url = "file:///data/lua/lua.vexa3d";
    local.answered = true;
    s.OnRequest(local);

    ASSERT_EQ(s.requests.size(), 2u) << "local reads are no requests";
    const EndpointStats& collect = s.requests.at("game/collect");
    // Three attempts, with the failed connection included; only the two that were answered
    // contribute a code.
    EXPECT_EQ(collect.count, 3);
    EXPECT_EQ(collect.status.at("200"), 2);
    EXPECT_EQ(collect.status.at("connection error"), 1);
    EXPECT_EQ(collect.codes.at("0"), 1);
    EXPECT_EQ(collect.codes.at("1100"), 1);
    const EndpointStats& login = s.requests.at("/api/login");
    EXPECT_EQ(login.status.at("403"), 1);
    EXPECT_TRUE(login.codes.empty()) << "only the game server answers with an envelope";
    // The latest failure is kept: the general server's 403 replaces the earlier connection error,
    // and the local read after it doesn't clear it.
    EXPECT_EQ(s.LastFailure(), "/api/login: HTTP/1.1 403 Forbidden");
}

TEST(PlayerStats, TappedPilesArePaidAlreadyPaidOrLostByTheServersAnswer) {
    // Five emptied piles and the answers to their collections.
    Stats s;
    s.SetBases(kGameBase);
    // Set directly, as no game is running to tap piles; the losses are worked out by comparing
    // this count with the answers.
    s.pilesCollected = 5;
    // Replaces the empty data of the standard answer with the given JSON members; an empty
    // argument leaves the data object empty.
    auto collect = [&](const std::string& result, int code = 0) {
        RequestOutcome r = Answer("game/collect", code);
        r.text = "{\"code\":" + std::to_string(code) + ",\"data\":{" + result + "}}";
        s.OnRequest(r);
    };
    collect("\"collect_result\":{\"customers\":2,\"skipped\":0}");  // paid
    collect("");                                                    // paid: no result to say otherwise
    collect("\"collect_result\":{\"customers\":0,\"skipped\":1}");  // its customer paid before
    collect("\"collect_result\":{\"customers\":0,\"skipped\":0}");  // paid nothing: lost
    collect("", 1201);                                              // refused: lost
    // Watched to the end but refused: the first lost advert. The 1002 video after it becomes the
    // second when 1003 starts without an answer in between, while 1003 itself is still waiting and
    // isn't counted as lost.
    Video(s, 1001, true);
    s.OnRequest(Answer("game/customer", 1201));
    Video(s, 1002, true);
    Video(s, 1003, true);  // the 1002 reward never asked for

    // The five piles split without overlap: 2 paid, 1 already paid, 2 lost. `piles` holds only the
    // lost ones, so a pile whose customer had paid before is no loss.
    const Unpaid u = s.Losses();
    EXPECT_EQ(u.pilesTapped, 5);
    EXPECT_EQ(u.pilesPaid, 2);
    EXPECT_EQ(u.pilesAlreadyPaid, 1);
    EXPECT_EQ(u.piles, 2);
    EXPECT_EQ(u.adverts, 2);
    EXPECT_TRUE(u.any());
    EXPECT_EQ(UnpaidText(u.piles, u.adverts), "2 tapped piles not paid; 2 watched adverts' rewards not paid");
    // A part whose count is zero is left out along with its separator, and a count of one takes
    // the singular.
    EXPECT_EQ(UnpaidText(1, 0), "1 tapped pile not paid");
    EXPECT_EQ(UnpaidText(0, 1), "1 watched advert's reward not paid");
    EXPECT_EQ(UnpaidText(0, 0), "");
}

// The rank is p percent of the count, rounded up, in sorted order. With ten values the 99th gives
// 9.9, so the 10th value, and the 1st gives 0.1, so the 1st value; nothing is interpolated. The
// input is deliberately out of order.
TEST(PlayerStats, PercentilesAreNearestRank) {
    const std::vector<double> v = {5, 1, 4, 2, 3, 10, 9, 8, 7, 6};
    for (auto [p, want] : {std::pair{50.0, 5.0}, {90.0, 9.0}, {99.0, 10.0}, {100.0, 10.0}, {1.0, 1.0}})
        EXPECT_EQ(Percentile(v, p), want) << p;
    // No samples read as 0 rather than failing.
    EXPECT_EQ(Percentile({}, 50), 0);
}

// ------------------------------------------------------------------ autoplay

// The message box of the game's scene, and a player looking at it.
struct PromptWorld {
    PromptWorld() {
        // The component types have to be registered before the template is instantiated below,
        // since the scene's JSON is built from them.
        engine::RegisterEngineComponents();
        RegisterUiComponents();
        std::string error;
        EXPECT_TRUE(Settings::Current().LoadDefault(SIZZLE_SOURCE_DIR, &error)) << error;
        auto text =
            engine::ReadFile(std::string(SIZZLE_SOURCE_DIR) + "/assets/scenes/ui/common_msg_box.json");
        // The file's text is tested first, so a missing scene fails this check instead of being
        // dereferenced.
        EXPECT_TRUE(text && w->Get<engine::TemplateLibrary>().Add("ui/common_msg_box", *text, &error))
            << error;
        EXPECT_NE(engine::Instantiate("ui/common_msg_box"), nullptr);
        InstallUiHooks(w.world());
        w.Frame();
    }
    // Frames (with the player acting before each) until the box closes or `seconds` pass, both
    // of game time and of wall time (the player spaces its retries on the wall clock).
    void Watch(Autoplay& player, double seconds) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        // Runs on while the box is open and either clock has time left, so it gives up only when
        // both have run out. At 60 frames to the game second, 5 seconds are 300 frames, which may
        // pass in far less wall time.
        for (int f = 0; !Autoplay::OpenPrompt().empty() &&
                        (f < seconds * 60 || std::chrono::steady_clock::now() < until);
             ++f) {
            player.Act(w.world(), false);
            w.Frame();
            // Once the game-time share is used up, only the wall clock is being waited for; the
            // short sleep keeps that wait from spinning the processor, while frames and the
            // player's turns go on.
            if (f >= seconds * 60) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // As a member it is constructed before the constructor's body runs, which already uses it.
    sizzle::testing::TestWorld w;
};

TEST(PlayerAutoplay, TheLostConnectionPromptIsRetriedUntilTheRetriesAreSpent) {
    PromptWorld pw;
    AutoplayOptions o;
    o.maxRetries = 2;
    // One player for all the rounds: its count of retries has to carry over from one prompt to the
    // next for the limit to be reached.
    Autoplay player(o);
    std::vector<std::chrono::steady_clock::time_point> retried;
    // With two retries allowed, rounds 1 and 2 close the prompt and round 3 finds them spent. That
    // last round sits out its full 3 seconds, as nothing closes the box.
    for (int round = 1; round <= 3; ++round) {
        CommonMsgBox::LostConnect();
        pw.w.Frame();
        ASSERT_TRUE(Autoplay::IsLostConnectionPrompt(Autoplay::OpenPrompt())) << Autoplay::OpenPrompt();
        pw.Watch(player, round > o.maxRetries ? 3 : 5);
        // Noted only when the prompt was closed, so the round in which the player gives up adds no
        // time.
        if (Autoplay::OpenPrompt().empty()) retried.push_back(std::chrono::steady_clock::now());
        const bool spent = round > o.maxRetries;
        EXPECT_EQ(player.gaveUp(), spent) << "round " << round;
        EXPECT_EQ(Autoplay::OpenPrompt().empty(), !spent)
            << "round " << round << ": the prompt is left open once given up";
        // Reads 1, 2, 2 over the rounds: giving up isn't counted as another retry.
        EXPECT_EQ(player.retriesInARow(), std::min(round, o.maxRetries)) << "round " << round;
    }
    EXPECT_EQ(player.taps().at("retry"), o.maxRetries);
    // However fast the game runs, the second retry comes a wall-clock back-off after the first.
    ASSERT_EQ(retried.size(), 2u);
    // Measured between the two closings on the steady clock, which changes to the system time
    // don't affect.
    EXPECT_GE(std::chrono::duration<double>(retried[1] - retried[0]).count(), 0.45);
}

// A question that isn't the lost-connection prompt is answered with its close button. The two
// flags tell the answers apart, since the box disappears either way.
TEST(PlayerAutoplay, OtherQuestionsAreDeclined) {
    PromptWorld pw;
    bool confirmed = false, closed = false;
    // Asks whether to go and update to a newly found version, with "update" as the confirming
    // button.
    CommonMsgBox::SetContent("检测到有新版本是否前往更新？", "更新");
    CommonMsgBox::SetConfirmCallBackAction([&] { confirmed = true; });
    CommonMsgBox::SetCloseCallBackAction([&] { closed = true; });
    CommonMsgBox::OpenPanel();
    Autoplay player(AutoplayOptions{});
    pw.Watch(player, 5);
    EXPECT_TRUE(Autoplay::OpenPrompt().empty());
    EXPECT_TRUE(closed);
    EXPECT_FALSE(confirmed);
    EXPECT_EQ(player.taps().at("dismiss"), 1);
}

// ------------------------------------------------------------------ report

TEST(PlayerReport, WallTimeFiguresAreLeftOutOfTheReplayForm) {
    Stats s;
    s.SetBases(kGameBase);
    s.OnRequest(Answer("game/collect", 0));
    // One frame and one request, so that the time figures built from them are present in the
    // report.
    s.OnFrame(1.5);
    RunFacts f;
    f.seed = 4;
    f.wallSeconds = 2;
    f.gameSeconds = 60;
    const Json r = BuildReport(f, s);
    // First shows that each key is in the full report; without this, a misspelt or dropped key
    // would pass the absence check below unnoticed. Searching the dumped text finds a key at any
    // depth, and the quotes keep it from matching part of a longer name.
    for (const char* key : kWallTimeKeys)
        EXPECT_NE(r.dump().find(std::string("\"") + key + "\""), std::string::npos) << key;
    const Json replay = WithoutWallTime(r);
    for (const char* key : kWallTimeKeys)
        EXPECT_EQ(replay.dump().find(std::string("\"") + key + "\""), std::string::npos) << key;
    // What the seed and the play decide must survive the stripping, as these are the figures two
    // runs of the same seed are compared by.
    EXPECT_EQ(replay["seed"], 4);
    EXPECT_EQ(replay["requests"]["game/collect"]["count"], 1);
    EXPECT_NE(ReportTable(r).find("customers served"), std::string::npos);
}

}  // namespace
}  // namespace sizzle::player
