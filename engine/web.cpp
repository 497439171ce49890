// Web requests on one libcurl multi handle per World. Transfers advance only inside Poll, which
// the World runs at the start of every frame (Inbound stage); a request finished there lets the
// routines waiting on it resume in the same frame.
#include "engine/web.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "engine/files.h"
#include "engine/log.h"
#include "engine/text.h"
#include "engine/world.h"

namespace engine {

namespace {
using engine::Lower;

// Shared by the three abort paths (a request that was never sent, one waiting for its in-process
// answer, one under way in curl), so an aborted request reads the same wherever it was.
const char* const kAborted = "Request aborted";

// Both constructors that create a multi handle call this first. curl_global_init has to run before
// other curl calls and is not thread-safe in every build of libcurl, so call_once makes the first
// caller run it while others wait.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Start checks methods and header names with this. The parameter is unsigned because std::isalnum
// is undefined for negative values, so callers must cast a plain char first.
bool IsTokenChar(unsigned char c) {
    return std::isalnum(c) || std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

// Percent-encodes the bytes that may not appear in an address (spaces, controls, non-ASCII and
// the unsafe punctuation); everything else, "%" and the reserved characters included, is kept.
std::string EscapeUrl(const std::string& url) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(url.size());
    for (unsigned char c : url) {
        // The range test comes first, so strchr never sees a zero byte, which it would match
        // against the string's terminator. A space (0x20) gives hex[2] and hex[0], so "a b"
        // becomes "a%20b"; a byte 0xC3 becomes "%C3". Since "%" is kept, an address that is
        // already escaped is not escaped twice.
        if (c <= 0x20 || c >= 0x7F || std::strchr("\"<>\\^`{|}", c)) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Stands in when the answer carries no reason phrase, as with HTTP/2 and in-process answers. A
// code not listed gives an empty string, and callers then leave the phrase out: 404 reads
// "HTTP/1.1 404 Not Found", 418 just "HTTP/1.1 418".
std::string StandardReason(long code) {
    switch (code) {
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 408:
            return "Request Timeout";
        case 409:
            return "Conflict";
        case 413:
            return "Payload Too Large";
        case 429:
            return "Too Many Requests";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        case 504:
            return "Gateway Timeout";
        default:
            return "";
    }
}

// In-process failures pass through here too, with the curl code that fits, so both kinds of
// request report errors in the same words. The detail is optional: null or an empty error buffer
// leaves out the parentheses.
std::string Describe(CURLcode code, const char* detail) {
    const char* what;
    switch (code) {
        case CURLE_COULDNT_CONNECT:
            what = "Cannot connect to destination host";
            break;
        case CURLE_COULDNT_RESOLVE_HOST:
            what = "Cannot resolve destination host";
            break;
        case CURLE_COULDNT_RESOLVE_PROXY:
            what = "Cannot resolve proxy";
            break;
        case CURLE_OPERATION_TIMEDOUT:
            what = "Request timeout";
            break;
        case CURLE_GOT_NOTHING:
            what = "Received no data in response";
            break;
        case CURLE_RECV_ERROR:
            what = "Failed to receive data";
            break;
        case CURLE_SEND_ERROR:
            what = "Failed to send data";
            break;
        case CURLE_PARTIAL_FILE:
            what = "Connection closed before the whole answer arrived";
            break;
        case CURLE_URL_MALFORMAT:
            what = "Malformed URL";
            break;
        case CURLE_UNSUPPORTED_PROTOCOL:
            what = "Unsupported protocol";
            break;
        case CURLE_TOO_MANY_REDIRECTS:
            what = "Redirect limit exceeded";
            break;
        case CURLE_PEER_FAILED_VERIFICATION:
            what = "Unable to complete SSL connection";
            break;
        case CURLE_SSL_CONNECT_ERROR:
            what = "Unable to complete SSL connection";
            break;
        case CURLE_FILE_COULDNT_READ_FILE:
            what = "Cannot read the file";
            break;
        case CURLE_WRITE_ERROR:
            what = "Failed to write the downloaded data";
            break;
        default:
            what = curl_easy_strerror(code);
            break;
    }
    std::string text = what;
    if (detail && *detail) text += std::string(" (") + detail + ")";
    return text;
}

}  // namespace

// ------------------------------------------------------------------ WebRequest

std::shared_ptr<WebRequest> WebRequest::Get(std::string url) {
    return Make("GET", std::move(url));
}

std::shared_ptr<WebRequest> WebRequest::Post(std::string url, std::string body, std::string contentType) {
    auto r = Make("POST", std::move(url));
    r->body = std::move(body);
    if (!contentType.empty()) r->headers["Content-Type"] = std::move(contentType);
    return r;
}

std::shared_ptr<WebRequest> WebRequest::Make(std::string method, std::string url) {
    auto r = std::make_shared<WebRequest>();
    r->method = std::move(method);
    r->url = std::move(url);
    return r;
}

// Returns an awaiter in every case. A second call logs and waits for the first send. Without a
// World the request is ended here, so whoever awaits it is not left hanging.
WaitAwaiter WebRequest::Send() {
    auto self = shared_from_this();
    if (started_) {
        LogError("web: a request is sent only once: " + url);
    } else if (World* w = World::Current()) {
        w->web().Start(self);
    } else {
        started_ = done_ = true;
        result_ = WebResult::ConnectionError;
        error_ = "No World to send the request from";
    }
    // The lambda holds a shared_ptr to the request, so the request lives as long as the awaiter
    // even if the caller drops its own reference.
    return WaitAwaiter{[self] { return self->done_; }, WaitPhase::Scaled};
}

void WebRequest::Abort() {
    if (done_) return;
    // client_ is set while a client carries the request, waiting or under way, and that client
    // must take it out of its own lists. Without one, the request is just marked ended; setting
    // started_ as well means a later Send is refused.
    if (client_) {
        client_->Abort(*this);
        return;
    }
    started_ = done_ = true;
    result_ = WebResult::ConnectionError;
    error_ = kAborted;
}

// Header names are compared in lower case, as HTTP ignores their case. An absent header and one
// with an empty value both give an empty string.
std::string WebRequest::GetResponseHeader(std::string_view name) const {
    std::string want = Lower(name);
    for (auto& [k, v] : responseHeaders_)
        if (Lower(k) == want) return v;
    return {};
}

// ------------------------------------------------------------------ WebClient

namespace {

// Everything curl holds pointers into during one transfer: the error buffer, the header list and
// the object itself as callback data. It is kept behind a unique_ptr so that its address stays the
// same when ownership moves from Start to the active list and then to the code that ends it.
struct Transfer {
    std::shared_ptr<WebRequest> req;
    void* owner = nullptr;  // the WebClient::Impl whose transfer this is
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    char errbuf[CURL_ERROR_SIZE] = {};
    std::string reason;  // reason phrase of the latest status line
    int fd = -1;         // file download: the temporary file
    std::string tmpPath;
    bool writeFailed = false;
    size_t maxBody = 0;  // bytes an answer kept in memory may hold; 0 = no cap
    bool tooLarge = false;
    // Filled by the curl callbacks, moved into the request when it ends (its fields are private).
    std::string body;
    std::map<std::string, std::string> responseHeaders;

    // Runs on each way out, including the early returns in Start, so it frees whatever has been
    // set up so far. The easy handle must have left its multi handle by now, which Finish sees to.
    // A path still in tmpPath means the download was not kept, and the partial file is removed.
    ~Transfer() {
        if (headers) curl_slist_free_all(headers);
        if (easy) curl_easy_cleanup(easy);
        if (fd >= 0) ::close(fd);
        if (!tmpPath.empty()) ::unlink(tmpPath.c_str());
    }
};

// curl treats a return value other than the number of bytes it passed as a failure. Returning 0
// therefore stops the transfer, and the flag set beforehand tells Finish which of the two causes
// it was.
size_t OnBody(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t len = size * n;
    if (t->fd < 0) {
        // The check comes before the append, so the body never grows past the cap. With a cap of
        // 1000 and 900 bytes held, a block of 100 is accepted and a block of 200 is refused whole.
        if (t->maxBody > 0 && t->body.size() + len > t->maxBody) {
            t->tooLarge = true;
            return 0;  // makes curl stop with CURLE_WRITE_ERROR
        }
        t->body.append(data, len);
        return len;
    }
    size_t done = 0;
    // write may take fewer bytes than asked for, so the loop goes on from `done` until the block
    // is stored, and a call interrupted by a signal is repeated.
    while (done < len) {
        ssize_t w = ::write(t->fd, data + done, len - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            t->writeFailed = true;
            return 0;  // makes curl stop with CURLE_WRITE_ERROR
        }
        done += static_cast<size_t>(w);
    }
    return len;
}

// curl calls this once for each complete header line, the status line and the closing blank line
// included. Lines that are not understood are skipped but still return `len`, as any other value
// would end the transfer.
size_t OnHeader(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t len = size * n;
    std::string_view line(data, len);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    if (line.substr(0, 5) == "HTTP/") {
        // A new response (after a redirect or an interim answer): its headers replace the old.
        t->responseHeaders.clear();
        t->reason.clear();
        // The reason is whatever follows the second space. In "HTTP/1.1 404 Not Found" the spaces
        // are at 8 and 12, which leaves "Not Found". A line without a second space leaves the
        // reason empty, and Finish then uses StandardReason.
        size_t sp = line.find(' ');
        if (sp != std::string_view::npos) {
            size_t sp2 = line.find(' ', sp + 1);
            if (sp2 != std::string_view::npos) t->reason = std::string(line.substr(sp2 + 1));
        }
        return len;
    }
    size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return len;
    std::string name(line.substr(0, colon));
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    // A repeated header is joined in order of arrival: "a" and then "b" are stored as "a, b". The
    // map compares names exactly, so the same name in a different case gets an entry of its own.
    auto [it, fresh] = t->responseHeaders.try_emplace(name, value);
    if (!fresh) it->second += ", " + std::string(value);
    return len;
}

// Setting CURLOPT_NOPROXY makes curl ignore the environment variable, so its value is added here
// by hand after the loopback names. The first variable that is set and not empty wins: with
// no_proxy empty and NO_PROXY "example.org" the list ends in ",example.org".
std::string NoProxyList() {
    std::string list = "127.0.0.1,localhost,::1";
    for (const char* var : {"no_proxy", "NO_PROXY"}) {
        if (const char* v = std::getenv(var); v && *v) {
            list += ",";
            list += v;
            break;
        }
    }
    return list;
}

}  // namespace

// ------------------------------------------------------------------ in-process servers

struct LocalServe::Route {
    // `base` and `handler` are set before the route is put in the list and not changed afterwards;
    // `alive` is what `mu` guards.
    std::string base;
    LocalHandler handler;
    std::shared_mutex mu;  // shared while answering, exclusive to take the route down
    bool alive = true;
};

namespace {

// Process-wide, so a base served through one client answers the requests of every client. `mu`
// guards the list alone; each route has its own lock for its handler, so a slow answer does not
// block lookups.
struct LocalRoutes {
    std::mutex mu;
    std::vector<std::shared_ptr<LocalServe::Route>> list;
};

LocalRoutes& Routes() {
    static LocalRoutes routes;
    return routes;
}

// The route with the longest base that `url` starts with, or none.
std::shared_ptr<LocalServe::Route> FindRoute(const std::string& url) {
    LocalRoutes& routes = Routes();
    std::lock_guard lock(routes.mu);
    std::shared_ptr<LocalServe::Route> best;
    for (const auto& r : routes.list)
        if (url.compare(0, r->base.size(), r->base) == 0 && (!best || r->base.size() > best->base.size()))
            best = r;
    return best;
}

struct LocalTransfer {
    std::shared_ptr<WebRequest> req;
    std::shared_ptr<LocalServe::Route> route;
};

}  // namespace

LocalServe::~LocalServe() {
    {
        LocalRoutes& routes = Routes();
        std::lock_guard lock(routes.mu);
        // Leaving the list first means no new request can find the route. Requests already queued
        // still hold it through their shared_ptr.
        std::erase(routes.list, route_);
    }
    // Waits for answers now being made, then marks the route dead, so the handler does not run
    // once this destructor has returned. Queued requests then end with a connection error. A
    // handler must not destroy its own LocalServe, because its thread already holds the lock in
    // shared mode.
    std::unique_lock lock(route_->mu);
    route_->alive = false;
}

std::unique_ptr<LocalServe> WebClient::ServeLocally(std::string base, LocalHandler handler) {
    auto route = std::make_shared<LocalServe::Route>();
    route->base = std::move(base);
    route->handler = std::move(handler);
    {
        LocalRoutes& routes = Routes();
        std::lock_guard lock(routes.mu);
        routes.list.push_back(route);
    }
    return std::make_unique<LocalServe>(std::move(route));
}

// A started request sits in one of two lists: `active` when curl carries it, `local` when a route
// answers it. `multi` is either owned or borrowed from `shared`, and whether `shared` is set
// decides who cleans it up and who counts the open transfers.
struct WebClient::Impl {
    CURLM* multi = nullptr;
    std::shared_ptr<WebMulti> shared;  // set: `multi` is this shared handle's, not our own
    std::vector<std::unique_ptr<Transfer>> active;
    std::vector<LocalTransfer> local;  // waiting for their in-process answer
    std::string noProxy = NoProxyList();
    std::function<void(const WebRequest&)> observer;

    // Ends a transfer: copies the outcome into the request and releases the curl handle.
    void Finish(Transfer* t, CURLcode code, bool aborted = false) {
        WebRequest& r = *t->req;
        // The handle leaves the multi before anything else, so curl no longer works on it; its
        // results can still be read because the easy handle itself lives until the Transfer is
        // destroyed.
        curl_multi_remove_handle(multi, t->easy);
        long status = 0;
        curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
        double total = 0;
        curl_easy_getinfo(t->easy, CURLINFO_TOTAL_TIME, &total);
        r.responseCode_ = status;
        r.elapsed_ = total;
        r.response_ = std::move(t->body);
        r.responseHeaders_ = std::move(t->responseHeaders);
        // The order of the cases matters: an abort and an answer over the cap both come with a
        // curl error code, and would otherwise be reported as plain network failures.
        if (aborted) {
            r.result_ = WebResult::ConnectionError;
            r.error_ = kAborted;
        } else if (t->tooLarge) {
            r.result_ = WebResult::ProtocolError;
            r.error_ =
                "The answer is larger than " + std::to_string(t->maxBody) + " bytes, the cap of this client";
            t->body.clear();
        } else if (code != CURLE_OK) {
            r.result_ = t->writeFailed ? WebResult::DataProcessingError : WebResult::ConnectionError;
            r.error_ = Describe(code, t->errbuf);
        } else {
            // An answer from the server counts as Success whatever its status; 400 and above is
            // told apart by the error text alone, which starts with "HTTP/1.1" whatever version
            // was spoken.
            r.result_ = WebResult::Success;
            if (status >= 400) {
                std::string reason = t->reason.empty() ? StandardReason(status) : t->reason;
                r.error_ = "HTTP/1.1 " + std::to_string(status) + (reason.empty() ? "" : " " + reason);
            }
        }
        // The data is flushed before the rename, so the target name is not given to a file whose
        // contents are not yet on disk. An error page or a failed transfer leaves an existing
        // target file untouched, and the destructor removes the partial file. Clearing tmpPath
        // after the rename tells it there is nothing left to remove.
        if (t->fd >= 0) {
            bool keep = r.result_ == WebResult::Success && status < 400;
            bool ok = ::fsync(t->fd) == 0;
            ::close(t->fd);
            t->fd = -1;
            if (keep) {
                if (ok && ::rename(t->tmpPath.c_str(), r.downloadToFile.c_str()) == 0) {
                    t->tmpPath.clear();
                } else {
                    r.result_ = WebResult::DataProcessingError;
                    r.error_ = "Failed to write the downloaded data (" + r.downloadToFile + ": " +
                               std::strerror(errno) + ")";
                }
            }
        }
        // The request is complete before the observer sees it: result, error and file are settled,
        // and with `done_` set a call to Abort from the observer does nothing.
        r.client_ = nullptr;
        r.done_ = true;
        if (shared && shared->active_ > 0) --shared->active_;
        if (observer) observer(r);
    }

    // Ends the transfers of `m` that are done, each by the client that started it (a shared
    // handle carries the transfers of many clients).
    static void Drain(CURLM* m) {
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(m, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            Transfer* t = nullptr;
            curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&t));
            if (!t || !t->owner) continue;
            Impl* owner = static_cast<Impl*>(t->owner);
            // The code is copied out now because `msg` is no longer valid once Finish removes the
            // handle from the multi.
            CURLcode code = msg->data.result;
            auto it = std::find_if(owner->active.begin(), owner->active.end(),
                                   [t](auto& u) { return u.get() == t; });
            if (it == owner->active.end()) continue;
            // Taken out of the list before Finish, so the observer sees a client that no longer
            // counts this transfer. `keep` holds the Transfer, and through it the request, until
            // Finish is through.
            std::unique_ptr<Transfer> keep = std::move(*it);
            owner->active.erase(it);
            owner->Finish(keep.get(), code);
        }
    }
    void Drain() { Drain(multi); }

    // Runs the handle and ends what is done; waits up to `maxWaitSeconds` for activity when
    // nothing ended and transfers are still open (`open` says whether any are).
    static void PollHandle(CURLM* m, double maxWaitSeconds, const std::function<size_t()>& open) {
        int running = 0;
        curl_multi_perform(m, &running);
        // Counted after the perform and before the drain, so an equal count afterwards means there
        // is no ended transfer to show yet and waiting is worthwhile.
        const size_t before = open();
        Drain(m);
        if (maxWaitSeconds > 0 && open() > 0 && open() == before) {
            // One wait is held to a second: 5.0 gives 1000 ms and 0.016 gives 16 ms. Below a
            // millisecond the cast gives 0 and the wait is skipped.
            int ms = static_cast<int>(std::min(maxWaitSeconds, 1.0) * 1000.0);
            if (ms > 0) {
                curl_multi_poll(m, nullptr, 0, ms, nullptr);
                curl_multi_perform(m, &running);
                Drain(m);
            }
        }
    }

    // Makes the in-process answer of `lt` and ends it as a transfer would end.
    void AnswerLocal(LocalTransfer& lt) {
        WebRequest& r = *lt.req;
        const auto t0 = std::chrono::steady_clock::now();
        LocalAnswer a;
        bool reached = false;
        std::string failure;
        {
            // The shared lock is held while the handler runs, so ~LocalServe cannot finish in the
            // middle of an answer, while clients on other threads may use the same route at once.
            std::shared_lock lock(lt.route->mu);
            if (lt.route->alive) {
                try {
                    // The handler runs to its end on the polling thread. The time limit cannot
                    // interrupt it and is checked afterwards: with a timeout of 2, an answer that
                    // took 2.5 seconds is thrown away and reported as a time-out.
                    a = lt.route->handler(r);
                    reached = true;
                } catch (const std::exception& e) {
                    failure = e.what();
                }
            }
        }
        r.elapsed_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        r.client_ = nullptr;
        r.done_ = true;
        if (!reached) {
            r.result_ = WebResult::ConnectionError;
            r.error_ = failure.empty() ? Describe(CURLE_COULDNT_CONNECT, "the in-process server has stopped")
                                       : Describe(CURLE_GOT_NOTHING, failure.c_str());
        } else if (r.timeout > 0 && r.elapsed_ >= r.timeout) {
            r.result_ = WebResult::ConnectionError;
            r.error_ = Describe(CURLE_OPERATION_TIMEDOUT, "in-process answer too late");
        } else if (a.dropped) {
            r.result_ = WebResult::ConnectionError;
            r.error_ = Describe(CURLE_GOT_NOTHING, "Empty reply from server");
        } else {
            r.result_ = WebResult::Success;
            r.responseCode_ = a.status;
            r.responseHeaders_ = std::move(a.headers);
            if (a.status >= 400) {
                const std::string reason = StandardReason(a.status);
                r.error_ = "HTTP/1.1 " + std::to_string(a.status) + (reason.empty() ? "" : " " + reason);
            }
            if (r.downloadToFile.empty()) {
                // A HEAD request gets the status and headers without the body, as it would over
                // the network.
                if (r.method != "HEAD") r.response_ = std::move(a.body);
            } else if (a.status < 400) {
                // The file is written after the handler has returned and outside the route's lock.
                // As with a curl download, an error status writes no file, and the body is not put
                // in the response either.
                std::string why;
                const std::string dir = std::filesystem::path(r.downloadToFile).parent_path().string();
                if ((!dir.empty() && !EnsureDir(dir, &why)) ||
                    !WriteFileAtomic(r.downloadToFile, a.body, &why)) {
                    r.result_ = WebResult::DataProcessingError;
                    r.error_ = "Failed to write the downloaded data (" + why + ")";
                }
            }
        }
        if (observer) observer(r);
    }

    // Answers the in-process requests waiting; requests started meanwhile wait for the next
    // poll, as a transfer would. True when there were any.
    bool AnswerPending() {
        if (local.empty()) return false;
        // The batch is moved out first because handlers and observers may start requests, which
        // would add to the vector being walked. The clear is needed because a moved-from vector
        // has no guaranteed contents.
        std::vector<LocalTransfer> batch = std::move(local);
        local.clear();
        for (auto& lt : batch)
            if (!lt.req->done_) AnswerLocal(lt);
        return true;
    }

    // A request that fails before it reaches the network ends at once.
    static void FailEarly(WebRequest& r, std::string error, WebResult result = WebResult::ConnectionError) {
        r.result_ = result;
        r.error_ = std::move(error);
        r.done_ = true;
    }
};

WebClient::WebClient() : impl_(std::make_unique<Impl>()) {
    GlobalInit();
    impl_->multi = curl_multi_init();
}

WebClient::~WebClient() {
    // Requests can outlive the World: whatever is still in flight ends as aborted.
    for (auto& t : impl_->active) impl_->Finish(t.get(), CURLE_ABORTED_BY_CALLBACK, true);
    impl_->active.clear();
    std::vector<LocalTransfer> local = std::move(impl_->local);
    for (auto& lt : local) AbortLocal(*lt.req);
    // A shared handle keeps plain pointers to the clients with waiting answers, and would call
    // into freed memory if this one stayed listed.
    if (impl_->shared) std::erase(impl_->shared->waiting_, static_cast<void*>(impl_.get()));
    if (impl_->multi && !impl_->shared) curl_multi_cleanup(impl_->multi);
}

void WebClient::UseMulti(std::shared_ptr<WebMulti> multi) {
    // An easy handle belongs to the multi it was added to, so the switch has to come before the
    // first transfer or after the last has ended. Otherwise the call has no effect.
    if (!multi || !impl_->active.empty()) return;
    if (impl_->multi && !impl_->shared) curl_multi_cleanup(impl_->multi);
    // The raw handle is read before the shared_ptr is moved from. Keeping that shared_ptr holds
    // the handle open for as long as this client uses it.
    impl_->multi = static_cast<CURLM*>(multi->multi_);
    impl_->shared = std::move(multi);
}

WebMulti::WebMulti(int maxHostConnections) {
    GlobalInit();
    multi_ = curl_multi_init();
    // Transfers above the limit wait inside curl for a free connection. Zero or less leaves curl's
    // default, which is no limit.
    if (multi_ && maxHostConnections > 0)
        curl_multi_setopt(static_cast<CURLM*>(multi_), CURLMOPT_MAX_HOST_CONNECTIONS,
                          static_cast<long>(maxHostConnections));
}

WebMulti::~WebMulti() {
    if (multi_) curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

// active_ counts the curl transfers of all clients on this handle; in-process requests are not in
// it and are added from each listed client.
size_t WebMulti::active() const {
    size_t n = active_;
    for (void* c : waiting_) n += static_cast<WebClient::Impl*>(c)->local.size();
    return n;
}

void WebMulti::Poll(double maxWaitSeconds) {
    if (!waiting_.empty()) {
        // In-process answers first, client by client (as each client's own Poll makes them).
        std::vector<void*> clients = std::move(waiting_);
        waiting_.clear();
        for (void* c : clients) static_cast<WebClient::Impl*>(c)->AnswerPending();
        maxWaitSeconds = 0;
    }
    if (active_ == 0) return;
    WebClient::Impl::PollHandle(static_cast<CURLM*>(multi_), maxWaitSeconds, [this] { return active_; });
}

size_t WebClient::active() const {
    return impl_->active.size() + impl_->local.size();
}

void WebClient::SetFinishObserver(std::function<void(const WebRequest&)> fn) {
    impl_->observer = std::move(fn);
}

void WebClient::Start(std::shared_ptr<WebRequest> req) {
    WebRequest& r = *req;
    // A request that was already started is left as it is. The flag is set before the checks, so a
    // refused request cannot be sent again either.
    if (r.started_) return;
    r.started_ = true;
    // A request refused before it reaches the network has ended when Start returns.
    struct EarlyEnd {
        WebRequest& r;
        const std::function<void(const WebRequest&)>& observer;
        // Runs on every return from Start but reports only a request that has ended. It is
        // declared before the Transfer and so destroyed after it: the observer is called once any
        // partial file is gone.
        ~EarlyEnd() {
            if (r.done_ && observer) observer(r);
        }
    } earlyEnd{r, impl_->observer};

    // An empty method means GET, and lower case is accepted: "patch" is sent as "PATCH". The copy
    // is changed, not the request.
    std::string method = r.method.empty() ? "GET" : r.method;
    for (auto& c : method) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (!std::all_of(method.begin(), method.end(),
                     [](char c) { return IsTokenChar(static_cast<unsigned char>(c)); }))
        return Impl::FailEarly(r, "Invalid method: " + r.method);

    auto t = std::make_unique<Transfer>();
    t->maxBody = r.url.rfind("file:", 0) == 0 ? 0 : maxBody_;  // local files are not answers
    t->req = req;
    for (auto& [name, value] : r.headers) {
        bool badName = name.empty() || !std::all_of(name.begin(), name.end(), [](char c) {
                           return IsTokenChar(static_cast<unsigned char>(c));
                       });
        // A line break in a value would end the header and begin another, and a zero byte would
        // cut the line short in c_str(), so the request is refused.
        if (badName || value.find_first_of("\r\n", 0) != std::string::npos ||
            value.find('\0') != std::string::npos)
            return Impl::FailEarly(r, "Invalid header: " + name);
        // "Name;" is curl's way to send a header with an empty value ("Name:" would remove it).
        std::string line = value.empty() ? name + ";" : name + ": " + value;
        t->headers = curl_slist_append(t->headers, line.c_str());
    }
    // Looked up after the method and header checks, so in-process requests are refused on the same
    // grounds, and before any file or curl handle is made. The half-built Transfer is dropped on
    // return.
    if (auto route = FindRoute(r.url)) {
        r.client_ = this;
        // Added only when this is the first request waiting, so that one poll's worth of requests
        // lists the client once.
        if (impl_->shared && impl_->local.empty()) impl_->shared->waiting_.push_back(impl_.get());
        impl_->local.push_back(LocalTransfer{req, std::move(route)});
        return;
    }
    // curl may send "Expect: 100-continue" ahead of a larger body and then pause for the server's
    // reply. A name with nothing after the colon removes that header, unless the caller asked for
    // it.
    if (!r.headers.count("Expect")) t->headers = curl_slist_append(t->headers, "Expect:");

    if (!r.downloadToFile.empty()) {
        std::string dir = std::filesystem::path(r.downloadToFile).parent_path().string();
        std::string err;
        if (!dir.empty() && !EnsureDir(dir, &err))
            return Impl::FailEarly(r, "Failed to write the downloaded data (" + err + ")",
                                   WebResult::DataProcessingError);
        // The partial file sits beside its target because rename works only within one file
        // system. mkstemp fills in the X's in place, so tmpPath holds the real name afterwards; if
        // it fails, the path is cleared so that the destructor does not remove a file that is not
        // ours.
        t->tmpPath = r.downloadToFile + ".part-XXXXXX";
        t->fd = ::mkstemp(t->tmpPath.data());
        if (t->fd < 0) {
            std::string why = std::strerror(errno);
            t->tmpPath.clear();
            return Impl::FailEarly(
                r, "Failed to write the downloaded data (" + r.downloadToFile + ": " + why + ")",
                WebResult::DataProcessingError);
        }
        ::fchmod(t->fd, 0644);
    }

    CURL* e = t->easy = curl_easy_init();
    if (!e) return Impl::FailEarly(r, "Cannot start a transfer");
    std::string url = EscapeUrl(r.url);
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    // Drain gets the Transfer back through this pointer. curl copies the address string, so the
    // local `url` may go out of scope.
    curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errbuf);
    // Keeps curl from using signals for its time-outs, which is not sound in a program with
    // several threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    // A file address may be asked for directly, but a redirect may lead only to http or https, so
    // a server cannot point a request at a local file.
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https,file");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 32L);
    curl_easy_setopt(e, CURLOPT_NOPROXY, impl_->noProxy.c_str());
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, r.verifyTls ? 1L : 0L);
    // 2 makes curl check that the certificate names the host asked for; it is switched off
    // together with the check of the certificate chain.
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, r.verifyTls ? 2L : 0L);
    if (r.timeout > 0) curl_easy_setopt(e, CURLOPT_TIMEOUT, static_cast<long>(r.timeout));
    // curl keeps the pointer and does not copy the list, so the Transfer owns it until the handle
    // is done.
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());

    if (method == "HEAD") {
        curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else if (method == "POST" || !r.body.empty()) {
        // The size has to be set before the body is copied: without it curl would measure the body
        // with strlen and cut it at the first zero byte. Other methods with a body also use curl's
        // POST path, with just the name replaced, so a PUT sends its body the same way.
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
        curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, r.body.data());
        if (method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
    } else if (method != "GET") {
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    if (curl_multi_add_handle(impl_->multi, e) != CURLM_OK)
        return Impl::FailEarly(r, "Cannot start a transfer");
    // Set only once curl has accepted the handle. On the failure above the request has no client,
    // and the Transfer frees everything as it goes out of scope.
    r.client_ = this;
    t->owner = impl_.get();
    impl_->active.push_back(std::move(t));
    if (impl_->shared) ++impl_->shared->active_;
}

void WebClient::Poll(double maxWaitSeconds) {
    // Polling one client of a shared handle advances the transfers of all of them, so another
    // client's request may end, and its observer run, inside this call.
    if (impl_->shared) return impl_->shared->Poll(maxWaitSeconds);
    if (impl_->AnswerPending()) maxWaitSeconds = 0;
    if (impl_->active.empty()) return;
    Impl* impl = impl_.get();
    Impl::PollHandle(impl_->multi, maxWaitSeconds, [impl] { return impl->active.size(); });
}

// Blocks the caller until the request ends, in waits of up to a tenth of a second, while the
// client's other requests advance too. The request must be new or already carried by this client,
// as these polls would not move one started elsewhere.
void WebClient::Fetch(const std::shared_ptr<WebRequest>& req) {
    Start(req);
    while (!req->isDone()) Poll(0.1);
}

// The caller has already taken the request out of `local`, so no answer will be made for it.
void WebClient::AbortLocal(WebRequest& r) {
    r.client_ = nullptr;
    r.done_ = true;
    r.result_ = WebResult::ConnectionError;
    r.error_ = kAborted;
    if (impl_->observer) impl_->observer(r);
}

void WebClient::Abort(WebRequest& req) {
    if (auto l = std::find_if(impl_->local.begin(), impl_->local.end(),
                              [&](const LocalTransfer& lt) { return lt.req.get() == &req; });
        l != impl_->local.end()) {
        // The list may hold the last reference to the request, and `req` is a plain reference to
        // it, so it is kept alive until AbortLocal returns.
        std::shared_ptr<WebRequest> keep = l->req;
        impl_->local.erase(l);
        AbortLocal(req);
        return;
    }
    auto it = std::find_if(impl_->active.begin(), impl_->active.end(),
                           [&](auto& t) { return t->req.get() == &req; });
    if (it == impl_->active.end()) return;
    std::unique_ptr<Transfer> keep = std::move(*it);
    impl_->active.erase(it);
    impl_->Finish(keep.get(), CURLE_ABORTED_BY_CALLBACK, true);
}

// ------------------------------------------------------------------ the World's client

namespace {
struct WebPollHook {
    bool registered = false;
};
}  // namespace

WebClient& World::web() {
    WebClient& client = Get<WebClient>();
    // The hook lives in the World beside the client, so the system is added on the first call and
    // later calls just return the client.
    auto& hook = Slot<WebPollHook>();
    if (!hook.registered) {
        hook.registered = true;
        AddSystem(
            Stage::Inbound,
            [this] {
                // The client is looked up on every frame rather than captured, so the system holds
                // no reference that could outlive it.
                if (auto* c = Find<WebClient>(); c && c->framePolling()) {
                    // A virtual-clock World would otherwise run frames far faster than the network
                    // answers; waiting up to one frame time keeps time-outs and frames in step.
                    float wait = options().virtualClock ? time().unscaledDeltaTime : 0.0f;
                    c->Poll(std::clamp(static_cast<double>(wait), 0.0, 0.1));
                }
            },
            // Polled by the frames: a transfer under way may end in any of them. Polled by the
            // caller between frames instead, an ended transfer shows in whoever awaits it.
            [this] {
                const auto* c = Find<WebClient>();
                return c && c->framePolling() && c->active() > 0 ? kDueNow : kNeverDue;
            });
    }
    return client;
}

}  // namespace engine
