// A plain loopback client for the devserver tests: signs like the game client, posts JSON
// bodies in insertion order, and reads the envelope.
#pragma once
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "apps/devserver/devserver.h"
#include "apps/devserver/signing.h"

namespace devtest {

// A plain TCP connection to a loopback port (-1 when nothing takes it), for tests that speak to
// the server below HTTP: slow, idle and half-sent requests.
inline int Connect(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

using json = nlohmann::ordered_json;
using devserver::ParamList;

inline std::string SettingsPath() {
    return std::string(SIZZLE_SOURCE_DIR) + "/assets/settings/dev.toml";
}

// Seconds from `now` (game-clock seconds) to the server's next day, which starts at midnight UTC+8.
inline int64_t SecondsToNextDay(int64_t now) {
    constexpr int64_t kDay = 86400, kUtc8 = 8 * 3600;
    return ((now + kUtc8) / kDay + 1) * kDay - kUtc8 - now;
}

inline devserver::Keys DevKeys() {
    devserver::Keys k;
    std::string error;
    devserver::LoadKeysFromSettings(SettingsPath(), &k, &error);
    return k;
}

struct Answer {
    int status = 0;  // 0 when the transfer failed
    std::string body;
    std::string content_type;
    json envelope;  // null when the body is not JSON
    int code() const {
        return envelope.is_object() && envelope.contains("code") ? envelope["code"].get<int>() : -1;
    }
    const json& data() const { return envelope["data"]; }
};

inline Answer ToAnswer(const httplib::Result& r) {
    Answer a;
    if (!r) return a;
    a.status = r->status;
    a.body = r->body;
    a.content_type = r->get_header_value("Content-Type");
    a.envelope = json::parse(a.body, nullptr, false);
    if (a.envelope.is_discarded()) a.envelope = nullptr;
    return a;
}

inline ParamList Defaults(const std::string& udid = "mpvon2_test-device") {
    return {
        {"udid", udid}, {"bundle_id", "com.sizzlewick.dev"}, {"version", "2"}, {"timestamp", "1700000000"}};
}

class GameClient {
public:
    GameClient(const devserver::Server& server, std::string key)
        : http_("127.0.0.1", server.GamePort()), key_(std::move(key)) {
        http_.set_read_timeout(10, 0);
    }
    httplib::Client& http() { return http_; }
    std::string token;  // sent as "authorization" and signed in when `auth` is on
    std::string udid = "mpvon2_test-device";

    // A signed request as it goes on the wire, to be sent again with Resend.
    struct Signed {
        std::string endpoint;
        std::string body;
        std::string token;
        bool auth = true;  // sends the "authorization" header
    };
    // Signs `params` (defaults first, then a running "request" number: the server answers a
    // repeat of one signed request without applying it, and the real client's requests differ by
    // their timestamp, which is fixed here) and writes the body in their order.
    Signed Sign(const std::string& endpoint, ParamList params, bool auth = true) {
        ParamList all = Defaults(udid);
        all.insert(all.end(), params.begin(), params.end());
        all.emplace_back("request", std::to_string(++requests_));
        std::string t = auth ? token : "";
        all.emplace_back("signature", devserver::GameSignature(t, all, key_));
        json body = json::object();
        for (const auto& [k, v] : all) body[k] = v;
        return {endpoint, body.dump(), t, auth};
    }
    Answer Resend(const Signed& r) {
        httplib::Headers h;
        if (r.auth) h.emplace("authorization", r.token);
        return ToAnswer(http_.Post(("/api/" + r.endpoint).c_str(), h, r.body, "application/json"));
    }
    Answer Post(const std::string& endpoint, ParamList params, bool auth = true) {
        return Resend(Sign(endpoint, std::move(params), auth));
    }
    Answer Get(const std::string& endpoint, ParamList params = {}, bool auth = true) {
        ParamList all = Defaults(udid);
        all.insert(all.end(), params.begin(), params.end());
        all.emplace_back("request", std::to_string(++requests_));
        std::string t = auth ? token : "";
        all.emplace_back("signature", devserver::GameSignature(t, all, key_));
        std::string q;
        for (const auto& [k, v] : all) q += (q.empty() ? "" : "&") + k + "=" + v;
        httplib::Headers h;
        if (auth) h.emplace("authorization", t);
        return ToAnswer(http_.Get(("/api/" + endpoint + "?" + q).c_str(), h));
    }
    Answer RawPost(const std::string& endpoint, const std::string& body) {
        return ToAnswer(http_.Post(("/api/" + endpoint).c_str(), body, "application/json"));
    }
    // Logs in with a messaging-app code and keeps the token; returns the login data.
    json Login(const std::string& code, ParamList extra = {}) {
        ParamList p = {{"code", code},
                       {"timezone", "Asian/Shanghai"},
                       {"language", "ChineseSimplified"},
                       {"device_info", R"({"name":"test","os":"linux"})"}};
        p.insert(p.end(), extra.begin(), extra.end());
        Answer a = Post("user/wx_login", p, false);
        if (a.code() != 0) return nullptr;
        token = a.data()["token"].get<std::string>();
        return a.data();
    }

private:
    httplib::Client http_;
    std::string key_;
    int64_t requests_ = 0;
};

// A server on free loopback ports with an in-memory store, started by the constructor.
struct Started {
    explicit Started(devserver::Options o = {}) : server(Prepare(std::move(o))) {
        std::string error;
        ok = server.Start(&error);
        this->error = error;
    }
    static devserver::Options Prepare(devserver::Options o) {
        if (o.settings_path.empty() && o.keys.auth_key.empty()) o.settings_path = SettingsPath();
        return o;
    }
    devserver::Server server;
    bool ok = false;
    std::string error;
};

}  // namespace devtest
