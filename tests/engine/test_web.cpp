// Web requests against loopback servers: answers, failures, time-outs, downloads, aborts.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "engine/files.h"
#include "engine/web.h"
#include "engine/world.h"
#include "tests/support/test_world.h"

using namespace engine;
using sizzle::testing::TempDir;
using sizzle::testing::TestWorld;
namespace fs = std::filesystem;

namespace {

// Byte i is 'a' + i % 26, so index 27 holds 'b'. The repeating pattern lets a comparison catch
// lost, cut or reordered pieces of a long body, which a run of one letter would hide.
const std::string kPayload = [] {
    std::string s;
    for (int i = 0; i < 100000; ++i) s += static_cast<char>('a' + i % 26);
    return s;
}();

// An HTTP server on 127.0.0.1 with a few fixed routes.
class HttpServer {
public:
    HttpServer() {
        srv_.Get("/ok", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("X-Reply", "yes");
            res.set_content("hello", "text/plain");
        });
        srv_.Get("/fail", [](const httplib::Request&, httplib::Response& res) {
            res.status = 500;
            res.set_content("oops", "text/plain");
        });
        srv_.Get("/file", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(kPayload, "application/octet-stream");
        });
        port_ = srv_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { srv_.listen_after_bind(); });
        // Listening before the constructor returns: stop() does nothing until the listening
        // thread has set the server running, so a test that ends at once would leave it in accept.
        while (port_ > 0 && !srv_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~HttpServer() {
        srv_.stop();
        thread_.join();
    }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

private:
    httplib::Server srv_;
    int port_ = 0;
    std::thread thread_;
};

// A bare TCP listener that closes each connection after reading the request, holds it open
// without ever answering, or records the request bytes exactly as sent and answers "ok".
class RawServer {
public:
    enum Mode { Close, Stall, Record };
    explicit RawServer(Mode mode) : mode_(mode) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // sin_port is still 0 here, so the kernel picks a free port. getsockname() then writes the
        // chosen one back into the same struct, in network byte order, hence the ntohs().
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(fd_, 8);
        socklen_t len = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Run(); });
    }
    // The order matters. The flag ends Run(), and the join guarantees that nobody else touches
    // held_ or fd_ when they are closed. The wait is normally one poll of 20 ms, or longer while
    // ReadRequest() is waiting for more bytes.
    ~RawServer() {
        stop_ = true;
        thread_.join();
        for (int c : held_) close(c);
        close(fd_);
    }
    std::string Url(const std::string& path = "/x") const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    // Returns a copy made under the lock, since the server thread may still append. Run() records
    // a request before it answers, so a client that has its "ok" will find its request in here.
    std::vector<std::string> Requests() {
        std::lock_guard lock(mu_);
        return requests_;
    }

private:
    void Run() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            // The 20 ms limit brings the loop back to check stop_. A plain blocking accept() would
            // never notice the flag if no further client came.
            if (poll(&p, 1, 20) <= 0) continue;
            int c = accept(fd_, nullptr, nullptr);
            if (c < 0) continue;
            if (mode_ == Stall) {
                // The request is left unread and the socket open, so the client sees a connection
                // that succeeded and then silence. The destructor closes these sockets.
                held_.push_back(c);
                continue;
            }
            // Close mode reads the request too. Closing a socket with unread bytes can make TCP
            // send a reset, which a client may report differently from a connection that ended
            // without an answer.
            std::string got = ReadRequest(c);
            if (mode_ == Record) {
                {
                    std::lock_guard lock(mu_);
                    requests_.push_back(got);
                }
                // The length 2 matches "ok", and "Connection: close" tells the client not to reuse
                // a socket that is closed just below. The write uses sizeof answer - 1 to leave
                // out the string's terminating zero.
                const char answer[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
                (void)!write(c, answer, sizeof answer - 1);
            }
            close(c);
        }
    }
    // Reads the head and, when it announces one, the body.
    static std::string ReadRequest(int c) {
        std::string got;
        char buf[4096];
        // A request may arrive in several pieces, so the whole buffer is examined again after each
        // read. A second of silence, an error or a closed peer ends the wait, and whatever has
        // arrived so far is returned.
        for (;;) {
            size_t head = got.find("\r\n\r\n");
            if (head != std::string::npos) {
                // 16 is the length of "Content-Length: ", so stoul() starts at the digits and
                // stops at the line end. The match must lie before the blank line, so that body
                // text cannot be taken for a header. For the body "b=2" the request is complete at
                // head + 4 + 3 bytes.
                size_t len = 0, cl = got.find("Content-Length: ");
                if (cl != std::string::npos && cl < head) len = std::stoul(got.substr(cl + 16));
                if (got.size() >= head + 4 + len) return got;
            }
            pollfd q{c, POLLIN, 0};
            if (poll(&q, 1, 1000) <= 0) return got;
            ssize_t n = read(c, buf, sizeof buf);
            if (n <= 0) return got;
            got.append(buf, static_cast<size_t>(n));
        }
    }
    Mode mode_;
    std::mutex mu_;
    std::vector<std::string> requests_;
    int fd_ = -1, port_ = 0;
    // Set by the test's thread and read by the server's thread, hence atomic. held_ needs no such
    // care: the server thread fills it and the destructor reads it after the join.
    std::atomic<bool> stop_{false};
    std::vector<int> held_;
    std::thread thread_;
};

// An HTTPS server on 127.0.0.1 with a freshly made self-signed certificate that no authority
// vouches for.
class SelfSignedHttpsServer {
public:
    SelfSignedHttpsServer() {
        key_ = EVP_EC_gen("P-256");
        cert_ = X509_new();
        X509_set_version(cert_, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert_), 1);
        X509_gmtime_adj(X509_getm_notBefore(cert_), 0);
        X509_gmtime_adj(X509_getm_notAfter(cert_), 3600);
        X509_set_pubkey(cert_, key_);
        X509_NAME* name = X509_get_subject_name(cert_);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        X509_set_issuer_name(cert_, name);
        X509_sign(cert_, key_, EVP_sha256());
        srv_ = std::make_unique<httplib::SSLServer>(cert_, key_);
        srv_->Get("/ok", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("tls", "text/plain");
        });
        port_ = srv_->bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { srv_->listen_after_bind(); });
        // Listening before the constructor returns: stop() does nothing until the listening
        // thread has set the server running, so a test that ends at once would leave it in accept.
        while (port_ > 0 && !(*srv_).is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~SelfSignedHttpsServer() {
        srv_->stop();
        thread_.join();
        srv_.reset();
        X509_free(cert_);
        EVP_PKEY_free(key_);
    }
    std::string Url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/ok"; }

private:
    EVP_PKEY* key_ = nullptr;
    X509* cert_ = nullptr;
    std::unique_ptr<httplib::SSLServer> srv_;
    int port_ = 0;
    std::thread thread_;
};

// A port with nothing listening on it.
int DeadPort() {
    // The socket is bound to get a port number from the kernel but never listens, and it is closed
    // before the number is returned. A connection attempt there is refused straight away instead
    // of running into a time-out.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

// The request is taken by value so that the coroutine's frame shares ownership while it is
// suspended. resumedFrame is a bare pointer, so its target must outlive the routine. The value -2
// marks a resume before the request was done, distinct from the caller's -1 for no resume yet.
Routine AwaitRequest(std::shared_ptr<WebRequest> req, int64_t* resumedFrame) {
    co_await req->Send();
    *resumedFrame = req->isDone() ? Time::frameCount() : -2;
}

// Sends from a routine and steps until it resumes; returns false when it never did.
bool SendFromRoutine(TestWorld& w, const std::shared_ptr<WebRequest>& req, double seconds = 10) {
    // In both variables -1 means "not seen yet". If a wait times out with the request unfinished,
    // both stay -1 and the equality check below passes, so callers must also check the returned
    // bool.
    int64_t resumed = -1, doneFrame = -1;
    w->StartRoutine(AwaitRequest(req, &resumed));
    // A request refused before it reached the network is done at once; its routine resumes on
    // the next frame.
    if (req->isDone()) doneFrame = w->time().frameCount + 1;
    bool ok = w->RunUntil(
        [&] {
            // Noted before resumed is tested, so both are settled in the same call. The doneFrame
            // < 0 guard keeps the first frame on which the request was done; a routine that
            // resumes later then fails the comparison.
            if (doneFrame < 0 && req->isDone()) doneFrame = w->time().frameCount;
            return resumed != -1;
        },
        seconds);
    EXPECT_EQ(resumed, doneFrame) << "the routine resumes on the frame the transfer ends";
    return ok;
}

}  // namespace

TEST(Web, LoopbackAnswersAndFailuresAreReportedToTheAwaitingRoutine) {
    HttpServer http;
    RawServer closer(RawServer::Close), staller(RawServer::Stall);
    struct Case {
        const char* what;
        std::string url;
        int timeout;
        WebResult result;
        long code;
        std::string body, error;
    };
    // A finished exchange is a Success whatever its status: the 500 row still expects its body,
    // with the status line as the error. Code 0 stands for no answer at all. Each error text is a
    // prefix, except that an empty one demands an empty error.
    const Case cases[] = {
        {"200", http.Url("/ok"), 5, WebResult::Success, 200, "hello", ""},
        {"500", http.Url("/fail"), 5, WebResult::Success, 500, "oops", "HTTP/1.1 500 Internal Server Error"},
        {"closed socket", closer.Url(), 5, WebResult::ConnectionError, 0, "", "Received no data in response"},
        {"stall past time-out", staller.Url(), 1, WebResult::ConnectionError, 0, "", "Request timeout"},
        {"refused", "http://127.0.0.1:" + std::to_string(DeadPort()) + "/", 5, WebResult::ConnectionError, 0,
         "", "Cannot connect to destination host"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestWorld w;
        auto req = WebRequest::Get(c.url);
        req->timeout = c.timeout;
        ASSERT_TRUE(SendFromRoutine(w, req));
        EXPECT_EQ(req->result(), c.result);
        EXPECT_EQ(req->responseCode(), c.code);
        EXPECT_EQ(req->text(), c.body);
        // The empty case needs its own branch, since comparing a prefix of length 0 would accept
        // any error text.
        if (c.error.empty())
            EXPECT_EQ(req->error(), "");
        else
            EXPECT_EQ(req->error().substr(0, c.error.size()), c.error) << req->error();
        EXPECT_EQ(req->isHttpError(), c.code >= 400);
        EXPECT_EQ(w->web().active(), 0u);
    }
    // The time-out is real: the stalled request took at least its second.
    TestWorld w;
    auto req = WebRequest::Get(staller.Url());
    req->timeout = 1;
    ASSERT_TRUE(SendFromRoutine(w, req));
    // The table above would also accept a time-out reported immediately. This checks that time
    // really passed, with a tenth of a second of slack.
    EXPECT_GE(req->elapsedSeconds(), 0.9);
}

TEST(Web, MethodHeadersBodyAndQueryGoOutAsGiven) {
    RawServer rec(RawServer::Record);
    HttpServer http;  // outlives the World, whose client keeps connections open
    TestWorld w;

    auto post = WebRequest::Post(rec.Url("/api/login"), "{\"a\":1}", "application/json");
    post->headers["X-A"] = "va";
    post->headers["authorization"] = "";  // sent, and empty
    ASSERT_TRUE(SendFromRoutine(w, post));
    EXPECT_EQ(post->text(), "ok");

    // The method is given in lower case and is expected as "PUT" on the wire.
    auto put = WebRequest::Make("put", rec.Url("/p"));
    put->body = "b=2";
    ASSERT_TRUE(SendFromRoutine(w, put));

    // Values are not escaped by the caller; characters an address cannot carry are escaped here.
    auto get = WebRequest::Get(rec.Url("/q?name=a b&city=金"));
    ASSERT_TRUE(SendFromRoutine(w, get));

    auto reqs = rec.Requests();
    // Each send waits for its answer before the next begins, so the indexes follow the order
    // above: 0 is the POST, 1 the PUT, 2 the GET.
    ASSERT_EQ(reqs.size(), 3u);
    auto has = [](const std::string& r, const std::string& part) {
        return r.find(part) != std::string::npos;
    };
    EXPECT_EQ(reqs[0].substr(0, 26), "POST /api/login HTTP/1.1\r\n");
    EXPECT_TRUE(has(reqs[0], "\r\nX-A: va\r\n")) << reqs[0];
    EXPECT_TRUE(has(reqs[0], "\r\nauthorization:\r\n")) << reqs[0];
    EXPECT_TRUE(has(reqs[0], "\r\nContent-Type: application/json\r\n")) << reqs[0];
    // A client that sends "Expect: 100-continue" holds back its body for an interim reply, which
    // RawServer does not give.
    EXPECT_FALSE(has(reqs[0], "Expect:")) << reqs[0];
    EXPECT_EQ(reqs[0].substr(reqs[0].size() - 7), "{\"a\":1}");
    EXPECT_EQ(reqs[1].substr(0, 16), "PUT /p HTTP/1.1\r");
    EXPECT_EQ(reqs[1].substr(reqs[1].size() - 3), "b=2");
    // The space becomes %20 and 金 its three UTF-8 bytes, while '?', '=' and '&' stay as they are
    // because they structure the query.
    EXPECT_EQ(reqs[2].substr(0, reqs[2].find("\r\n")), "GET /q?name=a%20b&city=%E9%87%91 HTTP/1.1");

    // A header that would smuggle another header line is refused before anything is sent.
    auto bad = WebRequest::Get(rec.Url());
    bad->headers["X-A"] = "v\r\nX-Injected: 1";
    ASSERT_TRUE(SendFromRoutine(w, bad));
    EXPECT_EQ(bad->result(), WebResult::ConnectionError);
    EXPECT_EQ(bad->error(), "Invalid header: X-A");
    EXPECT_EQ(rec.Requests().size(), 3u);

    auto ok = WebRequest::Get(http.Url("/ok"));
    ASSERT_TRUE(SendFromRoutine(w, ok));
    // The server set "X-Reply", so the lookup ignores case. An absent header reads as an empty
    // string.
    EXPECT_EQ(ok->GetResponseHeader("x-reply"), "yes");
    EXPECT_EQ(ok->GetResponseHeader("Missing"), "");
}

TEST(Web, CertificatesAreVerifiedUnlessTheRequestOptsOut) {
    SelfSignedHttpsServer https;
    TestWorld w;
    auto checked = WebRequest::Get(https.Url());
    checked->timeout = 5;
    ASSERT_TRUE(SendFromRoutine(w, checked));
    EXPECT_EQ(checked->result(), WebResult::ConnectionError);
    EXPECT_EQ(checked->error().substr(0, 33), "Unable to complete SSL connection") << checked->error();
    EXPECT_EQ(checked->text(), "");

    // Same server and same World as the refused request, so the opt-out belongs to the single
    // request and the earlier failure does not linger.
    auto unchecked = WebRequest::Get(https.Url());
    unchecked->verifyTls = false;
    unchecked->timeout = 5;
    ASSERT_TRUE(SendFromRoutine(w, unchecked));
    EXPECT_EQ(unchecked->result(), WebResult::Success);
    EXPECT_EQ(unchecked->text(), "tls");
}

TEST(Web, DownloadToFileReplacesTheTargetOnlyOnSuccess) {
    HttpServer http;
    TempDir tmp;
    TestWorld w;
    // Nothing in this test creates cache/sub, so the download has to make the missing directories
    // itself.
    std::string target = tmp.path() + "/cache/sub/file.bin";

    // Sent outside any routine: the caller polls isDone() between frames.
    auto req = WebRequest::Get(http.Url("/file"));
    req->downloadToFile = target;
    req->Send();
    ASSERT_TRUE(w->RunUntil([&] { return req->isDone(); }, 10));
    EXPECT_EQ(req->result(), WebResult::Success);
    EXPECT_TRUE(req->text().empty()) << "the body went to the file";
    EXPECT_EQ(ReadFile(target), kPayload);

    ASSERT_TRUE(WriteFileAtomic(target, "old"));
    // The two failures differ: the first delivers a body, "oops", which must not reach the file,
    // and the second never connects. Either way the earlier content has to survive.
    for (std::string url : {http.Url("/fail"), "http://127.0.0.1:" + std::to_string(DeadPort()) + "/"}) {
        auto bad = WebRequest::Get(url);
        bad->downloadToFile = target;
        ASSERT_TRUE(SendFromRoutine(w, bad));
        EXPECT_EQ(ReadFile(target), "old") << url;
    }
    EXPECT_EQ(ListFiles(tmp.path()), std::vector<std::string>{"cache/sub/file.bin"})
        << "no temporary files left";

    // A download worker thread with a client of its own, blocking until done.
    std::string workerTarget = tmp.path() + "/worker/file.bin";
    std::thread worker([&] {
        WebClient client;
        auto req = WebRequest::Get(http.Url("/file"));
        req->downloadToFile = workerTarget;
        client.Fetch(req);
    });
    // The lambda borrows http and workerTarget by reference, and the file is complete only when
    // Fetch() has returned, so the join comes before the read.
    worker.join();
    EXPECT_EQ(ReadFile(workerTarget), kPayload);

    // Package content read through a "file://" address.
    auto local = WebRequest::Get("file://" + workerTarget);
    ASSERT_TRUE(SendFromRoutine(w, local));
    EXPECT_EQ(local->result(), WebResult::Success);
    EXPECT_EQ(local->text(), kPayload);
    auto missing = WebRequest::Get("file://" + tmp.path() + "/no such file");
    ASSERT_TRUE(SendFromRoutine(w, missing));
    EXPECT_EQ(missing->result(), WebResult::ConnectionError);
    fs::remove_all(tmp.path() + "/worker");

    // A target that cannot be written is a data error, not a success.
    ASSERT_TRUE(WriteFileAtomic(tmp.path() + "/plain", "x"));
    auto unwritable = WebRequest::Get(http.Url("/file"));
    // "plain" is a regular file, so no directory can exist beneath it. The server answers normally
    // and only the storing fails, which is why a different result from ConnectionError is
    // expected.
    unwritable->downloadToFile = tmp.path() + "/plain/under-a-file.bin";
    ASSERT_TRUE(SendFromRoutine(w, unwritable));
    EXPECT_EQ(unwritable->result(), WebResult::DataProcessingError);
}

TEST(Web, AbortAndWorldEndFinishRequestsInFlight) {
    RawServer staller(RawServer::Stall);
    // Declared outside the block so that the request can still be inspected after its World has
    // been destroyed.
    std::shared_ptr<WebRequest> left;
    {
        TestWorld w;
        auto req = WebRequest::Get(staller.Url());
        req->Send();
        w.Frame();
        w.Frame();
        EXPECT_FALSE(req->isDone());
        // Abort() takes effect at once: no frame runs between this call and the checks that the
        // request is done and no longer counted as active.
        req->Abort();
        EXPECT_TRUE(req->isDone());
        EXPECT_EQ(req->result(), WebResult::ConnectionError);
        EXPECT_EQ(req->error(), "Request aborted");
        EXPECT_EQ(w->web().active(), 0u);

        // This one is never aborted by hand. Leaving the block destroys the World with the request
        // in flight, and that must finish it with the same error.
        left = WebRequest::Get(staller.Url());
        left->Send();
        w.Frame();
    }
    EXPECT_TRUE(left->isDone());
    EXPECT_EQ(left->error(), "Request aborted");
    left->Abort();  // harmless once the World is gone
}

// An answer kept in memory may hold at most the client's cap: one byte more ends the transfer
// with a text naming the cap; files written to disk and "file:" reads are not capped.
TEST(Web, TheAnswerSizeCapRefusesOneByteMore) {
    HttpServer server;
    TestWorld w;
    TempDir tmp;
    for (auto [cap, fits] :
         {std::pair<size_t, bool>{0, true}, {kPayload.size(), true}, {kPayload.size() - 1, false}}) {
        w->web().SetMaxBodyBytes(cap);
        auto req = WebRequest::Get(server.Url("/file"));
        w->web().Fetch(req);
        EXPECT_EQ(req->result() == WebResult::Success, fits) << "cap " << cap << ": " << req->error();
        if (fits) {
            EXPECT_EQ(req->text(), kPayload) << "cap " << cap;
        } else {
            EXPECT_NE(req->error().find("larger than " + std::to_string(cap) + " bytes"), std::string::npos)
                << req->error();
        }
    }
    w->web().SetMaxBodyBytes(10);
    auto download = WebRequest::Get(server.Url("/file"));
    download->downloadToFile = tmp.path() + "/f.bin";
    w->web().Fetch(download);
    EXPECT_EQ(download->result(), WebResult::Success) << download->error();
    EXPECT_EQ(ReadFile(tmp.path() + "/f.bin").value_or(""), kPayload);
    auto local = WebRequest::Get("file://" + tmp.path() + "/f.bin");
    w->web().Fetch(local);
    EXPECT_EQ(local->result(), WebResult::Success) << local->error();
    EXPECT_EQ(local->text().size(), kPayload.size());
}
