// The devserver's listening side: one thread waits on every connection at once (epoll) and reads
// requests until they are whole; only a whole request goes to a worker thread. A slow or idle
// peer therefore holds a socket, never a worker, and accept is never held up behind it:
// - a connection with no request is closed after `idle_seconds` (also before its first one);
// - a request must arrive whole within `request_seconds` of its first byte (a drip is dropped);
// - one peer address holds at most `per_address` connections (more are answered 503 and closed).
#pragma once
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace devserver {

struct FrontLimits {
    int idle_seconds = 5;
    int request_seconds = 10;
    int per_address = 20000;
    int workers = 32;
    size_t max_body = 1 << 20;
    size_t max_head = 64 << 10;
};

class HttpFront {
public:
    // Status a handler leaves in the response to have the connection cut without an answer.
    static constexpr int kCutStatus = 0;
    // Called on a worker thread with the listener's index (in the order of Listen calls).
    using Handler = std::function<void(int listener, httplib::Request&, httplib::Response&)>;

    // Called on the worker thread once an answer is written, with the time from the request being
    // whole (queued for a worker) to the last byte of its answer handed to the socket.
    using Observer = std::function<void(int listener, const httplib::Request&, const httplib::Response&,
                                        std::chrono::steady_clock::duration)>;

    HttpFront(FrontLimits limits, Handler handler, Observer observer = nullptr);
    ~HttpFront();
    HttpFront(const HttpFront&) = delete;
    HttpFront& operator=(const HttpFront&) = delete;

    // Binds 127.0.0.1:`port` (0 = a free port); the port bound, or -1 with a reason.
    int Listen(int port, std::string* error);
    // Starts the poller and the workers; Listen is not called after this.
    void Start();
    // Stops accepting and closes every connection; waits for requests being answered.
    void Stop();

    // Connections open now (for tests and the stats).
    int OpenConnections() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace devserver
