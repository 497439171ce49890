// Web requests on libcurl's multi interface, polled once per frame by the World.
//
//   auto req = engine::WebRequest::Post(url, body, "application/json");
//   req->timeout = 10;
//   co_await req->Send();        // resumes on the frame the transfer ends
//   if (req->result() == engine::WebResult::Success) use(req->text());
#pragma once
#include <map>
#include <memory>
#include <string>

#include "engine/routine.h"

namespace engine {

enum class WebResult { InProgress, Success, ConnectionError, ProtocolError, DataProcessingError };

class WebRequest : public std::enable_shared_from_this<WebRequest> {
public:
    static std::shared_ptr<WebRequest> Get(std::string url);
    static std::shared_ptr<WebRequest> Post(std::string url, std::string body, std::string contentType);
    static std::shared_ptr<WebRequest> Make(std::string method, std::string url);

    std::string method = "GET";
    std::string url;
    std::map<std::string, std::string> headers;
    std::string body;
    int timeout = 0;                // seconds, 0 = none
    bool verifyTls = true;
    std::string downloadToFile;     // non-empty: write the body to this file instead of memory

    // Starts the transfer on the current World's client; awaiting the result resumes when done.
    WaitAwaiter Send();
    void Abort();

    bool isDone() const { return done_; }
    WebResult result() const { return result_; }
    long responseCode() const { return responseCode_; }
    const std::string& error() const { return error_; }
    const std::string& text() const { return response_; }
    const std::string& bytes() const { return response_; }
    const std::map<std::string, std::string>& responseHeaders() const { return responseHeaders_; }
    double elapsedSeconds() const { return elapsed_; }

private:
    friend class WebClient;
    bool started_ = false;
    bool done_ = false;
    WebResult result_ = WebResult::InProgress;
    long responseCode_ = 0;
    std::string error_;
    std::string response_;
    std::map<std::string, std::string> responseHeaders_;
    double elapsed_ = 0;
};

// The per-World transfer engine (one libcurl multi handle).
class WebClient {
public:
    WebClient();
    ~WebClient();
    void Start(std::shared_ptr<WebRequest> req);
    void Poll();   // called by the World each frame
    size_t active() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
