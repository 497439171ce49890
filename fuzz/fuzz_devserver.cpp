// The devserver's request handling over loopback: raw HTTP bytes to any of its three servers
// (request parsing, routing, the signature check, the general back-end, the file server), and
// correctly signed game requests with any parameters, so the game endpoints' own readers of
// parameter values (collect lists, advert types, message ids) are reached too.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <nlohmann/json.hpp>

#include "apps/devserver/devserver.h"
#include "apps/devserver/signing.h"
#include "fuzz/fuzz_support.h"

namespace {

const devserver::Keys kKeys{"fuzz-auth-key", "fuzz-app-key", "fuzz-secret-key"};

// Sends `bytes`, closes the sending side and reads the answer until the server closes.
std::string Exchange(int port, const std::string& bytes) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return {};
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval tv{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::string answer;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        size_t sent = 0;
        while (sent < bytes.size()) {
            ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<size_t>(n);
        }
        shutdown(fd, SHUT_WR);
        char buf[4096];
        for (ssize_t n; (n = recv(fd, buf, sizeof buf, 0)) > 0;) answer.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return answer;
}

std::string SignedPost(const std::string& endpoint, devserver::ParamList params, const std::string& token) {
    params.emplace_back("signature", devserver::GameSignature(token, params, kKeys.auth_key));
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    for (auto& [k, v] : params) body[k] = v;
    const std::string text = body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    std::string req = "POST /api/" + endpoint + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!token.empty()) req += "authorization: " + token + "\r\n";
    req += "Content-Type: application/json\r\nConnection: close\r\nContent-Length: " +
           std::to_string(text.size()) + "\r\n\r\n" + text;
    return req;
}

struct Running {
    std::unique_ptr<devserver::Server> server;
    std::string token;

    void Start() {
        devserver::Options o;
        o.keys = kKeys;
        // Control requests need the random token, which no input knows (a fault switch could
        // stall the server on purpose); signed requests are checked against a window.
        o.timestamp_window = 300;
        server = std::make_unique<devserver::Server>(o);
        std::string error;
        if (!server->Start(&error)) __builtin_trap();
        const std::string now = std::to_string(server->Now());
        std::string answer = Exchange(server->GamePort(), SignedPost("user/wx_login",
                                                                     {{"udid", "fuzz-device"},
                                                                      {"bundle_id", "fuzz"},
                                                                      {"version", "1"},
                                                                      {"timestamp", now},
                                                                      {"code", "fuzz-login"}},
                                                                     ""));
        auto j = nlohmann::json::parse(answer.substr(std::min(answer.size(), answer.find("\r\n\r\n") + 4)),
                                       nullptr, false);
        if (j.is_object() && j.contains("data") && j["data"].contains("token"))
            token = j["data"]["token"].get<std::string>();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One server for the whole run, as the program keeps one. (Restarting it now and then made
    // LeakSanitizer report the OpenSSL state of its ended worker threads.)
    static Running r;
    if (!r.server) r.Start();
    if (size < 2) return 0;
    const int ports[3] = {r.server->GamePort(), r.server->GeneralPort(), r.server->FilesPort()};
    if (data[0] % 2 == 0) {
        // Raw bytes to one of the three servers.
        Exchange(ports[data[1] % 3], std::string(sizzle::fuzz::Text(data + 2, size - 2)));
        return 0;
    }
    // A signed game request: endpoint, parameter lines "name=value", and whether to send the token.
    std::vector<std::string> p = sizzle::fuzz::Parts(data + 1, size - 1, 3);
    // The default parameters come first, as the client sends them; the input's follow.
    devserver::ParamList params = {{"udid", "fuzz-device"},
                                   {"bundle_id", "fuzz"},
                                   {"version", "1"},
                                   {"timestamp", std::to_string(r.server->Now())}};
    size_t start = 0;
    while (start < p[1].size()) {
        size_t nl = p[1].find('\n', start);
        std::string line = p[1].substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        size_t eq = line.find('=');
        if (eq != std::string::npos) params.emplace_back(line.substr(0, eq), line.substr(eq + 1));
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    Exchange(ports[0], SignedPost(p[0], params, p[2].empty() ? std::string() : r.token));
    return 0;
}
