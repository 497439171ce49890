// Limits on what outside clients can do: idle and slow connections are let go while others are
// served, control requests need the control token (or an explicitly open control), and signed
// requests must carry a timestamp near the server clock.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <vector>

#include "dev_client.h"

using devtest::Answer;
using devtest::Connect;
using devtest::GameClient;
using devtest::json;

namespace {

// Reads until the server closes the connection; false when it is still open after `seconds`.
bool ClosedByServer(int fd, int seconds) {
    // The time-out applies to each recv call, not to the whole wait.
    timeval tv{seconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char buf[512];
    for (;;) {
        // Bytes that arrive before the close, such as an error answer, are read and dropped; only
        // a return of 0 means that the server ended the connection.
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n == 0) return true;
        if (n < 0) return false;  // time-out: still held open
    }
}

TEST(DevserverLimits, IdleConnectionsDoNotStopOthersBeingServed) {
    devtest::Started s;
    ASSERT_TRUE(s.ok) << s.error;
    std::vector<int> idle;
    // These sockets send nothing and stay open until the login below has been answered, so the
    // server has to serve it alongside all 40.
    for (int i = 0; i < 40; ++i) {
        int fd = Connect(s.server.GamePort());
        ASSERT_GE(fd, 0);
        idle.push_back(fd);
    }
    GameClient client(s.server, devtest::DevKeys().auth_key);
    // Short time-outs turn a starved login into a failed check instead of a long wait.
    client.http().set_connection_timeout(5, 0);
    client.http().set_read_timeout(5, 0);
    EXPECT_TRUE(client.Login("behind-idle-sockets").is_object()) << "a normal request is answered";
    for (int fd : idle) close(fd);
}

TEST(DevserverLimits, IdleAndStalledConnectionsAreClosed) {
    devserver::Options o;
    // One-second limits keep the test short, while the 20 seconds given to ClosedByServer leave
    // room for a slow machine.
    o.idle_seconds = 1;
    o.read_seconds = 1;
    devtest::Started s(o);
    ASSERT_TRUE(s.ok) << s.error;
    int idle = Connect(s.server.GamePort());
    int stalled = Connect(s.server.GamePort());
    ASSERT_GE(idle, 0);
    ASSERT_GE(stalled, 0);
    // Announces a body of 100 bytes but sends only one, so the server is left waiting for the
    // other 99.
    const std::string head = "POST /api/game/collect HTTP/1.1\r\nContent-Length: 100\r\n\r\n{";
    // MSG_NOSIGNAL makes a send on a closed connection return an error; otherwise SIGPIPE could
    // end the whole test program.
    ASSERT_EQ(send(stalled, head.data(), head.size(), MSG_NOSIGNAL), static_cast<ssize_t>(head.size()));
    EXPECT_TRUE(ClosedByServer(idle, 20)) << "a connection that never sends is let go";
    EXPECT_TRUE(ClosedByServer(stalled, 20)) << "a request whose bytes stop coming is dropped";
    close(idle);
    close(stalled);
}

TEST(DevserverLimits, ControlRequestsNeedTheTokenUnlessOpen) {
    // Asks for a clock step of 60 seconds, an effect that can be seen from outside. An empty token
    // means that the header is left out altogether.
    auto post = [](const devserver::Server& server, const std::string& token) {
        httplib::Client http("127.0.0.1", server.GamePort());
        httplib::Headers h;
        if (!token.empty()) h.emplace("X-Control-Token", token);
        return devtest::ToAnswer(http.Post("/control/clock", h, R"({"advance":60})", "application/json"));
    };
    devtest::Started random;
    ASSERT_TRUE(random.ok) << random.error;
    const std::string token = random.server.ControlToken();
    EXPECT_GE(token.size(), 32u) << "a random token is made when none is given";
    const int64_t before = random.server.Now();
    // Covers no token, an unrelated one, the right one without its first character and the right
    // one with a character added, so a partial match is refused as well.
    for (const std::string& wrong : {std::string(), std::string("wrong"), token.substr(1), token + "x"}) {
        Answer a = post(random.server, wrong);
        EXPECT_EQ(a.status, 403) << "token '" << wrong << "'";
        EXPECT_NE(a.body.find("control token required"), std::string::npos) << a.body;
    }
    // The server clock keeps running during the test, so the difference is compared with 60
    // instead of zero; one accepted request would already add the full 60.
    EXPECT_LT(random.server.Now() - before, 60) << "refused requests changed nothing";
    EXPECT_EQ(post(random.server, token).status, 200);

    devserver::Options given;
    given.control_token = "chosen-token";
    devtest::Started chosen(given);
    ASSERT_TRUE(chosen.ok) << chosen.error;
    EXPECT_EQ(chosen.server.ControlToken(), "chosen-token");
    EXPECT_EQ(post(chosen.server, "chosen-token").status, 200);
    // The random token belongs to the first server and opens nothing on this one.
    EXPECT_EQ(post(chosen.server, token).status, 403);

    devserver::Options open;
    open.open_control = true;
    devtest::Started opened(open);
    ASSERT_TRUE(opened.ok) << opened.error;
    EXPECT_EQ(opened.server.ControlToken(), "");
    EXPECT_EQ(post(opened.server, "").status, 200) << "open control needs no token";
}

TEST(DevserverLimits, SignedRequestsOutsideTheTimestampWindowAreRefused) {
    // The test client signs "timestamp" 1700000000; the server clock is moved around it.
    auto clock = std::make_shared<std::atomic<int64_t>>(1700000000);
    devserver::Options o;
    o.timestamp_window = 300;
    // The lambda holds its own shared_ptr, so the value lives as long as the server keeps the
    // function. It is atomic because the server reads it on its own threads while the test changes
    // it.
    o.clock = [clock] { return clock->load(); };
    devtest::Started s(o);
    ASSERT_TRUE(s.ok) << s.error;
    GameClient client(s.server, devtest::DevKeys().auth_key);
    ASSERT_TRUE(client.Login("window").is_object());
    // The window is inclusive and reaches both ways: a distance of exactly 300 seconds is
    // accepted, 301 is refused.
    struct Case {
        int64_t serverClock;
        bool accepted;
    } cases[] = {{1700000000, true},  {1700000300, true},  {1699999700, true},
                 {1700000301, false}, {1699999699, false}, {1800000000, false}};
    for (const Case& c : cases) {
        clock->store(c.serverClock);
        // The same logged-in client is used throughout, so only the server clock differs between
        // the cases.
        Answer a = client.Post("message/list", {});
        if (c.accepted) {
            EXPECT_EQ(a.code(), 0) << "server clock " << c.serverClock << ": " << a.body;
        } else {
            EXPECT_EQ(a.code(), 1003) << "server clock " << c.serverClock << ": " << a.body;
            EXPECT_NE(a.envelope.value("msg", std::string()).find("timestamp outside"), std::string::npos)
                << a.body;
        }
    }

    // A signed request with no timestamp at all.
    clock->store(1700000000);
    devserver::ParamList params = {{"udid", "mpvon2_test-device"}, {"bundle_id", "b"}, {"version", "2"}};
    // The signature covers exactly the parameters present, so the absent timestamp is the only
    // thing left to refuse. It has to be computed before it is added to the list.
    params.emplace_back("signature", devserver::GameSignature("", params, devtest::DevKeys().auth_key));
    json body = json::object();
    for (const auto& [k, v] : params) body[k] = v;
    Answer missing =
        devtest::ToAnswer(client.http().Post("/api/upgrade/check", body.dump(), "application/json"));
    EXPECT_EQ(missing.code(), 1003) << missing.body;

    // Without a window (the in-process default) the clock is not compared.
    devserver::Options off;
    // The clock is 100,000,000 seconds ahead of the timestamp the client signs, which any window
    // of ordinary size would refuse.
    off.clock = [] { return int64_t{1800000000}; };
    devtest::Started unchecked(off);
    ASSERT_TRUE(unchecked.ok) << unchecked.error;
    GameClient other(unchecked.server, devtest::DevKeys().auth_key);
    EXPECT_TRUE(other.Login("no-window").is_object());
}

}  // namespace
