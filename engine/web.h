// Web requests on libcurl's multi interface, polled once per frame by the World.
//
//   auto req = engine::WebRequest::Post(url, body, "application/json");
//   req->timeout = 10;
//   co_await req->Send();        // resumes on the frame the transfer ends
//   if (req->result() == engine::WebResult::Success) use(req->text());
//
// Results: Success whenever the server answered, whatever the status (check responseCode();
// for 400 and above error() also holds the status line, e.g. "HTTP/1.1 500 Internal Server
// Error"); ConnectionError when no complete answer came (refused, closed, timed out, aborted,
// bad address); DataProcessingError when a download could not be written to its file.
// A file download goes to a temporary file beside the target that replaces the target only
// when the transfer succeeded with a status below 400. "file://" addresses are read too.
//
// Addresses served in this process: WebClient::ServeLocally(base, handler) makes every client
// answer requests whose address starts with `base` by calling `handler` on its next Poll (a
// later frame, as a real transfer), without sockets. Bases are names of their own (a host under
// ".invalid"), so two in-process servers and the Worlds using them never see each other.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "engine/routine.h"

namespace engine {

enum class WebResult { InProgress, Success, ConnectionError, ProtocolError, DataProcessingError };

class WebClient;
class WebMulti;
class WebRequest;

// What an in-process server answers.
struct LocalAnswer {
    long status = 200;
    std::string body;
    std::map<std::string, std::string> headers;
    bool dropped = false;  // the connection closed without an answer (ConnectionError)
};
// Called on the thread of the client that polls (several threads at once: make it thread-safe).
using LocalHandler = std::function<LocalAnswer(const WebRequest&)>;

// While it lives, requests to its base are answered in process. Destroying it waits for the
// answers being made and makes later requests to the base fail as an unreachable host.
class LocalServe {
public:
    struct Route;
    explicit LocalServe(std::shared_ptr<Route> route) : route_(std::move(route)) {}
    ~LocalServe();
    LocalServe(const LocalServe&) = delete;
    LocalServe& operator=(const LocalServe&) = delete;

private:
    std::shared_ptr<Route> route_;
};

class WebRequest : public std::enable_shared_from_this<WebRequest> {
public:
    static std::shared_ptr<WebRequest> Get(std::string url);
    static std::shared_ptr<WebRequest> Post(std::string url, std::string body, std::string contentType);
    static std::shared_ptr<WebRequest> Make(std::string method, std::string url);

    std::string method = "GET";
    std::string url;
    std::map<std::string, std::string> headers;
    std::string body;
    int timeout = 0;  // seconds, 0 = none
    bool verifyTls = true;
    std::string downloadToFile;  // non-empty: write the body to this file instead of memory

    // Starts the transfer on the current World's client; awaiting the result resumes when done.
    // A request is sent once; a second Send only waits for the first transfer.
    WaitAwaiter Send();
    // Ends a transfer in flight at once (ConnectionError, "Request aborted").
    void Abort();

    bool isDone() const { return done_; }
    WebResult result() const { return result_; }
    long responseCode() const { return responseCode_; }
    const std::string& error() const { return error_; }
    const std::string& text() const { return response_; }
    const std::string& bytes() const { return response_; }
    const std::map<std::string, std::string>& responseHeaders() const { return responseHeaders_; }
    // A response header by case-insensitive name ("" when absent).
    std::string GetResponseHeader(std::string_view name) const;
    // The server answered with an error status (400 or above).
    bool isHttpError() const { return responseCode_ >= 400; }
    double elapsedSeconds() const { return elapsed_; }

    // The answer's text read as JSON, kept by the first reader that parsed it so that later
    // readers of the same answer (the game client, the tools that watch the traffic) do not parse
    // it again. Empty until then; a value that is_discarded() when the text is not JSON.
    const std::shared_ptr<const nlohmann::ordered_json>& parsedAnswer() const { return parsed_; }
    void KeepParsedAnswer(std::shared_ptr<const nlohmann::ordered_json> value) const {
        parsed_ = std::move(value);
    }

private:
    friend class WebClient;
    WebClient* client_ = nullptr;  // while in flight
    bool started_ = false;
    bool done_ = false;
    WebResult result_ = WebResult::InProgress;
    long responseCode_ = 0;
    std::string error_;
    std::string response_;
    std::map<std::string, std::string> responseHeaders_;
    double elapsed_ = 0;
    mutable std::shared_ptr<const nlohmann::ordered_json> parsed_;
};

// The per-World transfer engine (one libcurl multi handle).
class WebClient {
public:
    WebClient();
    ~WebClient();
    void Start(std::shared_ptr<WebRequest> req);
    void Poll() { Poll(0); }
    // Advances every transfer without blocking; when `maxWaitSeconds` > 0 and none has ended, waits
    // up to that long for network activity first (a virtual-clock World passes its frame time, so
    // network time and frame time keep step).
    void Poll(double maxWaitSeconds);
    size_t active() const;
    // Called with each request of this client whose transfer has ended, right after its outcome
    // is set (a request that fails before reaching the network included). For tools that watch
    // the traffic; one observer, empty = none.
    void SetFinishObserver(std::function<void(const WebRequest&)> fn);
    // Whether the World polls this client at the start of every frame (the default). An owner
    // that drives every transfer to its end between frames switches it off, so that an answer
    // always arrives the frame after its request however fast the network is.
    void SetFramePolling(bool on) { framePolling_ = on; }
    bool framePolling() const { return framePolling_; }
    // The most bytes an answer kept in memory may hold (0, the default: no cap). A longer answer
    // ends its transfer with ProtocolError and an error text naming the cap; downloads to files and
    // "file:" reads are not capped.
    void SetMaxBodyBytes(size_t bytes) { maxBody_ = bytes; }
    size_t maxBodyBytes() const { return maxBody_; }
    // Ends `req`'s transfer now (as WebRequest::Abort).
    void Abort(WebRequest& req);
    // Blocking use on a thread of its own (a download worker with its own client): starts `req`
    // and polls until it has ended.
    void Fetch(const std::shared_ptr<WebRequest>& req);
    // Sends this client's transfers through `multi` (shared with the clients of other Worlds on
    // the same thread) instead of a multi handle of its own; call before the first transfer.
    // Polling either this client or the multi advances the transfers of every client on it.
    void UseMulti(std::shared_ptr<WebMulti> multi);

    // Serves `base` (e.g. "http://game-1.in-process.invalid/") with `handler` for every client
    // of the process until the returned handle is destroyed.
    static std::unique_ptr<LocalServe> ServeLocally(std::string base, LocalHandler handler);

private:
    friend class WebMulti;
    void AbortLocal(WebRequest& req);
    struct Impl;
    std::unique_ptr<Impl> impl_;
    bool framePolling_ = true;
    size_t maxBody_ = 0;
};

// One libcurl multi handle that the web clients of many Worlds share, so that they reuse each
// other's connections and one poll drives them all (a swarm keeps one per thread). Used from
// one thread only; it must outlive the clients on it.
class WebMulti {
public:
    // `maxHostConnections` > 0: at most that many connections to one host; further transfers
    // wait for one of them (a server that serves a connection per thread is not flooded).
    explicit WebMulti(int maxHostConnections = 0);
    ~WebMulti();
    WebMulti(const WebMulti&) = delete;
    WebMulti& operator=(const WebMulti&) = delete;
    // As WebClient::Poll, for the transfers of every client on this handle.
    void Poll(double maxWaitSeconds);
    // Transfers in flight and in-process requests waiting for their answer.
    size_t active() const;

private:
    friend class WebClient;
    void* multi_ = nullptr;  // CURLM*
    size_t active_ = 0;
    std::vector<void*> waiting_;  // clients (WebClient::Impl) with in-process requests waiting
};

}  // namespace engine
