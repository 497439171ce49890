/*
 * Builds, signs and sends one server call and reports its outcome. Parameters collect in `forms`;
 * Send turns them into a finished `wire_` through BuildParams, and StartAttempt copies that into a
 * new transfer for each try. WaitRoutine waits for the transfer, then either starts another
 * attempt or hands status and text to the completion callback. The Exec methods are not called
 * from here: whoever reads the answer runs them. `request` is non-null exactly while an attempt is
 * pending, so the replace and stop paths all test and reset it.
 */
#include "net/api_request.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

#include "base/constants_tool.h"
#include "base/game_tool.h"
#include "base/hooks.h"
#include "base/json_tool.h"
#include "engine/hash.h"
#include "engine/log.h"
#include "engine/text.h"
#include "engine/web.h"
#include "engine/world.h"
#include "storage/game_data.h"

namespace sizzle::HttpModule {

// ------------------------------------------------------------------ TextMap

void TextMap::Set(std::string name, std::string value) {
    for (auto& [k, v] : items_)
        if (k == name) {
            v = std::move(value);
            return;
        }
    items_.emplace_back(std::move(name), std::move(value));
}

// The pointer refers into the vector, so it goes stale once Set adds a new name or Remove erases
// one.
const std::string* TextMap::Find(std::string_view name) const {
    for (auto& [k, v] : items_)
        if (k == name) return &v;
    return nullptr;
}

bool TextMap::Remove(std::string_view name) {
    auto it = std::find_if(items_.begin(), items_.end(), [&](auto& kv) { return kv.first == name; });
    if (it == items_.end()) return false;
    items_.erase(it);
    return true;
}

void RequestCertificate::ApplyTo(engine::WebRequest& transfer) const {
    transfer.verifyTls = true;
}

// ------------------------------------------------------------------ APIRequest

namespace {
using engine::Lower;
using engine::Upper;

// A path that begins with "http" is taken as a complete address; anything else is appended to the
// server address as it stands, with no slash added.
std::string FullUrl(const std::string& path) {
    if (path.rfind("http", 0) == 0) return path;
    return ConstantsTool::ServerURL() + path;
}

std::string Join(const std::vector<std::string>& texts) {
    std::string out;
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i) out += '&';
        out += texts[i];
    }
    return out;
}

std::string Stamp() {
    return std::to_string(GameTool::GetTimestamp());
}

}  // namespace

std::string APIRequest::AuthKey() {
    return ConstantsTool::AuthKey();
}

APIRequest::APIRequest(std::string path, std::string method_, Handler handler_)
    : url(FullUrl(path)), method(std::move(method_)), handler(std::move(handler_)) {}

// `url` is declared before `api` and so is initialised first: FullUrl reads `path` before it is
// moved from. Swapping the two declarations in the class would build the address from a moved-from
// string.
APIRequest::APIRequest(std::string path, std::string method_, LuaHandler handler_)
    : url(FullUrl(path)),
      api(std::move(path)),
      method(std::move(method_)),
      handler_lua(std::move(handler_)) {}

// A pending WaitRoutine holds a shared pointer to this object, so an unfinished transfer is met
// here only when that routine is already gone.
APIRequest::~APIRequest() {
    if (request && !request->isDone()) request->Abort();
}

// The timestamp is fixed by this call, not by Send. Calling it again overwrites the four values in
// place, since TextMap::Set replaces present names.
void APIRequest::AddDefaultParam() {
    const Hooks& hooks = Hooks::Current();
    AddParam(str_udid, hooks.GetUDID());
    AddParam(str_bundle_id, hooks.GetPackageName());
    AddParam(str_version, ConstantsTool::GetVersionCode());
    AddParam(str_timestamp, Stamp());
}

std::string APIRequest::GetUDID() {
    std::string stored = GameData::UDID();
    return stored.empty() ? Hooks::Current().GetUDID() : stored;
}

APIRequest& APIRequest::SetHeader(const std::string& name, const std::string& value) {
    headers.Set(name, value);
    return *this;
}

APIRequest& APIRequest::AddParam(const std::string& name, const std::string& value) {
    forms.Set(name, value);
    return *this;
}

APIRequest& APIRequest::AddParam(const std::string& name, int32_t value) {
    return AddParam(name, std::to_string(value));
}

APIRequest& APIRequest::SetUseAuth(bool on) {
    useAuth = on;
    return *this;
}

// Counts the tries after the first one; 0 gives a single attempt.
APIRequest& APIRequest::SetRetryTime(int retries) {
    retryRemain = retries;
    return *this;
}

APIRequest& APIRequest::AddSuccessedHandler(SuccessHandler fn) {
    successedHandler.push_back(std::move(fn));
    return *this;
}

void APIRequest::AddSuccessedHandler(LuaSuccessHandler fn) {
    successedHandler_lua.push_back(std::move(fn));
}

APIRequest& APIRequest::AddSuccessedHandlerObject(ObjectHandler fn) {
    successedHandlerObject.push_back(std::move(fn));
    return *this;
}

APIRequest& APIRequest::AddFailedHandler(FailedHandler fn) {
    failedHandler.push_back(std::move(fn));
    return *this;
}

void APIRequest::AddFailedHandler(LuaFailedHandler fn) {
    failedHandler_lua.push_back(std::move(fn));
}

// The lists are copied before the calls: a callback may add to them or clear the request.
void APIRequest::ExecSuccessHandler(const Json& data) {
    auto list = successedHandler;
    for (auto& fn : list)
        if (fn) fn(data);
}

void APIRequest::ExecSuccessHandlerObject(const std::any& obj) {
    auto list = successedHandlerObject;
    for (auto& fn : list)
        if (fn) fn(obj);
}

// Alive is checked right before each call, so a script function that dies during an earlier
// callback is skipped.
void APIRequest::ExecSuccessHandlerStr(const std::string& text) {
    auto list = successedHandler_lua;
    for (auto& fn : list)
        if (fn.Alive()) fn.call(text);
}

void APIRequest::ExecFailedHandler(int64_t code, const std::string& text) {
    auto list = failedHandler;
    for (auto& fn : list)
        if (fn) fn(code, text);
    // Copied only after the native callbacks have run, so a script callback that one of them adds
    // is still called in this pass.
    auto lua = failedHandler_lua;
    for (auto& fn : lua)
        if (fn.Alive()) fn.call(code, text);
}

std::vector<std::string> APIRequest::SortedTexts(const TextMap& forms) {
    // Each name goes in front of the first kept name that compares greater, else at the end, so
    // equal names keep their order.
    std::vector<std::pair<const std::string*, std::string>> kept;
    for (auto& form : forms) {
        const std::string& name = form.first;
        if (name == str_signature) continue;
        // Names b, a, c arrive as b; then a goes in front of b; then c finds nothing greater and
        // goes last, giving a, b, c.
        auto at = std::find_if(kept.begin(), kept.end(), [&](auto& k) { return *k.first > name; });
        kept.insert(at, {&name, name + "=" + form.second});
    }
    std::vector<std::string> texts;
    texts.reserve(kept.size());
    for (auto& k : kept) texts.push_back(std::move(k.second));
    return texts;
}

// No separator surrounds the key or the token: b=2 and a=1 with key K and token T give
// "Ta=1&b=2K".
std::string APIRequest::SignedText(const TextMap& forms, std::string_view key, const std::string* token) {
    std::string text = Join(SortedTexts(forms));
    text += key;
    if (token) text = *token + text;
    return text;
}

std::string APIRequest::EncodeQueryValue(std::string_view value) {
    return engine::PercentEncode(value);
}

APIRequest::Wire APIRequest::BuildParams() {
    Wire wire;
    // The caller's headers go in first, so the "authorization" and "Content-Type" set below win
    // over equal names.
    for (auto& [name, value] : headers) wire.headers[name] = value;
    std::vector<std::string> texts = SortedTexts(forms);
    std::string base = Join(texts) + AuthKey();
    if (useAuth) {
        // The token is read once per Send and serves both the signature and the header, so the two
        // agree; retries repeat it even if the stored token has changed since.
        std::string token = GameData::PlayerAuth();
        base = token + base;
        wire.headers["authorization"] = token;
    }
    std::string signature = engine::Sha1Hex(base);
    // Stored among the parameters so that the POST body below carries it. SortedTexts leaves this
    // name out, so a later Send does not sign the old signature.
    forms.Set(str_signature, signature);

    wire.method = Upper(method);
    if (Lower(method) == "get") {
        // Signed over the raw values, sent encoded: "#", "&", "?" or a space in a value would
        // otherwise cut the query or change what the server reads.
        std::string query;
        std::vector<std::pair<std::string, std::string>> sorted;
        for (auto& [name, value] : forms)
            if (name != str_signature) sorted.emplace_back(name, value);
        // Same name order as the signed text; the signature is appended last. A value "x y" for a
        // is signed as "a=x y" but travels as "a=x%20y".
        std::stable_sort(sorted.begin(), sorted.end(), [](auto& a, auto& b) { return a.first < b.first; });
        sorted.emplace_back(str_signature, signature);
        for (auto& [name, value] : sorted) {
            if (!query.empty()) query += '&';
            query += name + "=" + EncodeQueryValue(value);
        }
        wire.url = url + "?" + query;
    } else {
        wire.url = url;
        wire.headers["Content-Type"] = "application/json";
        Json body = Json::object();
        for (auto& [name, value] : forms) body[name] = value;
        // Invalid UTF-8 in a value becomes a replacement character; the default error handler
        // would throw here.
        wire.body = body.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
    return wire;
}

bool APIRequest::InFlight() const {
    return request != nullptr;
}

void APIRequest::Send(int timeout) {
    if (request) {
        // A second Send while an attempt runs replaces that attempt (one completion only).
        routineRequest.Stop();
        if (!request->isDone()) request->Abort();
        request.reset();
    }
    wire_ = BuildParams();
    StartAttempt(timeout);
}

void APIRequest::SendAgain(int timeout, int retries) {
    // An empty verb means that BuildParams has not yet filled `wire_`, so there are no bytes to
    // repeat.
    if (wire_.method.empty()) return Send(timeout);
    if (request) {
        routineRequest.Stop();
        if (!request->isDone()) request->Abort();
        request.reset();
    }
    retryRemain = retries;
    StartAttempt(timeout);
}

// Makes a fresh transfer from `wire_` without signing again. The request must already be owned by
// a shared pointer, because shared_from_this throws otherwise.
void APIRequest::StartAttempt(int timeout) {
    engine::World* world = engine::World::Current();
    auto transfer = std::make_shared<engine::WebRequest>();
    request = transfer;
    transfer->method = wire_.method;
    transfer->url = wire_.url;
    transfer->headers = wire_.headers;
    transfer->body = wire_.body;
    transfer->timeout = timeout;
    RequestCertificate().ApplyTo(*transfer);
    // Without a World no routine can wait for the transfer; resetting `request` keeps InFlight
    // from reporting an attempt that never began.
    if (!world) {
        engine::LogError("APIRequest: no World to send from: " + url);
        request.reset();
        return;
    }
    // The wait routine runs on the World (no scene object hosts it, so none can stop it).
    routineRequest = world->StartRoutine(WaitRoutine(shared_from_this(), transfer));
}

// Runs once per attempt. `self` keeps the request alive across the wait even if its creator has
// let go of it.
engine::Routine APIRequest::WaitRoutine(std::shared_ptr<APIRequest> self,
                                        std::shared_ptr<engine::WebRequest> transfer) {
    Debuger::Log(">>>>>开始发出请求" + Stamp() + ": " + url);
    co_await transfer->Send();

    // An empty answer counts as a failure even with status 200, so it is retried too.
    const bool failed = transfer->result() != engine::WebResult::Success || transfer->isHttpError() ||
                        transfer->responseCode() == 0 || transfer->text().empty();
    if (failed && retryRemain >= 1) {
        Debuger::Log(">>>>>开始重试请求: " + Stamp() + ": " + url);
        int timeout = transfer->timeout;
        request.reset();
        // The default of 3 allows four attempts: the counter reads 3, 2, 1 and then 0, and the
        // fourth failure is reported. The count is not restored, so a later Send starts with what
        // is left, while SendAgain sets it anew.
        --retryRemain;
        StartAttempt(timeout);
        co_return;
    }

    const int64_t status = transfer->responseCode();
    // After the last failure the callback gets the transfer's error text, not a body the server
    // may have sent.
    const std::string text = failed ? transfer->error() : transfer->text();
    // Cleared before the callbacks, so that InFlight is false inside them and a Send from there
    // starts afresh instead of dropping this finished attempt.
    request.reset();
    // Copies: a completion callback may Clear or re-send this request.
    Handler h = handler;
    LuaHandler hl = handler_lua;
    // The transfer (and with it the parsed answer) lives until this routine ends.
    answered_ = failed ? nullptr : transfer.get();
    if (h) h(status, text, *self);
    // Reset while the transfer still exists, so the raw pointer cannot outlive it. The script
    // callback below therefore runs with ParsedAnswer returning null.
    answered_ = nullptr;
    if (hl.Alive()) hl.call(api, static_cast<int32_t>(status), text, *self);
}

const APIRequest::Json* APIRequest::ParsedAnswer() const {
    return answered_ ? JsonTool::ParseAnswer(*answered_) : nullptr;
}

void APIRequest::Clear() {
    // Stopped before the abort, so the routine cannot take the aborted transfer for a failure and
    // retry it. The success and failure lists are kept.
    routineRequest.Stop();
    if (request) {
        if (!request->isDone()) request->Abort();
        request.reset();
    }
    handler = nullptr;
    handler_lua = {};
}

}  // namespace sizzle::HttpModule
