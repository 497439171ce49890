// The fault matrix: every fault the client must survive, on every caller path, against the real
// devserver and the booted game. One test body per path walks the table of faults; each case boots
// a phone of its own on a server of its own, switches the fault on for the path's request, makes
// the game send it, checks what the game does (the table below, also in docs/reliability.md), then
// takes the fault away and checks that the player gets back to a playing restaurant, with every
// tapped pile paid once.
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <ostream>
#include <thread>

#include "base/game_tool.h"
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
    {"code 1109 account",       Kind::Switch,  Fault::AccountMissing,1,    0,    {P,   P,   P,   Q,   Q,   P,   Q}},
    {"code 1002 signature",     Kind::Switch,  Fault::BadSignature,  1,    0,    {S,   Q,   P,   Q,   Q,   P,   Q}},
    {"HTML with 200",           Kind::Switch,  Fault::HtmlPage,      -1,   0,    {P,   P,    P,   P,   P,   P,   Q}},
    {"JSON with 500",           Kind::Switch,  Fault::Status500,     -1,   0,    {P,   P,    P,   P,   P,   P,   Q}},
    {"page with 502",           Kind::Switch,  Fault::BadGateway,    -1,   0,    {P,   P,    P,   P,   P,   P,   Q}},
    {"empty body",              Kind::Switch,  Fault::EmptyBody,     -1,   0,    {P,   P,    P,   P,   P,   P,   Q}},
    {"truncated JSON",          Kind::Switch,  Fault::TruncatedJson, 1,    0,    {P,   P,    P,   P,   P,   P,   Q}},
    {"top-level array",         Kind::Switch,  Fault::TopLevelArray, 1,    0,    {S,   Q,   P,   Q,   Q,   P,   Q}},
    {"code 0 without data",     Kind::Switch,  Fault::NoData,        1,    0,    {S,   Q,   P,   Q,   Q,   P,   Q}},
    {"no code",                 Kind::Switch,  Fault::NoCode,        1,    0,    {S,   Q,   P,   Q,   Q,   P,   Q}},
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
    explicit Servers(const std::string& root, int64_t timestampWindow = 0)
        : root_(root), window_(timestampWindow) {
        Start(root_ + "/store");
    }
    devserver::Server& operator*() { return *server_; }
    devserver::Server* operator->() { return server_.get(); }
    ~Servers() { Release(); }
    // Stopped, each port held by a bound socket that does not listen: a client finds nothing
    // listening, and no other process (tests run side by side) can take the port meanwhile.
    void Stop() {
        server_->Stop();
        for (int port : {server_->GamePort(), server_->GeneralPort(), server_->FilesPort()}) {
            int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            int yes = 1;
            ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(static_cast<uint16_t>(port));
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << "holding port " << port;
            held_.push_back(fd);
        }
    }
    // Started again on the same ports: on the same store, or on a new empty one.
    void Start(const std::string& store) {
        devserver::Options o;
        o.settings_path = kSettings;
        o.files_root = ThePackage().serverRoot;
        o.data_dir = store;
        o.timestamp_window = window_;
        fs::create_directories(store);
        Release();
        if (server_) {
            o.game_port = server_->GamePort();
            o.general_port = server_->GeneralPort();
            o.files_port = server_->FilesPort();
            server_->Stop();
        }
        Release();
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
    void Release() {
        for (int fd : held_) ::close(fd);
        held_.clear();
    }
    std::vector<int> held_;  // sockets holding the ports while the server is down
    std::string root_;
    int64_t window_ = 0;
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

// ---- paying requests: refusals, replays, stalls and a deleted account ----
//
// Each row boots a phone on a server of its own, logs in, makes the game's client send a paying
// request under the row's fault, checks what the player is shown, and then that nothing was lost
// and nothing was paid twice.

// The number the server holds under `key` anywhere in the user's state (-1 when absent).
int64_t ServerNumber(const Json& j, const std::string& key) {
    if (j.is_object()) {
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (it.key() == key && it.value().is_number_integer()) return it.value().get<int64_t>();
            if (int64_t v = ServerNumber(it.value(), key); v >= 0) return v;
        }
    }
    return -1;
}

struct Paying {
    explicit Paying(int64_t window = 0) : server(tmp.path() + "/server", window) {}
    // Boots the phone and logs in; with a timestamp window, the server's clock is put on the
    // phone's first.
    bool Start() {
        p = std::make_unique<Phone>(*server, tmp.path() + "/device", 1798000000);
        server->AdvanceClock(sizzle::GameTool::GetTimestamp() - server->Now());
        return p->ReachLoginScreen() && p->LogInWithMessagingApp();
    }
    sizzle::HttpAPIManager& api() { return *sizzle::HttpAPIManager::Instance(); }
    int64_t Daily(const char* key) { return ServerNumber(ServerUser(*server, p->UserId()), key); }
    // Sends a paying request through the game's client and steps until it is done; the code its
    // failure callbacks got (0 when it succeeded, -1 when no callback ran).
    int64_t Send(const std::shared_ptr<sizzle::HttpModule::APIRequest>& req, double seconds = 60) {
        auto code = std::make_shared<int64_t>(-1);
        req->AddSuccessedHandler([code](const Json&) { *code = 0; });
        req->AddFailedHandler([code](int64_t c, const std::string&) { *code = c; });
        p->RunUntil([&] { return *code >= 0 || !req->InFlight(); }, seconds);
        return *code;
    }
    std::shared_ptr<sizzle::HttpModule::APIRequest> Customers() {
        return api().RequestAdCustomer(1, "pangle", "945712300", "0.0123", "");
    }
    TempDir tmp;
    Servers server;
    std::unique_ptr<Phone> p;
};

// 1003 (the phone's clock outside the server's window): the server did not look at the request,
// so the reward is kept and sent once more, and paid, once the clocks agree again. 1201 (the
// day's limit) is the server's word: shown as a refusal to the caller and not sent again. An
// account deleted mid-play refuses with 1109: nothing is kept to be sent to a missing account.
TEST(FaultMatrixPaying, RefusalsSettleWhatTheServerDecidedAndKeepTheRest) {
    ASSERT_EQ(ThePackage().error, "");
    {
        SCOPED_TRACE("code 1003 timestamp");
        Paying t(300);
        ASSERT_TRUE(t.Start());
        t.server->AdvanceClock(3600);
        EXPECT_EQ(t.Send(t.Customers()), 1003);
        EXPECT_EQ(t.api().HeldRewards().size(), 1u) << "kept: the server did not look at it";
        EXPECT_FALSE(Prompting()) << "no prompt: play goes on";
        EXPECT_TRUE(t.p->LogHas("game/customer: code 1003")) << "the line names the cause";
        t.server->AdvanceClock(-3600);
        ASSERT_TRUE(t.p->RunUntil(
            [&] { return t.api().HeldRewards().empty() && t.api().OpenRequests().empty(); }, 15));
        EXPECT_EQ(t.Daily("daily_customer_ad"), 1) << "paid once after the clocks agree";
        EXPECT_EQ(sizzle::GameData::Chips(), t.server->GetBalances(t.p->UserId())->chips);
    }
    {
        SCOPED_TRACE("code 1201 daily limit");
        Paying t;
        ASSERT_TRUE(t.Start());
        int64_t code = 0;
        // A second apart, as videos are: the same report within one second is the same signed
        // request, which the server answers once.
        for (int i = 0; i < 100 && code == 0; ++i) {
            t.p->Run(1.1);
            code = t.Send(t.api().ReportAdInfo(2, "pangle", "9457", "0.01", ""));
        }
        EXPECT_EQ(code, 1201) << "the automatic service's daily limit";
        const int64_t granted = t.Daily("daily_auto");
        EXPECT_TRUE(t.api().HeldRewards().empty()) << "the server's word: not sent again";
        EXPECT_FALSE(Prompting());
        EXPECT_TRUE(t.p->LogHas("ad/other: code 1201")) << "the line names the cause";
        t.p->Run(11);
        EXPECT_EQ(t.Daily("daily_auto"), granted);
        EXPECT_TRUE(t.p->Playing());
    }
    {
        SCOPED_TRACE("account deleted mid-play");
        Paying t;
        ASSERT_TRUE(t.Start());
        const std::string user = t.p->UserId();
        ASSERT_TRUE(t.server->DeleteAccount(user));
        EXPECT_EQ(t.Send(t.Customers()), 1109);
        EXPECT_TRUE(t.p->LogHas("game/customer: code 1109")) << "the line names the cause";
        t.p->Run(11);
        EXPECT_TRUE(t.api().HeldRewards().empty()) << "nothing kept for a missing account";
        EXPECT_TRUE(t.api().HeldCollects().empty());
        EXPECT_FALSE(Prompting()) << "after the start, 1109 reaches the caller only";
    }
}

// A replayed signed request and a paying request stalled past the client's time-out (whose
// retries carry the same signed bytes) pay once: the server answers a repeat with its first
// answer.
TEST(FaultMatrixPaying, AReplayedOrStalledPayingRequestPaysOnce) {
    ASSERT_EQ(ThePackage().error, "");
    {
        SCOPED_TRACE("replayed request");
        Paying t;
        ASSERT_TRUE(t.Start());
        auto req = t.Customers();
        ASSERT_EQ(t.Send(req), 0);
        httplib::Client c("127.0.0.1", t.server->GamePort());
        const httplib::Headers headers{{"authorization", sizzle::GameData::PlayerAuth()}};
        for (int i = 0; i < 30; ++i)
            c.Post("/api/game/customer", headers, req->SentText(), "application/json");
        EXPECT_EQ(t.Daily("daily_customer_ad"), 1) << "thirty replays pay nothing more";
    }
    {
        SCOPED_TRACE("stalled game/customer");
        Paying t;
        ASSERT_TRUE(t.Start());
        t.server->SetFault(Fault::Stall, 1, 11, "game/customer");
        const int64_t code = t.Send(t.Customers());
        EXPECT_EQ(code, 0) << "a retry of the same bytes is answered";
        EXPECT_GE(t.server->RequestCount("game/customer"), 2);
        EXPECT_FALSE(Prompting());
        t.p->Run(3);  // the stalled first attempt ends on the server too
        EXPECT_EQ(t.Daily("daily_customer_ad"), 1) << "paid once";
        EXPECT_EQ(sizzle::GameData::Chips(), t.server->GetBalances(t.p->UserId())->chips);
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
