// The fault matrix: every fault the client must survive, on every caller path, against the real
// devserver and the booted game. One test body per path walks the table of faults; each case boots
// a phone of its own on a server of its own, switches the fault on for the path's request, makes
// the game send it, checks what the game does (the table below, also in docs/reliability.md), then
// takes the fault away and checks that the player gets back to a playing restaurant, with every
// tapped pile paid once.
#include <chrono>
#include <ostream>
#include <thread>

#include "net/http_api_manager.h"
#include "tests/integration/e2e_env.h"

namespace e2e {
namespace {

using devserver::Fault;

enum class Path { Boot, Login, Play, Collect, Advert, DayBoundary, General };
constexpr const char* kPathNames[] = {"Boot", "Login", "Play", "Collect", "Advert", "DayBoundary", "General"};
// The path by name in test listings and failure messages (not as the bytes of an enum).
void PrintTo(Path path, std::ostream* os) {
    *os << kPathNames[static_cast<int>(path)];
}

// What the game does with the fault on.
enum class Does {
    Prompt,  // the lost-connection prompt; its retry brings the restaurant back
    Quiet,   // nothing shows; play goes on (a retried attempt, a refusal its caller ignores, a
             // reward that is not paid)
    Stops,   // the boot waits with the update-failed line on the loading screen saying why, and
             // asks again every few seconds
};
constexpr const char* kDoesNames[] = {"prompt", "quiet", "stops"};

// How a fault is made.
enum class Kind {
    Switch,   // a devserver fault switch on the path's endpoint
    Down,     // nothing listening: the server is stopped, and started again on its store after
    Restart,  // the server is replaced by a new one with an empty store before the request
};

struct FaultRow {
    const char* name;
    Kind kind;
    Fault fault;
    int times;       // answers the switch affects (-1: every retry too, until taken away)
    double seconds;  // stall
    // What the game does, by path: Boot, Login, Play, Collect, Advert, DayBoundary, General.
    Does does[7];
};

constexpr Does P = Does::Prompt, Q = Does::Quiet, S = Does::Stops;

// clang-format off
const FaultRow kFaults[] = {
    //  name                    kind           fault                 times secs   Boot Login Play Coll Adv  Day  General
    {"code 1 maintenance",      Kind::Switch,  Fault::Maintenance,   1,    0,    {P,   P,    P,   P,   P,   P,   Q}},
    {"code 1100 token",         Kind::Switch,  Fault::TokenInvalid,  1,    0,    {P,   P,    P,   P,   P,   P,   Q}},
    {"code 1109 account",       Kind::Switch,  Fault::AccountMissing,1,    0,    {P,   P,   P,   Q,   Q,   Q,   Q}},
    {"code 1002 signature",     Kind::Switch,  Fault::BadSignature,  1,    0,    {S,   Q,   P,   Q,   Q,   Q,   Q}},
    {"HTML with 200",           Kind::Switch,  Fault::HtmlPage,      -1,   0,    {P,   P,    P,   P,   P,   P,   Q}},
    {"JSON with 500",           Kind::Switch,  Fault::Status500,     -1,   0,    {P,   P,    P,   P,   P,   P,   Q}},
    {"page with 502",           Kind::Switch,  Fault::BadGateway,    -1,   0,    {P,   P,    P,   P,   P,   P,   Q}},
    {"empty body",              Kind::Switch,  Fault::EmptyBody,     -1,   0,    {P,   P,    P,   P,   P,   P,   Q}},
    {"truncated JSON",          Kind::Switch,  Fault::TruncatedJson, 1,    0,    {P,   P,    P,   P,   P,   P,   Q}},
    {"top-level array",         Kind::Switch,  Fault::TopLevelArray, 1,    0,    {S,   Q,   P,   Q,   Q,   Q,   Q}},
    {"code 0 without data",     Kind::Switch,  Fault::NoData,        1,    0,    {S,   Q,   P,   Q,   Q,   Q,   Q}},
    {"no code",                 Kind::Switch,  Fault::NoCode,        1,    0,    {S,   Q,   P,   Q,   Q,   Q,   Q}},
    {"no time",                 Kind::Switch,  Fault::NoTime,        -1,   0,    {Q,   Q,    Q,   Q,   Q,   Q,   Q}},
    {"stall past the time-out", Kind::Switch,  Fault::Stall,         1,    11,   {Q,   Q,    Q,   Q,   Q,   Q,   Q}},
    {"closed socket",           Kind::Switch,  Fault::CloseSocket,   -1,   0,    {P,   P,    P,   P,   P,   P,   Q}},
    {"nothing listening",       Kind::Down,    Fault::None,          0,    0,    {P,   P,    P,   P,   P,   P,   Q}},
    {"server restarted",        Kind::Restart, Fault::None,          0,    0,    {Q,   Q,    P,   P,   P,   P,   Q}},
};
// clang-format on

// The endpoint of each path's request.
const char* Endpoint(Path path) {
    switch (path) {
        case Path::Boot:
            return "upgrade/check";
        case Path::Login:
            return "user/wx_login";
        case Path::Play:
            return "message/list";
        case Path::Collect:
            return "game/collect";
        case Path::Advert:
            return "game/customer";
        case Path::DayBoundary:
            return "user/auto_login_passday";
        case Path::General:
            return "/api/login";
    }
    return "";
}

constexpr const char* kAdvertButton = "MainCanvas/TikoMainPanel/btn_ad_customer";

// A devserver on a store in a folder, so that it can be stopped and started again on its ports.
class Servers {
public:
    explicit Servers(const std::string& root) : root_(root) { Start(root_ + "/store"); }
    devserver::Server& operator*() { return *server_; }
    devserver::Server* operator->() { return server_.get(); }
    void Stop() { server_->Stop(); }
    // Started again on the same ports: on the same store, or on a new empty one.
    void Start(const std::string& store) {
        devserver::Options o;
        o.settings_path = kSettings;
        o.files_root = ThePackage().serverRoot;
        o.data_dir = store;
        fs::create_directories(store);
        if (server_) {
            o.game_port = server_->GamePort();
            o.general_port = server_->GeneralPort();
            o.files_port = server_->FilesPort();
            server_->Stop();
        }
        auto next = std::make_unique<devserver::Server>(o);
        std::string error;
        // A port just closed can take a moment to bind again.
        for (int i = 0; i < 50 && !next->Start(&error); ++i) {
            next = std::make_unique<devserver::Server>(o);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_TRUE(next->Running()) << error;
        server_ = std::move(next);
    }
    void Restart() { Start(root_ + "/store" + std::to_string(++restarts_)); }

private:
    std::string root_;
    int restarts_ = 0;
    std::unique_ptr<devserver::Server> server_;
};

bool Prompting() {
    return Phone::Shows(Phone::kMsgBox) && Phone::TextOf(Phone::kMsgTitle) == "服务器已断开";
}
bool BootStopped() {
    return Phone::Shows(Phone::kLoadingScreen) && Phone::TextOf(Phone::kLoadLog).rfind("更新失败!>", 0) == 0;
}

class FaultMatrix : public ::testing::TestWithParam<Path> {};

TEST_P(FaultMatrix, TheGameSurvivesEveryFault) {
    ASSERT_EQ(ThePackage().error, "");
    const Path path = GetParam();
    for (const FaultRow& row : kFaults) {
        SCOPED_TRACE(std::string(kPathNames[static_cast<int>(path)]) + " × " + row.name);
        TempDir tmp;
        Servers server(tmp.path() + "/server");
        const bool general = path == Path::General;
        auto arm = [&] {
            if (row.kind == Kind::Down && general) {
                // Only the back-end is down: its address names a port nothing listens on.
                sizzle::Settings::Current().SetString("general_base_url_android", "http://127.0.0.1:9");
                return;
            }
            if (row.kind == Kind::Down) server.Stop();
            if (row.kind == Kind::Restart) server.Restart();
            if (row.kind != Kind::Switch) return;
            devserver::FaultRule rule;
            rule.fault = row.fault;
            rule.times = row.times;
            rule.seconds = row.seconds;
            rule.endpoint = Endpoint(path);
            rule.target = general ? devserver::Target::General : devserver::Target::Game;
            server->SetFault(rule);
        };
        auto disarm = [&] {
            if (row.kind == Kind::Down && general)
                sizzle::Settings::Current().SetString("general_base_url_android", server->GeneralBaseUrl());
            else if (row.kind == Kind::Down)
                server.Start(tmp.path() + "/server/store");
            server->ClearFaults();
        };

        if (path == Path::Boot) arm();
        Phone p(*server, tmp.path() + "/device", 1798000000);
        std::vector<int> tapped;  // customers of the piles tapped before the fault
        if (path != Path::Boot) {
            ASSERT_TRUE(p.ReachLoginScreen());
            if (path == Path::Login || path == Path::General) arm();
            if (path == Path::Login) {
                ASSERT_TRUE(engine::ClickButton(Phone::kLoginButton));
            } else {
                ASSERT_TRUE(p.LogInWithMessagingApp()) << "login";
            }
        }
        // Made by the boot's first frames.
        auto api = [] { return sizzle::HttpAPIManager::Instance(); };
        const int sentBefore = server->RequestCount(Endpoint(path));

        // Make the game send the path's request with the fault on.
        switch (path) {
            case Path::Boot:
            case Path::Login:
            case Path::General:
                break;
            case Path::Play:
                arm();
                p.phone->GoToBackground();
                p.Run(1);
                p.phone->BringToForeground();
                break;
            case Path::Collect: {
                ASSERT_TRUE(p.Play([&] { return p.PileShows(); }, 90, /*collect=*/false));
                for (auto& t : p.tables().table_controllers)
                    for (const auto* pile : {&t->list_order_left, &t->list_order_right})
                        for (const auto& o : *pile) tapped.push_back(o.customer_id);
                arm();
                while (p.TapPile() >= 0) {
                }
                break;
            }
            case Path::Advert:
                ASSERT_TRUE(p.RunUntil([&] { return Phone::Clickable(kAdvertButton); }, 10));
                arm();
                ASSERT_TRUE(engine::ClickButton(kAdvertButton));
                break;
            case Path::DayBoundary: {
                // The next day on the server's clock: the next answer brings the client's clock
                // there, and the 5-second check crosses the midnight.
                server->AdvanceClock(86400);
                const int messages = server->RequestCount("message/list");
                p.phone->GoToBackground();
                p.Run(1);
                p.phone->BringToForeground();
                ASSERT_TRUE(p.RunUntil(
                    [&] {
                        return server->RequestCount("message/list") > messages &&
                               api()->OpenRequests().empty();
                    },
                    10));
                arm();
                break;
            }
        }

        // What the game does.
        const bool stallCase = row.fault == Fault::Stall;
        const double watch = stallCase ? 30 : 15;
        const bool sent = p.RunUntil(
            [&] {
                return row.kind != Kind::Switch || server->RequestCount(Endpoint(path)) > sentBefore ||
                       path == Path::Boot;
            },
            watch);
        EXPECT_TRUE(sent) << "the path's request was never sent";
        bool prompted = false, stopped = false;
        p.RunUntil(
            [&] {
                prompted = prompted || Prompting();
                stopped = stopped || BootStopped();
                return prompted || stopped;
            },
            watch);
        const Does did = prompted ? Does::Prompt : stopped ? Does::Stops : Does::Quiet;
        const Does expected = row.does[static_cast<int>(path)];
        EXPECT_EQ(kDoesNames[static_cast<int>(did)], std::string(kDoesNames[static_cast<int>(expected)]));
        if (stopped) {
            EXPECT_NE(Phone::TextOf(Phone::kLoadLog), "更新失败!>") << "the line says why";
        }

        // The fault goes away; the player retries where asked and plays on.
        disarm();
        int retries = 0;
        const bool back = p.RunUntil(
            [&] {
                if (Prompting() && retries < 3 && engine::ClickButton(Phone::kMsgConfirm)) ++retries;
                if (Phone::Clickable(Phone::kLoginButton)) engine::ClickButton(Phone::kLoginButton);
                return p.Playing() && !Phone::Shows(Phone::kMsgBox);
            },
            60);
        EXPECT_TRUE(back) << "no restaurant after the fault went away (" << Phone::TextOf(Phone::kLoadLog)
                          << ")";
        if (!back) continue;
        ASSERT_TRUE(p.RunUntil(
            [&] { return api() && api()->OpenRequests().empty() && api()->HeldCollects().empty(); }, 30));

        // Answers that say the server acted (code 0) or that the account is gone leave nothing to pay.
        const bool serverActed = row.fault == Fault::NoData || row.fault == Fault::AccountMissing;
        if (path == Path::Collect && row.kind != Kind::Restart && !serverActed) {
            // Every pile tapped before the fault is paid after it: its customers leave the server's
            // lists (a restarted server knows none of them).
            const Json user = ServerUser(*server, p.UserId());
            for (const char* list : {"natural_customer", "ad_customer", "free_customer"})
                for (int id : CustomerIds(user, list))
                    EXPECT_FALSE(Contains(tapped, id))
                        << "customer " << id << " of a tapped pile was not paid";
        }
        EXPECT_EQ(sizzle::GameData::Chips(), server->GetBalances(p.UserId())->chips)
            << "the store holds the server's balance";
    }
}

INSTANTIATE_TEST_SUITE_P(EveryPath, FaultMatrix,
                         ::testing::Values(Path::Boot, Path::Login, Path::Play, Path::Collect, Path::Advert,
                                           Path::DayBoundary, Path::General),
                         [](const ::testing::TestParamInfo<Path>& info) {
                             return std::string(kPathNames[static_cast<int>(info.param)]);
                         });

}  // namespace
}  // namespace e2e
