// Hostile peers next to players: slow-loris and idle sockets hold sockets, not the workers that
// answer; a drip is dropped; one address holds a bounded number of connections; made-up paths do
// not grow what the server counts.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "dev_client.h"

using devtest::Answer;
using devtest::Connect;
using devtest::GameClient;
using devtest::json;

namespace {

bool Send(int fd, const std::string& s) {
    return send(fd, s.data(), s.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(s.size());
}

// What the server sends before it closes the connection ("" when it closes at once), or
// nullopt when it is still open after `seconds`.
std::optional<std::string> UntilClosed(int fd, int seconds) {
    timeval tv{seconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::string got;
    char buf[512];
    for (;;) {
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n == 0) return got;
        if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? std::nullopt : std::optional(got);
        got.append(buf, static_cast<size_t>(n));
    }
}

TEST(Hostile, PlayersAreAnsweredNextTo300SlowAnd300IdleSockets) {
    devserver::Options o;
    // Long enough that every hostile socket stays open while the players play.
    o.idle_seconds = 120;
    o.read_seconds = 120;
    devtest::Started s(o);
    ASSERT_TRUE(s.ok) << s.error;
    std::vector<int> slow, idle;
    for (int i = 0; i < 300; ++i) {
        int a = Connect(s.server.GamePort()), b = Connect(s.server.GamePort());
        ASSERT_GE(a, 0);
        ASSERT_GE(b, 0);
        ASSERT_TRUE(Send(a, "POST /api/game/collect HTTP/1.1\r\n"));
        slow.push_back(a);
        idle.push_back(b);
    }
    std::atomic<bool> playing{true};
    std::thread drip([&] {
        for (int line = 0; playing && line < 600; ++line) {
            for (int fd : slow) Send(fd, "X-Drip: " + std::to_string(line) + "\r\n");
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    constexpr int kPlayers = 8, kRounds = 15;
    std::vector<std::string> failures(kPlayers);
    std::vector<std::thread> players;
    for (int p = 0; p < kPlayers; ++p) {
        players.emplace_back([&, p] {
            GameClient c(s.server, devtest::DevKeys().auth_key);
            c.http().set_connection_timeout(5, 0);
            c.http().set_read_timeout(5, 0);
            json login = c.Login("behind-hostile-" + std::to_string(p));
            if (!login.is_object()) {
                failures[p] = "login unanswered";
                return;
            }
            for (int r = 0; r < kRounds; ++r) {
                json orders =
                    json::array({json{{"way", 1},
                                      {"customer_id", login["game_info"]["natural_customer"][r % 10]["id"]},
                                      {"menu_id", 1}}});
                Answer a = r % 2 ? c.Post("game/collect", {{"collect_info", orders.dump()}})
                                 : c.Post("message/list", {});
                if (a.status != 200 || a.code() != 0) {
                    failures[p] =
                        "round " + std::to_string(r) + ": status " + std::to_string(a.status) + " " + a.body;
                    return;
                }
            }
        });
    }
    for (auto& t : players) t.join();
    playing = false;
    drip.join();
    for (int p = 0; p < kPlayers; ++p) EXPECT_EQ(failures[p], "") << "player " << p;
    // The hostile sockets were still held open while the players played.
    int open = 0;
    for (int fd : idle) {
        char b;
        open += recv(fd, &b, 1, MSG_DONTWAIT) < 0 && errno == EAGAIN;
    }
    EXPECT_EQ(open, 300);
    for (int fd : slow) close(fd);
    for (int fd : idle) close(fd);
}

TEST(Hostile, ARequestThatDripsIsDroppedAtItsDeadline) {
    devserver::Options o;
    o.read_seconds = 1;
    o.idle_seconds = 30;
    devtest::Started s(o);
    ASSERT_TRUE(s.ok) << s.error;
    int fd = Connect(s.server.GamePort());
    ASSERT_GE(fd, 0);
    std::atomic<bool> closed{false};
    std::thread drip([&] {
        // A header line every 100 ms: each read comes well within any per-read time-out.
        Send(fd, "GET /api/configs HTTP/1.1\r\n");
        for (int i = 0; i < 300 && !closed; ++i) {
            if (!Send(fd, "X-Drip: " + std::to_string(i) + "\r\n")) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    auto got = UntilClosed(fd, 30);
    closed = true;
    drip.join();
    EXPECT_TRUE(got.has_value()) << "the drip is still held after 30 s";
    close(fd);

    // A whole request on a fresh connection is answered.
    GameClient c(s.server, devtest::DevKeys().auth_key);
    EXPECT_EQ(c.Get("upgrade/check", {}, false).code(), 0);
}

TEST(Hostile, OneAddressHoldsABoundedNumberOfConnections) {
    devserver::Options o;
    o.connections_per_address = 5;
    devtest::Started s(o);
    ASSERT_TRUE(s.ok) << s.error;
    std::vector<int> held;
    for (int i = 0; i < 5; ++i) {
        held.push_back(Connect(s.server.GamePort()));
        ASSERT_GE(held.back(), 0);
    }
    // The connections are accepted in order; give the server a moment to count them by making
    // sure a refused one is refused with an answer.
    int extra = Connect(s.server.GamePort());
    ASSERT_GE(extra, 0);
    auto refused = UntilClosed(extra, 20);
    ASSERT_TRUE(refused.has_value());
    EXPECT_NE(refused->find("503"), std::string::npos) << *refused;
    close(extra);
    close(held.back());
    held.pop_back();
    // Room again once one closes (the server notices the close on its own time).
    bool served = false;
    for (int attempt = 0; attempt < 200 && !served; ++attempt) {
        httplib::Client http("127.0.0.1", s.server.GamePort());
        auto r = http.Get("/api/unknown");
        served = r && r->status == 404;
        if (!served) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(served);
    for (int fd : held) close(fd);
}

TEST(Hostile, MadeUpPathsAreCountedUnderOneKey) {
    devtest::Started s;
    ASSERT_TRUE(s.ok) << s.error;
    httplib::Client game("127.0.0.1", s.server.GamePort()), general("127.0.0.1", s.server.GeneralPort()),
        files("127.0.0.1", s.server.FilesPort());
    for (int i = 0; i < 300; ++i) {
        const std::string n = std::to_string(i);
        EXPECT_EQ(game.Get(("/api/made/up/" + n).c_str())->status, 404);
        EXPECT_EQ(general.Post(("/api/nothing" + n).c_str(), "{}", "application/json")->status, 404);
        EXPECT_EQ(files.Get(("/none/" + n + ".txt").c_str())->status, 404);
    }
    const auto counts = s.server.RequestCounts();
    EXPECT_EQ(counts.size(), 1u);
    EXPECT_EQ(counts.at("(unknown)"), 900);
    httplib::Headers h{{"X-Control-Token", s.server.ControlToken()}};
    auto stats = game.Get("/control/stats", h);
    ASSERT_TRUE(stats);
    EXPECT_LT(stats->body.size(), 1000u) << stats->body;
}

}  // namespace
