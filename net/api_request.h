// HttpModule::APIRequest: one call to the game server. It collects parameters and headers, signs
// the parameters, sends them as a JSON body (POST) or a query string (GET), waits for the answer
// in a routine on the frame loop, retries a failed attempt with a fresh transfer, and finally
// hands the raw status and text to its one completion callback. It knows nothing of the server's
// envelope: the clients give each request a completion callback that reads the answer and then
// runs the request's success or failure callbacks.
//
//   auto req = std::make_shared<APIRequest>("game/collect", "post", onAnswer);
//   req->AddDefaultParam();
//   req->AddParam("collect_info", text).AddSuccessedHandler(onData);
//   req->Send(10);
//
// Requests live in shared pointers: the wait routine holds one while an attempt runs.
#pragma once
#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/object.h"
#include "engine/routine.h"

namespace engine {
class WebRequest;
}

namespace sizzle::HttpModule {

// Phase of the game API client.
enum class APIState : int32_t { Init = 0, upgrade_check = 1, login = 2, config = 3 };
// Match and game progress of the legacy account client.
enum class MatchState : int32_t { Init = 0, MatchBegin = 1, MatchEnd = 2, WaitMatchBegin = 3 };
enum class GameState : int32_t { Init = 0, WaitGameBegin = 1, GameBegin = 2, GameEnd = 3 };
// Progress of a cash bill.
enum class BillState : int32_t { Init = 0, SDK_Wait = 10, Server_Wait = 20, Finish = 30 };

// A script function as the system holds it: how to call it and whether it still lives (its
// script state open, the function not collected). The script binding builds these from its
// function handles; game code never sees the script runtime.
template <class... Args>
struct ScriptFunction {
    std::function<void(Args...)> call;
    std::function<bool()> alive;  // empty: alive as long as `call` is set
    bool Alive() const { return call && (!alive || alive()); }
    explicit operator bool() const { return static_cast<bool>(call); }
};

// Names with text values in the order of first insertion; setting a present name replaces its
// value in place.
class TextMap {
public:
    void Set(std::string name, std::string value);
    const std::string* Find(std::string_view name) const;
    bool Remove(std::string_view name);
    size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    std::vector<std::pair<std::string, std::string>> items_;
};

// The certificate check attached to every transfer: the server's chain is validated by the
// platform's ordinary rules for addresses that use TLS.
class RequestCertificate {
public:
    void ApplyTo(engine::WebRequest& transfer) const;
};

class APIRequest : public std::enable_shared_from_this<APIRequest> {
public:
    using Json = nlohmann::ordered_json;
    // (HTTP status, answer text or the transfer's error text, the request).
    using Handler = std::function<void(int64_t, const std::string&, APIRequest&)>;
    // (api, HTTP status, text, the request).
    using LuaHandler = ScriptFunction<const std::string&, int32_t, const std::string&, APIRequest&>;
    using SuccessHandler = std::function<void(const Json&)>;
    using LuaSuccessHandler = ScriptFunction<const std::string&>;
    using FailedHandler = std::function<void(int64_t, const std::string&)>;
    using LuaFailedHandler = ScriptFunction<int64_t, const std::string&>;
    using ObjectHandler = std::function<void(const std::any&)>;

    static constexpr const char* str_udid = "udid";
    static constexpr const char* str_bundle_id = "bundle_id";
    static constexpr const char* str_version = "version";
    static constexpr const char* str_timestamp = "timestamp";
    static constexpr const char* str_signature = "signature";
    // The signing key: a build setting, the same value the server holds.
    static std::string AuthKey();

    APIRequest(std::string path, std::string method, Handler handler);
    // Script-facing: also keeps the path as `api` for the script completion function.
    APIRequest(std::string path, std::string method, LuaHandler handler);
    ~APIRequest();
    APIRequest(const APIRequest&) = delete;
    APIRequest& operator=(const APIRequest&) = delete;

    // "udid", "bundle_id", "version", "timestamp" (the game clock), in this order.
    void AddDefaultParam();
    // GameData.UDID when stored, else the native device id. Nothing in the system calls it.
    static std::string GetUDID();
    APIRequest& SetHeader(const std::string& name, const std::string& value);
    APIRequest& AddParam(const std::string& name, const std::string& value);
    APIRequest& AddParam(const std::string& name, const char* value) {
        return AddParam(name, std::string(value));
    }
    APIRequest& AddParam(const std::string& name, int32_t value);
    APIRequest& SetUseAuth(bool on);
    APIRequest& SetRetryTime(int retries);
    APIRequest& AddSuccessedHandler(SuccessHandler fn);
    void AddSuccessedHandler(LuaSuccessHandler fn);
    APIRequest& AddSuccessedHandlerObject(ObjectHandler fn);
    APIRequest& AddFailedHandler(FailedHandler fn);
    void AddFailedHandler(LuaFailedHandler fn);

    void ExecSuccessHandler(const Json& data);
    void ExecSuccessHandlerObject(const std::any& obj);
    void ExecSuccessHandlerStr(const std::string& text);
    void ExecFailedHandler(int64_t code, const std::string& text);

    // Starts the first attempt; at most 1 + retryRemain attempts follow, then one completion
    // call. Sending a request whose attempt is still running drops that attempt first.
    void Send(int timeout = 5);
    // Sends the bytes of the last Send once more (the same signature, so a server that applied
    // them answers with its first answer), with `retries` retries; a plain Send when none was
    // built yet.
    void SendAgain(int timeout, int retries);
    // Stops the wait routine and drops the completion callbacks: nothing is reported any more.
    void Clear();
    // An attempt is running.
    bool InFlight() const;
    // What the last Send put on the wire: the body, or the address with its query (GET).
    const std::string& SentText() const { return wire_.body.empty() ? wire_.url : wire_.body; }
    // While the completion callbacks run: the answer text they are given, read as JSON once for
    // every reader of this answer (nullptr when it is not JSON, or the text is the transfer's
    // error). Null outside the callbacks.
    const Json* ParsedAnswer() const;
    bool HasParsedAnswer() const { return answered_ != nullptr; }

    // --- signing ---
    // A query value as it goes on the wire: RFC 3986 percent-encoding, unreserved bytes
    // (letters, digits, "-", ".", "_", "~") kept, every other byte as "%XX" (upper-case hex).
    // The signature covers the raw values; the server decodes before it checks.
    static std::string EncodeQueryValue(std::string_view value);
    // "name=value" for every parameter but "signature", in ascending order of the names.
    static std::vector<std::string> SortedTexts(const TextMap& forms);
    // The text the signature is the SHA-1 of: the sorted texts joined with "&", the key
    // appended, and the token put in front when `token` is given.
    static std::string SignedText(const TextMap& forms, std::string_view key, const std::string* token);

    // --- fields ---
    std::shared_ptr<engine::WebRequest> request;  // the current attempt's transfer
    std::string url;
    std::string api;
    std::string method;
    TextMap headers;
    TextMap forms;
    bool useAuth = true;
    Handler handler;
    LuaHandler handler_lua;
    int retryRemain = 3;
    std::vector<SuccessHandler> successedHandler;
    std::vector<LuaSuccessHandler> successedHandler_lua;
    std::vector<FailedHandler> failedHandler;
    std::vector<LuaFailedHandler> failedHandler_lua;
    std::vector<ObjectHandler> successedHandlerObject;
    engine::RoutineHandle routineRequest;

private:
    // What one Send puts on the wire: every retry of it sends these same bytes, so a server that
    // remembers the signed requests it applied answers a repeat with its first answer.
    struct Wire {
        std::string method, url, body;
        std::map<std::string, std::string> headers;
    };
    void StartAttempt(int timeout);
    // Signs the parameters and builds the verb, address, headers and body of one Send.
    Wire BuildParams();
    Wire wire_;
    const engine::WebRequest* answered_ = nullptr;  // while the callbacks run on its answer
    engine::Routine WaitRoutine(std::shared_ptr<APIRequest> self,
                                std::shared_ptr<engine::WebRequest> transfer);
};

}  // namespace sizzle::HttpModule
