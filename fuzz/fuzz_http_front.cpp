// The devserver's HTTP front: the bytes a connection has read go through the front's own checks
// (is the head whole, its Content-Length, Expect, chunked bodies refused) and every request found
// whole through its parse, pipelined ones after it, as the poller and the workers take them. The
// front is compiled into this target so its request handling runs without sockets or threads of
// its own; the connection is one end of a socket pair that takes the front's answers (refusals,
// "100 Continue"). The first input byte says whether the peer has closed after these bytes.
#include "apps/devserver/http_front.cpp"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static devserver::HttpFront::Impl* front = [] {
        auto* f = new devserver::HttpFront::Impl();
        f->limits.max_body = 4096;  // within the inputs' size, so whole bodies are reached
        f->limits.max_head = 2048;
        return f;
    }();
    if (size < 1) return 0;
    const bool eof = data[0] & 1;
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends) != 0) return 0;
    const int fd = ends[0];
    auto owned = std::make_unique<devserver::Conn>();
    devserver::Conn* c = owned.get();
    c->fd = fd;
    c->peer = "127.0.0.1";
    c->in.assign(reinterpret_cast<const char*>(data + 1), size - 1);
    front->conns.emplace(fd, std::move(owned));
    front->per_peer["127.0.0.1"] = 1;
    // A request a worker would take; the front re-checks what follows it, as Serve does.
    for (;;) {
        front->Advance(c, eof);
        if (!front->conns.count(fd)) break;  // refused or closed
        if (front->queue.empty()) break;     // waiting for more bytes
        if (front->queue.front() != c || front->queue.size() != 1) __builtin_trap();
        front->queue.pop_front();
        httplib::Request req;
        bool keep = false;
        const size_t before = c->in.size();
        if (!front->Parse(c, req, &keep)) {
            front->Close(c);
            break;
        }
        // A parsed request always uses up its head at least, and only what was read.
        if (c->in.size() + 4 > before) __builtin_trap();
        if (req.target.empty() || req.target[0] != '/') __builtin_trap();
        if (c->in.empty()) {
            front->Close(c);
            break;
        }
    }
    if (front->conns.count(fd)) front->Close(c);
    if (!front->conns.empty() || !front->queue.empty()) __builtin_trap();
    ::close(ends[1]);
    return 0;
}
