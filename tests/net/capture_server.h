// A loopback HTTP server that records the requests it gets and answers every one with a canned
// status and body: for the exact bytes a client sends, and for answers the devserver never gives.
#pragma once
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace nettest {

class CaptureServer {
public:
    struct Seen {
        std::string method, path, query, body;
        httplib::Headers headers;
        bool HasHeader(const std::string& name) const { return headers.find(name) != headers.end(); }
        std::string Header(const std::string& name) const {
            // Header names compare without regard to case in the library's map. An absent header
            // reads as "", so HasHeader is the way to ask for presence.
            auto it = headers.find(name);
            return it == headers.end() ? "" : it->second;
        }
    };

    CaptureServer() {
        auto handle = [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mu_);
            Seen s{req.method, req.path, "", req.body, req.headers};
            auto q = req.target.find('?');
            if (q != std::string::npos) s.query = req.target.substr(q + 1);
            seen_.push_back(std::move(s));
            res.status = status_;
            res.set_content(body_, contentType_);
        };
        srv_.Get(".*", handle);
        srv_.Post(".*", handle);
        srv_.set_keep_alive_max_count(1);  // no idle connection holds up stop()
        port_ = srv_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { srv_.listen_after_bind(); });
        // Listening before the constructor returns: stop() does nothing until the listening
        // thread has set the server running, so a test that ends at once would leave it in accept.
        while (port_ > 0 && !srv_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~CaptureServer() {
        srv_.stop();
        thread_.join();
    }

    // Stays in force for later requests until the next call, so set it before sending the request
    // it is meant for.
    void Answer(int status, std::string body, std::string contentType = "application/json") {
        std::lock_guard lock(mu_);
        status_ = status;
        body_ = std::move(body);
        contentType_ = std::move(contentType);
    }
    std::string Url(const std::string& path = "") const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    std::vector<Seen> Requests() const {
        std::lock_guard lock(mu_);
        return seen_;
    }
    size_t Count() const {
        std::lock_guard lock(mu_);
        return seen_.size();
    }
    Seen Last() const {
        std::lock_guard lock(mu_);
        // Before the first request this is an empty Seen, not an error.
        return seen_.empty() ? Seen{} : seen_.back();
    }

private:
    httplib::Server srv_;
    int port_ = 0;
    std::thread thread_;
    // Mutable so that the const readers can lock it.
    mutable std::mutex mu_;
    std::vector<Seen> seen_;
    int status_ = 200;
    std::string body_ = R"({"code":0,"data":{},"time":1})";
    std::string contentType_ = "application/json";
};

// One connection on a raw socket: keeps the request bytes exactly as they arrived (the HTTP
// library drops headers with empty values) and answers with a fixed envelope.
class RawCapture {
public:
    RawCapture() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // Zeroed, so the port is 0 and the system picks a free one; getsockname below reads back
        // which.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 1);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        // Started last, because Serve() accepts on a socket that must already be listening.
        thread_ = std::thread([this] { Serve(); });
    }
    // If no client ever connected, the thread still sits in accept. Shutting the socket down wakes
    // it, accept fails, Serve() returns, and the join can finish.
    ~RawCapture() {
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
    }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    std::string Raw() const {
        std::lock_guard lock(mu_);
        return raw_;
    }

private:
    void Serve() {
        int c = ::accept(fd_, nullptr, nullptr);
        if (c < 0) return;
        std::string got;
        char buf[4096];
        for (;;) {
            auto end = got.find("\r\n\r\n");
            if (end != std::string::npos) {
                // Zero without a Content-Length, so such a request is complete at its blank line.
                // With the blank line at offset 100 and a length of 20, reading goes on to 124
                // bytes: 100, the 4 bytes of the line ends, and 20.
                size_t need = 0;
                auto cl = got.find("Content-Length: ");
                // 16 is the length of the searched text, and stoul stops at the line end. A match
                // at or past the end of the headers belongs to the body and is ignored.
                if (cl != std::string::npos && cl < end) need = std::stoul(got.substr(cl + 16));
                if (got.size() >= end + 4 + need) break;
            }
            ssize_t n = ::recv(c, buf, sizeof buf, 0);
            // A client that closes early or fails ends the loop, and the part that did arrive is
            // still stored.
            if (n <= 0) break;
            got.append(buf, static_cast<size_t>(n));
        }
        {
            // Stored before the answer goes out, so a test that has received the answer can read
            // the complete request from Raw().
            std::lock_guard lock(mu_);
            raw_ = got;
        }
        std::string body = R"({"code":0,"data":{},"time":1})";
        // Connection: close tells the client not to reuse the connection, since no second request
        // is read.
        std::string answer =
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
            std::to_string(body.size()) + "\r\n\r\n" + body;
        ::send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
        ::close(c);
    }
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mu_;
    std::string raw_;
};

}  // namespace nettest
