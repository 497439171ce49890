/*
 * Serves HTTP/1.x on loopback sockets with one poller thread and a pool of workers. The poller
 * accepts peers, reads bytes into each connection's buffer and checks only the framing. A whole
 * request is queued; a worker parses it, runs the handler, writes the answer, then arms the
 * connection for more bytes, queues its next pipelined request or closes it. One thread owns a
 * connection at a time, handed over by one-shot epoll events and the queue, so its buffer needs no
 * lock. Listen must come before Start, and Stop joins the poller before the workers.
 */
#include "apps/devserver/http_front.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace devserver {

namespace {
using Clock = std::chrono::steady_clock;

// Epoll tags: a plain descriptor fits in the low 32 bits, so bit 32 marks a listener, with its
// index below, and bit 33 the wake event. Listener 2 has the tag 0x100000002.
constexpr uint64_t kListenerTag = 1ull << 32;
constexpr uint64_t kWakeTag = 2ull << 32;
constexpr int kWriteSeconds = 5;

const char* Reason(int status) {
    switch (status) {
        case 100:
            return "Continue";
        case 200:
            return "OK";
        case 400:
            return "Bad Request";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 408:
            return "Request Timeout";
        case 413:
            return "Payload Too Large";
        case 431:
            return "Request Header Fields Too Large";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        default:
            return status < 400 ? "OK" : "Error";
    }
}

std::string Lower(std::string s) {
    // tolower needs a value in the unsigned char range; a negative char would be undefined
    // behavior.
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// Writes all of `data` to a non-blocking socket, waiting for room up to kWriteSeconds in all.
bool WriteAll(int fd, const std::string& data) {
    size_t off = 0;
    // One deadline covers the whole answer, so partial sends do not each get a fresh five seconds.
    const auto deadline = Clock::now() + std::chrono::seconds(kWriteSeconds);
    while (off < data.size()) {
        ssize_t n = ::send(fd, data.data() + off, data.size() - off, MSG_NOSIGNAL);
        if (n > 0) {
            off += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // The socket buffer is full. The result of poll is not needed: the next send makes
        // progress, reports the error, or comes back here, where the spent deadline ends the loop.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) return false;
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, static_cast<int>(left.count()));
            continue;
        }
        return false;
    }
    return true;
}

std::string Serialize(const httplib::Response& res, bool keep) {
    const int status = res.status < 0 ? 200 : res.status;
    std::string out = "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) + "\r\n";
    for (const auto& [k, v] : res.headers) {
        const std::string lk = Lower(k);
        // The handler's own framing headers are dropped so that the length and connection lines
        // below, which match the real body and the keep decision, appear once.
        if (lk == "content-length" || lk == "connection") continue;
        out += k + ": " + v + "\r\n";
    }
    out += "Content-Length: " + std::to_string(res.body.size()) + "\r\n";
    out += keep ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    out += res.body;
    return out;
}

// Builds an answer that announces the close; its callers close the connection right after sending
// it.
std::string SimpleAnswer(int status, const char* text) {
    httplib::Response r;
    r.status = status;
    r.set_content(text, "text/plain; charset=utf-8");
    return Serialize(r, false);
}
}  // namespace

// One accepted connection. It is owned by `conns`, keyed by its descriptor, while the poller, the
// queue and the workers pass around a raw pointer that is valid until CloseLocked erases the
// entry.
struct Conn {
    int fd = -1;
    int listener = 0;
    std::string peer;
    int peer_port = 0;
    int local_port = 0;
    std::string in;
    // Guarded by `mu`; true from queueing until Arm, which keeps Sweep from closing a connection
    // that a worker is using.
    bool working = false;
    bool sent_continue = false;
    Clock::time_point idle_since;     // the last answer (or the accept)
    Clock::time_point request_since;  // the first byte of the request being read
    Clock::time_point whole_at;       // the request being answered was whole (queued)
};

// State shared by the poller, the workers and the public calls. `mu` and `queue_mu` are never held
// together, so there is no lock order to keep; a change that nests them would create one.
struct HttpFront::Impl {
    FrontLimits limits;
    Handler handler;
    Observer observer;
    int epoll_fd = -1;
    int wake_fd = -1;
    std::vector<int> listeners;
    std::vector<int> listener_ports;
    std::thread poller;
    std::vector<std::thread> workers;
    std::atomic<bool> stopping{false};
    bool started = false;

    mutable std::mutex mu;  // conns, per_peer
    std::unordered_map<int, std::unique_ptr<Conn>> conns;
    std::unordered_map<std::string, int> per_peer;

    std::mutex queue_mu;
    std::condition_variable queue_cv;
    std::deque<Conn*> queue;

    // Removes and closes a connection; `mu` held.
    void CloseLocked(Conn* c, bool reset = false) {
        // Saved now because erasing the entry destroys `c`. The close comes last and still under
        // `mu`, so by the time the kernel reuses the number, its old entry is gone.
        const int fd = c->fd;
        ::epoll_ctl(epoll_fd, EPOLL_CTL_DEL, fd, nullptr);
        if (auto it = per_peer.find(c->peer); it != per_peer.end() && --it->second <= 0) per_peer.erase(it);
        conns.erase(fd);
        if (reset) {
            // Linger on with zero seconds makes close send a reset instead of an orderly end.
            linger l{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        }
        ::close(fd);
    }
    void Close(Conn* c, bool reset = false) {
        std::lock_guard lock(mu);
        CloseLocked(c, reset);
    }
    // Hands the connection back to the poller for its next bytes.
    void Arm(Conn* c) {
        // One-shot events leave the descriptor silent after each report, so it must be armed again
        // here. Once the lock is released the poller may read or close the connection, so callers
        // must not touch `c` after this call.
        std::lock_guard lock(mu);
        c->working = false;
        epoll_event ev{};
        ev.events = EPOLLIN | EPOLLRDHUP | EPOLLONESHOT;
        ev.data.u64 = static_cast<uint64_t>(c->fd);
        ::epoll_ctl(epoll_fd, EPOLL_CTL_MOD, c->fd, &ev);
    }

    void Accept(int index) {
        const int lfd = listeners[static_cast<size_t>(index)];
        for (;;) {
            sockaddr_storage addr{};
            socklen_t len = sizeof addr;
            int fd = ::accept4(lfd, reinterpret_cast<sockaddr*>(&addr), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR) continue;
                // Out of descriptors: the waiting peers stay queued until some close.
                if (errno == EMFILE || errno == ENFILE)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                // EAGAIN, the usual end, means no peer is waiting. Listeners are level-triggered,
                // so a peer still queued is reported by the next epoll_wait; the short sleep keeps
                // descriptor exhaustion from becoming a busy loop.
                return;
            }
            int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            char host[INET6_ADDRSTRLEN] = "";
            int port = 0;
            if (addr.ss_family == AF_INET) {
                auto& a = reinterpret_cast<sockaddr_in&>(addr);
                ::inet_ntop(AF_INET, &a.sin_addr, host, sizeof host);
                port = ntohs(a.sin_port);
            } else if (addr.ss_family == AF_INET6) {
                auto& a = reinterpret_cast<sockaddr_in6&>(addr);
                ::inet_ntop(AF_INET6, &a.sin6_addr, host, sizeof host);
                port = ntohs(a.sin6_port);
            }
            std::lock_guard lock(mu);
            // The lookup creates a missing entry with 0. With a limit of 2, a third connection
            // finds held == 2 and is refused. A zero entry gets refused only when the limit is 0
            // or less, and is then removed again.
            int& held = per_peer[host];
            if (held >= limits.per_address) {
                if (held == 0) per_peer.erase(host);
                const std::string busy = SimpleAnswer(503, "too many connections from this address");
                (void)::send(fd, busy.data(), busy.size(), MSG_NOSIGNAL);
                ::close(fd);
                continue;
            }
            ++held;
            auto c = std::make_unique<Conn>();
            c->fd = fd;
            c->listener = index;
            c->peer = host;
            c->peer_port = port;
            c->local_port = listener_ports[static_cast<size_t>(index)];
            c->idle_since = Clock::now();
            epoll_event ev{};
            ev.events = EPOLLIN | EPOLLRDHUP | EPOLLONESHOT;
            ev.data.u64 = static_cast<uint64_t>(fd);
            Conn* raw = c.get();
            conns.emplace(fd, std::move(c));
            if (::epoll_ctl(epoll_fd, EPOLL_CTL_ADD, fd, &ev) != 0) CloseLocked(raw);
        }
    }

    // Reads what has arrived. The connection is this thread's until it is re-armed or queued.
    void Read(int fd) {
        Conn* c;
        {
            std::lock_guard lock(mu);
            auto it = conns.find(fd);
            if (it == conns.end()) return;
            c = it->second.get();
        }
        char buf[16384];
        bool eof = false;
        for (;;) {
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n > 0) {
                // The request timer starts with the first byte and is not restarted by later ones,
                // so a slow trickle still expires.
                if (c->in.empty()) c->request_since = Clock::now();
                c->in.append(buf, static_cast<size_t>(n));
                // Stops a fast sender from growing the buffer without end; with the default limits
                // this is past 65536 + 1048576 = 1114112 bytes.
                if (c->in.size() > limits.max_head + limits.max_body) break;
                continue;
            }
            // An end of stream still goes through Advance: a peer that shut down its sending side
            // after a whole request gets its answer.
            if (n == 0) eof = true;
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            eof = true;
            break;
        }
        Advance(c, eof);
    }

    // Hands a whole request to the workers, answers a broken one, or waits for more bytes.
    void Advance(Conn* c, bool eof) {
        // Runs on the poller after a read and on a worker after a pipelined answer, and scans the
        // buffer from the start each time. Every way out gives the connection away: closed, armed
        // or queued.
        const size_t head_end = c->in.find("\r\n\r\n");
        if (head_end == std::string::npos) {
            if (c->in.size() > limits.max_head) return Refuse(c, 431, "request head too large");
            if (eof) return Close(c);
            return Arm(c);
        }
        std::string head = c->in.substr(0, head_end);
        size_t content_length = 0;
        bool expect_continue = false;
        size_t line_end = head.find("\r\n");
        for (size_t pos = line_end; pos != std::string::npos && pos < head.size();) {
            size_t start = pos + 2, next = head.find("\r\n", start);
            std::string line =
                head.substr(start, next == std::string::npos ? std::string::npos : next - start);
            pos = next;
            size_t colon = line.find(':');
            // Only framing matters here; a line without a colon is left for Parse, whose failure
            // Serve answers with 400.
            if (colon == std::string::npos) continue;
            const std::string key = Lower(Trim(line.substr(0, colon)));
            const std::string value = Trim(line.substr(colon + 1));
            if (key == "content-length") {
                char* end = nullptr;
                errno = 0;
                unsigned long long v = std::strtoull(value.c_str(), &end, 10);
                // Text after the digits, an empty value and overflow (ERANGE in errno) are all
                // refused, so Parse can convert the same value unchecked.
                if (value.empty() || *end || errno) return Refuse(c, 400, "bad Content-Length");
                if (v > limits.max_body) return Refuse(c, 413, "request body too large");
                content_length = static_cast<size_t>(v);
            } else if (key == "transfer-encoding") {
                return Refuse(c, 501, "chunked requests are not served");
            } else if (key == "expect" && Lower(value) == "100-continue") {
                expect_continue = true;
            }
        }
        // The 4 is the CRLF CRLF that ends the head: a head of 100 bytes and a 20-byte body need
        // 124 bytes.
        const size_t whole = head_end + 4 + content_length;
        if (c->in.size() < whole) {
            if (eof) return Close(c);
            // Advance runs again after each partial read, so the flag limits the interim answer to
            // one per request; Serve clears it.
            if (expect_continue && !c->sent_continue) {
                c->sent_continue = true;
                const std::string go = "HTTP/1.1 100 Continue\r\n\r\n";
                (void)::send(c->fd, go.data(), go.size(), MSG_NOSIGNAL);
            }
            return Arm(c);
        }
        {
            // Marked and timed before the push: once `c` is in the queue a worker may take, answer
            // and even free it.
            std::lock_guard lock(mu);
            c->working = true;
        }
        c->whole_at = Clock::now();
        {
            std::lock_guard lock(queue_mu);
            queue.push_back(c);
        }
        queue_cv.notify_one();
    }

    void Refuse(Conn* c, int status, const char* why) {
        // A single send without a retry: the poller can be the caller and must not wait for a slow
        // peer.
        const std::string a = SimpleAnswer(status, why);
        (void)::send(c->fd, a.data(), a.size(), MSG_NOSIGNAL);
        Close(c);
    }

    // Parses the whole request at the front of `c->in` (Advance checked it is there).
    bool Parse(Conn* c, httplib::Request& req, bool* keep) {
        const size_t head_end = c->in.find("\r\n\r\n");
        const std::string head = c->in.substr(0, head_end);
        size_t line_end = head.find("\r\n");
        const std::string first = head.substr(0, line_end);
        // For "GET /api/login HTTP/1.1" the spaces are at 3 and 14, so the target is the 10
        // characters from 4. A single space makes both positions equal and fails.
        const size_t sp1 = first.find(' '), sp2 = first.rfind(' ');
        if (sp1 == std::string::npos || sp2 == sp1) return false;
        req.method = first.substr(0, sp1);
        req.target = first.substr(sp1 + 1, sp2 - sp1 - 1);
        req.version = first.substr(sp2 + 1);
        if (req.target.empty() || req.target[0] != '/' || req.version.rfind("HTTP/1.", 0) != 0) return false;
        size_t content_length = 0;
        for (size_t pos = line_end; pos != std::string::npos && pos < head.size();) {
            size_t start = pos + 2, next = head.find("\r\n", start);
            std::string line =
                head.substr(start, next == std::string::npos ? std::string::npos : next - start);
            pos = next;
            size_t colon = line.find(':');
            if (colon == std::string::npos) return false;
            std::string key = Trim(line.substr(0, colon)), value = Trim(line.substr(colon + 1));
            if (Lower(key) == "content-length") content_length = std::strtoull(value.c_str(), nullptr, 10);
            req.headers.emplace(std::move(key), std::move(value));
        }
        req.body = c->in.substr(head_end + 4, content_length);
        // Takes off just this request; what remains is the start of a pipelined one, which Serve
        // passes to Advance.
        c->in.erase(0, head_end + 4 + content_length);
        const size_t q = req.target.find('?');
        req.path = httplib::detail::decode_url(req.target.substr(0, q), false);
        if (q != std::string::npos) httplib::detail::parse_query_text(req.target.substr(q + 1), req.params);
        req.remote_addr = c->peer;
        req.remote_port = c->peer_port;
        req.local_addr = "127.0.0.1";
        req.local_port = c->local_port;
        const std::string connection = Lower(req.get_header_value("Connection"));
        *keep = req.version == "HTTP/1.1" ? connection != "close" : connection == "keep-alive";
        return true;
    }

    void Work() {
        for (;;) {
            Conn* c = nullptr;
            {
                std::unique_lock lock(queue_mu);
                queue_cv.wait(lock, [&] { return stopping || !queue.empty(); });
                if (queue.empty()) return;
                c = queue.front();
                queue.pop_front();
            }
            Serve(c);
        }
    }

    // Answers the request at the front of the connection's bytes. The connection stays marked as
    // working (the sweep leaves it alone) until it is re-armed, queued again or closed.
    void Serve(Conn* c) {
        httplib::Request req;
        httplib::Response res;
        bool keep = false;
        if (!Parse(c, req, &keep)) return Refuse(c, 400, "malformed request");
        handler(c->listener, req, res);
        if (res.status == kCutStatus) return Close(c, true);
        if (Lower(res.get_header_value("Connection")) == "close") keep = false;
        // Checked after the handler, so a request that was running when Stop began gets its answer
        // with "Connection: close".
        if (stopping) keep = false;
        const bool written = WriteAll(c->fd, Serialize(res, keep));
        if (written && observer) observer(c->listener, req, res, Clock::now() - c->whole_at);
        if (!written || !keep) return Close(c);
        c->sent_continue = false;
        c->idle_since = Clock::now();
        // Read sets this only when the buffer is empty, so leftover bytes get their full time from
        // now.
        c->request_since = c->idle_since;
        // Bytes of a next (pipelined) request already read go through the same checks.
        if (!c->in.empty()) return Advance(c, false);
        Arm(c);
    }

    // Closes connections past their deadlines. Runs on the poller thread.
    void Sweep() {
        const auto now = Clock::now();
        const auto idle = std::chrono::seconds(limits.idle_seconds);
        const auto whole = std::chrono::seconds(limits.request_seconds);
        std::lock_guard lock(mu);
        // Collected first, since CloseLocked erases from `conns` and would invalidate the loop's
        // iterator.
        std::vector<Conn*> expired;
        for (auto& [fd, c] : conns) {
            if (c->working) continue;
            if (c->in.empty() ? now - c->idle_since > idle : now - c->request_since > whole)
                expired.push_back(c.get());
        }
        for (Conn* c : expired) CloseLocked(c);
    }

    void Poll() {
        std::vector<epoll_event> events(256);
        auto last_sweep = Clock::now();
        while (!stopping) {
            // The 100 ms timeout lets the sweep run when nothing happens; a failed wait gives -1
            // and skips the loop below.
            int n = ::epoll_wait(epoll_fd, events.data(), static_cast<int>(events.size()), 100);
            for (int i = 0; i < n; ++i) {
                const uint64_t tag = events[static_cast<size_t>(i)].data.u64;
                if (tag == kWakeTag) {
                    // Reading resets the eventfd counter; unread, it would be reported by every
                    // epoll_wait.
                    uint64_t v;
                    (void)::read(wake_fd, &v, sizeof v);
                } else if (tag & kListenerTag) {
                    Accept(static_cast<int>(tag & 0xffffffffu));
                } else {
                    Read(static_cast<int>(tag));
                }
            }
            if (Clock::now() - last_sweep >= std::chrono::milliseconds(100)) {
                Sweep();
                last_sweep = Clock::now();
            }
        }
    }
};

HttpFront::HttpFront(FrontLimits limits, Handler handler, Observer observer)
    : impl_(std::make_unique<Impl>()) {
    impl_->limits = limits;
    impl_->handler = std::move(handler);
    impl_->observer = std::move(observer);
    impl_->epoll_fd = ::epoll_create1(EPOLL_CLOEXEC);
    impl_->wake_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = kWakeTag;
    ::epoll_ctl(impl_->epoll_fd, EPOLL_CTL_ADD, impl_->wake_fd, &ev);
}

HttpFront::~HttpFront() {
    // Stop comes first: it joins the threads that still use these descriptors.
    Stop();
    for (int fd : impl_->listeners) ::close(fd);
    ::close(impl_->wake_fd);
    ::close(impl_->epoll_fd);
}

int HttpFront::Listen(int port, std::string* error) {
    Impl& m = *impl_;
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        if (error) *error = std::strerror(errno);
        return -1;
    }
    // SO_REUSEADDR only (no SO_REUSEPORT): a second server on a port in use fails instead of
    // sharing it.
    int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 4096) != 0) {
        if (error) *error = std::strerror(errno);
        ::close(fd);
        return -1;
    }
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    const int index = static_cast<int>(m.listeners.size());
    m.listeners.push_back(fd);
    m.listener_ports.push_back(ntohs(a.sin_port));
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = kListenerTag | static_cast<uint64_t>(index);
    ::epoll_ctl(m.epoll_fd, EPOLL_CTL_ADD, fd, &ev);
    return ntohs(a.sin_port);
}

void HttpFront::Start() {
    Impl& m = *impl_;
    if (m.started) return;
    m.started = true;
    m.stopping = false;
    // At least one worker runs even with a limit of 0, or queued requests would never be answered.
    for (int i = 0; i < std::max(1, m.limits.workers); ++i) m.workers.emplace_back([&m] { m.Work(); });
    m.poller = std::thread([&m] { m.Poll(); });
}

void HttpFront::Stop() {
    Impl& m = *impl_;
    if (!m.started) return;
    // The poller is ended first so that no new connection or read can arrive while the workers
    // wind down.
    m.stopping = true;
    uint64_t one = 1;
    (void)::write(m.wake_fd, &one, sizeof one);
    m.poller.join();
    for (int fd : m.listeners) ::epoll_ctl(m.epoll_fd, EPOLL_CTL_DEL, fd, nullptr);
    {
        // Taking the lock after setting `stopping` matters for the notify too: a worker that saw
        // the old value is inside wait by now, so the wake-up reaches it.
        std::lock_guard lock(m.queue_mu);
        // Requests not yet taken by a worker are dropped with their connections below.
        m.queue.clear();
    }
    m.queue_cv.notify_all();
    for (auto& w : m.workers) w.join();
    m.workers.clear();
    // Taken only after the joins, as a finishing worker needs `mu` to close its connection.
    std::lock_guard lock(m.mu);
    while (!m.conns.empty()) m.CloseLocked(m.conns.begin()->second.get());
    m.started = false;
}

int HttpFront::OpenConnections() const {
    std::lock_guard lock(impl_->mu);
    return static_cast<int>(impl_->conns.size());
}

}  // namespace devserver
