/*
 * Sends the game's requests to the game server and turns the answers into stored balances,
 * notifications, a connection state or the lost-connection prompt. CreateRequest ties a request to
 * HandleAnswer, which takes it off listAPIRequest and passes it to RequestSuccess or
 * RequestFailure. Collections go out one at a time through collectInFlight and collectQueue, while
 * advert rewards are followed in rewardsOpen. What ends without the server's decision waits in
 * heldCollects or heldRewards and is sent again only for the account that made it. `state` gates
 * this: RepeatMonitorRefresh raises it to config after a login and Logout drops it to Init.
 * Callbacks hold an engine::Ref to the manager and test it, since the manager may be gone when an
 * answer arrives.
 */
#include "net/http_api_manager.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "base/constants_tool.h"
#include "base/game_tool.h"
#include "base/hooks.h"
#include "base/json_tool.h"
#include "base/settings.h"
#include "engine/log.h"
#include "engine/per_world.h"
#include "engine/web.h"
#include "events/notification_center.h"
#include "events/script_host.h"
#include "net/answer_cause.h"
#include "net/log_redact.h"
#include "net/server_extension.h"
#include "storage/game_data.h"

namespace sizzle {

namespace {

using Json = nlohmann::ordered_json;

// JsonCheck::IsJson for a text that TryParse already read as `value`, without a second scan: a
// whole JSON text that parsed begins (past white space) with the bracket of its value.
bool WholeObjectOrArray(const std::string& text, const Json& value) {
    // A bare JSON value such as 5 or "x" parses but fails here, so HandleAnswer treats it like an
    // empty answer.
    const size_t first = text.find_first_not_of(" \t\n\r");
    if (first == std::string::npos) return false;
    return (text[first] == '{' && value.is_object()) || (text[first] == '[' && value.is_array());
}

std::string Stamp() {
    return std::to_string(GameTool::GetTimestamp());
}

// Invalid UTF-8 is replaced, where the default handler would throw in the middle of an answer or a
// log line.
std::string Dump(const Json& j) {
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// A float balance as a JSON number with the float's own shortest digits (0.1f as 0.1, not
// 0.10000000149…); integral values are still written as floating-point numbers ("5.0").
Json FloatNumber(float f) {
    // to_chars writes no terminator, but strtod needs one, hence the zero written at r.ptr. The
    // shortest form of a float is far below 64 characters, so there is room for it.
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, f);
    *r.ptr = '\0';
    return Json(std::strtod(buf, nullptr));
}

}  // namespace

HttpAPIManager::HttpAPIManager() = default;

// Tells whether a failure code ends a collection or a reward. The three codes named here mean that
// the server did not judge the request itself, so it is kept for another try; other codes count as
// its decision.
bool HttpAPIManager::Settles(int64_t code) {
    return code != kNoEnvelopeCode && code != kBadSignatureCode && code != kClockRefusedCode;
}

// No hook and no account both give nullopt. Two such values compare equal, so something held
// without an account is sent again as long as there is still none.
std::optional<std::string> HttpAPIManager::CurrentAccount() {
    const Hooks& hooks = Hooks::Current();
    return hooks.UserID ? hooks.UserID() : std::nullopt;
}

std::vector<std::string> HttpAPIManager::HeldCollects() const {
    std::vector<std::string> out;
    for (const Collect& c : heldCollects) out.push_back(c.info);
    return out;
}

std::vector<std::string> HttpAPIManager::HeldRewards() const {
    std::vector<std::string> out;
    for (const Reward& r : heldRewards) out.push_back(r.request->url);
    return out;
}
HttpAPIManager::~HttpAPIManager() = default;

// Without a manager there is no offset to apply, so the device's own clock is used.
int64_t HttpAPIManager::ServerTime() {
    if (HttpAPIManager* api = Instance()) return api->GetServerTime();
    return GameTool::GetTimestamp();
}

// The returned request can be dropped here because the manager's own lists keep it alive.
void HttpAPIManager::CollectPile(const std::string& collectInfo) {
    if (HttpAPIManager* api = Instance())
        api->SyncCustomerCache(collectInfo);
    else
        Debuger::LogError(">>>>>no game server client: the collected pile was not reported");
}

namespace {
struct ServerDataEvent {
    engine::Event<const std::string&> arrived;
};
}  // namespace

// Fired by SyncGameInfo and OnPassDayLogin with the answer's data as JSON text, after the balances
// in it have been stored, so a listener that reads GameData sees the new values.
engine::Event<const std::string&>& HttpAPIManager::ServerDataArrived() {
    return engine::PerWorld<ServerDataEvent>().arrived;
}

// Looks for an existing manager but does not create one, so the result can be null outside a World
// or before the manager's object exists.
HttpAPIManager* HttpAPIManager::Instance() {
    engine::World* w = engine::World::Current();
    if (!w) return nullptr;
    auto& slot = w->Slot<engine::Ref<HttpAPIManager>>();
    if (!slot) slot = w->FindObjectOfType<HttpAPIManager>(true);
    return slot.get();
}

void HttpAPIManager::Awake() {
    auto& slot = world()->Slot<engine::Ref<HttpAPIManager>>();
    // The first instance to wake takes the slot; a later one leaves it alone.
    if (!slot) slot = this;
    // Every answer of the servers is read into memory: a cap keeps a broken or hostile server
    // from taking the phone's memory (the setting max_answer_bytes; 0 = no cap).
    const int64_t cap = Settings::Current().GetInt(kMaxAnswerBytesKey, kDefaultMaxAnswerBytes);
    world()->web().SetMaxBodyBytes(cap > 0 ? static_cast<size_t>(cap) : 0);
    // Comes after the cap is set, because Init already sends the first request.
    Init();
}

// The timers go first, so that neither fires into a manager that is being taken down. The slot is
// emptied only if it names this instance; otherwise the end of a second one would hide the one in
// use.
void HttpAPIManager::OnDestroy() {
    refreshTimer.Cancel();
    upgradeRetry.Cancel();
    ClearAllRequest();
    auto& slot = world()->Slot<engine::Ref<HttpAPIManager>>();
    if (slot.get() == this) slot.reset();
}

// `state` has to be Init before the version check goes out: Logout plans a repeat of a failed
// check only in that state.
void HttpAPIManager::Init() {
    BuildDeviceInfo();
    BuildUpgradeInfo();
    state = static_cast<int>(HttpModule::APIState::Init);
    UpgradeCheck();
}

// Runs once from Init. `deviceInfo` and `language` are later sent by AddLoginParams.
void HttpAPIManager::BuildDeviceInfo() {
    const Hooks& hooks = Hooks::Current();
    deviceInfo = std::make_unique<Json>(Json::object());
    (*deviceInfo)["name"] = hooks.DeviceName();
    (*deviceInfo)["os"] = hooks.OperatingSystem();
    language = hooks.SystemLanguage();
    Debuger::Log(">>>>>>>>>>>>timezone: " + timezone + ">>>language: " + language);
}

void HttpAPIManager::BuildUpgradeInfo() {
    const float money = GameData::Money();
    const int chips = GameData::Chips();
    // With nothing in the local store there is nothing to hand over: upgradeInfo stays null,
    // GetUpgradeInfo gives "" and bNeedUpgrade is not set. One non-zero balance is enough to write
    // both.
    if (money == 0 && chips == 0) return;
    upgradeInfo = std::make_unique<Json>(Json::object());
    (*upgradeInfo)["money"] = FloatNumber(money);
    (*upgradeInfo)["chips"] = FloatNumber(static_cast<float>(chips));
    bNeedUpgrade = true;
}

std::string HttpAPIManager::GetDeviceInfo() const {
    return deviceInfo ? Dump(*deviceInfo) : "";
}
std::string HttpAPIManager::GetUpgradeInfo() const {
    return upgradeInfo ? Dump(*upgradeInfo) : "";
}

// Creates a request without sending it, so that the caller can add parameters and handlers first.
// The entry in listAPIRequest owns it until its answer arrives or the list is cleared, which lets
// callers ignore the returned pointer.
HttpAPIManager::RequestPtr HttpAPIManager::CreateRequest(const std::string& path, const std::string& method) {
    engine::Ref<HttpAPIManager> self(this);
    auto request = std::make_shared<APIRequest>(
        path, method, [self](int64_t status, const std::string& text, APIRequest& req) {
            if (HttpAPIManager* mgr = self.get()) mgr->HandleAnswer(status, text, req);
        });
    request->AddDefaultParam();
    listAPIRequest.push_back(request);
    return request;
}

// Compares addresses, so two requests to the same path stay distinct. This may drop the last
// owner; a caller that still uses the request has to hold its own pointer.
void HttpAPIManager::RemoveRequest(const APIRequest& request) {
    std::erase_if(listAPIRequest, [&](const RequestPtr& r) { return r.get() == &request; });
}

// ------------------------------------------------------------------ server clock

void HttpAPIManager::SetServerTime(int64_t t) {
    // Stores the difference to the device clock, not the time itself. Server time 1000 at device
    // time 940 gives 60, and at device time 950 GetServerTime then answers 1010.
    timeDt = t - GameTool::GetTimestamp();
    // Ends the freeze that AppLeave began, now that a fresh offset is known.
    if (cachedServerTime > 0) cachedServerTime = 0;
}

int64_t HttpAPIManager::GetServerTime() const {
    // While frozen, the time at which the game was left is returned and the device clock is
    // ignored.
    if (cachedServerTime > 0) return cachedServerTime;
    return GameTool::GetTimestamp() + timeDt;
}

// ------------------------------------------------------------------ answers

void HttpAPIManager::NoteRefusal(const APIRequest& request, int64_t status, const std::string& text,
                                 const Json* parsed) {
    // Collects what is known about the exchange and lets AnswerCause name the reason; an empty
    // reason means that there is no refusal to note. Status 0 stands for no answer at all.
    Exchange e;
    e.answered = status != 0;
    e.status = status;
    if (status == 0 || status >= 400)
        e.error = text;  // the request hands on the transfer's error text, not the body
    else
        e.text = text;
    // On the error branch e.text stays empty, so the parsed value is dropped with it and the two
    // fields cannot contradict each other.
    e.parsed = e.text.empty() ? nullptr : parsed;
    e.sent = request.SentText();
    const std::string cause = AnswerCause(e);
    // lastRefusal keeps its older text in this case, which is why UpgradeCheck tests the path at
    // its start before using it.
    if (cause.empty()) return;
    std::string path = request.url;
    if (const std::string base = ConstantsTool::ServerURL(); !base.empty() && path.rfind(base, 0) == 0)
        path = path.substr(base.size());
    // With the server's base address cut off, the note begins with the bare path and ": ", the
    // prefix that UpgradeCheck looks for.
    lastRefusal = path + ": " + cause;
    Debuger::LogError(">>>>>" + lastRefusal);
}

void HttpAPIManager::HandleAnswer(int64_t status, const std::string& text, APIRequest& request) {
    // RemoveRequest below may release the last other owner, while `request` is still used by the
    // handlers after it.
    auto keep = request.shared_from_this();
    const Hooks& hooks = Hooks::Current();
    // The answer is read once: for the refusal note, the envelope and the log lines (and, where
    // the transfer's answer was already read by a watcher of the traffic, not again here).
    Json own;
    const Json* read =
        request.HasParsedAnswer() ? request.ParsedAnswer() : (JsonTool::TryParse(text, own) ? &own : nullptr);
    const bool parsed = read != nullptr;
    // When parsing failed, `own` is there just to give the reference something to bind to; the
    // envelope is read only behind `parsed`.
    const Json& envelope = parsed ? *read : own;
    NoteRefusal(request, status, text, read);
    if (parsed && WholeObjectOrArray(text, envelope)) {
        Debuger::Log(">>>>>请求完成" + Stamp() + ": " + request.url);
        Debuger::Log(">>>>>请求结果" + Stamp() + ": " + RedactForLog(text, envelope));
        // Taken off before the handlers run, so a ClearAllRequest set off by one of them no longer
        // finds this request in the list.
        RemoveRequest(request);
        if (status == 200) {
            // An envelope without "code" counts as no envelope, not as code 0, which would mean
            // success.
            const int code = JsonTool::ContainsKey(envelope, "code") ? JsonTool::GetInt(envelope, "code")
                                                                     : kNoEnvelopeCode;
            // Success needs both code 0 and the data member. Code 0 without data goes to
            // RequestFailure and reaches the failed handlers as code 0.
            if (code == 0 && JsonTool::ContainsKey(envelope, str_Data))
                RequestSuccess(request, envelope, text);
            else
                RequestFailure(request, code, envelope);
        } else {
            Debuger::Log(">>>>>请求失败: " + std::to_string(status) + "->" + RedactForLog(text, envelope) +
                         "->提示用户重登");
            hooks.LostConnect();
            // Runs after the prompt on purpose: the failed handler of UpgradeCheck looks whether
            // the logout has already planned a retry. kNoEnvelopeCode does not settle, so
            // collections and rewards are kept.
            request.ExecFailedHandler(kNoEnvelopeCode, text);
        }
        return;
    }
    // Reached by an empty text, by text that is not JSON and by a bare JSON value, whatever the
    // status, 200 included.
    Debuger::Log(">>>>>请求返回内容为空，提示用户重新登录: " + std::to_string(status));
    RemoveRequest(request);
    hooks.LostConnect();
    request.ExecFailedHandler(kNoEnvelopeCode, text);
}

// Handles the envelope's own members, ahead of the request's handlers: clock, events, tags and
// notifications. Each is optional, and one of the wrong type is skipped without affecting the
// others.
void HttpAPIManager::SuccessDefaultAction(const std::string& text) {
    Json envelope;
    if (!JsonTool::TryParse(text, envelope)) return;
    if (!envelope.is_object()) return;
    // An answer without a clock (absent, null or unreadable) keeps the offset the last one gave:
    // reading it as 0 would put the server clock back to 1970 and every timer of the game with it.
    // It still ends a freeze, as any success does.
    if (const int64_t t = JsonTool::GetLong(envelope, "time"); t > 0)
        SetServerTime(t);
    else
        cachedServerTime = 0;

    if (auto it = envelope.find("event"); it != envelope.end() && it->is_array())
        for (const Json& e : *it)
            if (e.is_string()) GameTool::SendEvent(e.get<std::string>());
    // Tags are written to the log and have no other effect here.
    if (auto it = envelope.find("tag"); it != envelope.end() && it->is_object())
        for (auto t = it->begin(); t != it->end(); ++t)
            Debuger::Log(">>>>>上传推送tag：" + t.key() + ":" + JsonTool::ToString(t.value()));
    if (auto it = envelope.find("notification"); it != envelope.end() && it->is_array())
        for (const Json& n : *it) {
            if (!n.is_object()) continue;
            std::any value;
            // Stored as a Json copy inside the std::any, so a receiver has to cast to that type.
            // Without a "value" member the any stays empty.
            if (auto v = n.find("value"); v != n.end()) value = Json(*v);
            NotificationExtansion::PostNotification(this, JsonTool::GetString(n, "name"), value);
        }
}

void HttpAPIManager::RequestSuccess(APIRequest& request, const Json& envelope, const std::string& text) {
    // Comes first so that the success handlers already see the new server time.
    SuccessDefaultAction(text);
    // The const operator[] requires the key to exist; HandleAnswer has checked that it does.
    request.ExecSuccessHandler(envelope[str_Data]);
}

void HttpAPIManager::RequestFailure(APIRequest& request, int64_t code, const Json& envelope) {
    const Hooks& hooks = Hooks::Current();
    // The codes with a branch of their own end in the prompt and do not run the request's failed
    // handlers. A collection or reward that meets one is therefore not settled; it stays where it
    // is tracked until it is held.
    if (code == 1) {
        Debuger::Log(">>>>>服务器返回在维护中，提示用户重登");
        hooks.LostConnect();
    } else if (code == 1109 && state <= static_cast<int>(HttpModule::APIState::upgrade_check)) {
        // Taken only up to the version-check state. Later the same code falls through to the last
        // branch and goes to the failed handlers like other refusals.
        Debuger::Log(">>>>>账号不存在，直接弹断网重联");
        GameData::PlayerUserName("");
        GameData::PlayerPassword("");
        // The game logs in with the stored token; kept, it would log in to the missing account
        // again at every start.
        GameData::PlayerAuth("");
        hooks.LostConnect();
    } else if (code == 1100) {
        Debuger::Log(">>>>>Token失效，直接弹断网重联");
        // Clears just the token; the stored user name and password stay, unlike for a missing
        // account.
        GameData::PlayerAuth("");
        hooks.LostConnect();
    } else {
        request.ExecFailedHandler(code, Dump(envelope));
    }
}

// ------------------------------------------------------------------ day boundaries

void HttpAPIManager::RepeatMonitorRefresh() {
    // Set before the sending below, because the held requests belong to a running login and
    // MonitorRefresh does nothing in an earlier state.
    state = static_cast<int>(HttpModule::APIState::config);
    // A new login: a day-boundary login that failed before it no longer blocks the next one.
    bPassDayLogin = false;
    SendHeldCollects();
    SendHeldRewards();
    // Each login comes through here, so the old timer has to go or two would run side by side.
    refreshTimer.Cancel();
    engine::Ref<HttpAPIManager> self(this);
    refreshTimer = world()->Repeat(
        kRefreshInterval,
        [self] {
            if (HttpAPIManager* mgr = self.get()) mgr->MonitorRefresh();
        },
        engine::Clock::Scaled, kRefreshInterval);
    // The first check is made at once and not left to the timer.
    MonitorRefresh();
}

void HttpAPIManager::MonitorRefresh() {
    // Collections that ended without the server's word (a refused signature, a broken answer)
    // are tried again while the login lasts.
    // Only while the game map runs: during a login its account is not known yet, and held
    // requests are sent only to the account that made them.
    const bool inPlay = state >= static_cast<int>(HttpModule::APIState::config);
    // Waits while a collection is still out: what Update holds in the meantime goes with the next
    // check.
    if (!heldCollects.empty() && !collectInFlight.request && inPlay) SendHeldCollects();
    // So are rewards a refusal kept while logged in (a refused timestamp): once.
    if (!heldRewards.empty() && inPlay) SendHeldRewards();
    // Logged out (the prompt is up): the next login starts the checks again.
    if (bPassDayLogin || !inPlay) return;
    const std::vector<int64_t> boundaries = Hooks::Current().RefreshLoginTimes();
    // The first check starts the period at the current time, so boundaries already past at login
    // do not cause a renewal.
    if (!refreshTimes.contains("login")) refreshTimes["login"] = GetServerTime();
    const int64_t last = refreshTimes["login"];
    const int64_t now = GetServerTime();
    engine::Ref<HttpAPIManager> self(this);
    for (int64_t b : boundaries) {
        // A boundary counts when it lies after the last renewal and not after now. With last = 100
        // and now = 205, a boundary at 200 fires; after success last is 205, and 200 no longer
        // matches.
        if (!(last < b && b <= now)) continue;
        // Stops the following checks from sending another renewal until this one succeeds, fails
        // or is ended by a logout.
        bPassDayLogin = true;
        // `now` is the time of this check, not of the answer, so a boundary that passes while the
        // request is out is still found by a later check.
        PassDayLogin()
            ->AddSuccessedHandler([self, now](const Json& data) {
                if (HttpAPIManager* mgr = self.get()) mgr->OnPassDayLogin(data, now);
            })
            .AddFailedHandler([self](int64_t code, const std::string&) {
                // A refused renewal ends as the other failures do: the lost-connection prompt
                // (unless it has logged out already, for an answer that was no JSON) and the
                // flag cleared.
                HttpAPIManager* mgr = self.get();
                if (!mgr) return;
                Debuger::LogError(">>>>>day-boundary login refused with code " + std::to_string(code));
                mgr->bPassDayLogin = false;
                if (mgr->state >= static_cast<int>(HttpModule::APIState::config))
                    Hooks::Current().LostConnect();
            });
    }
}

// Ends a renewal in a fixed order: balances, data event, new period, notification. The flag is
// cleared last, so the listeners still run with the renewal marked as open. Unlike SyncGameInfo,
// this leaves the gold balance alone.
void HttpAPIManager::OnPassDayLogin(const Json& data, int64_t now) {
    if (JsonTool::ContainsKey(data, str_balance)) {
        const Json& balance = data[str_balance];
        GameData::Chips(JsonTool::GetInt(balance, str_balance_chips));
        GameData::Money(JsonTool::GetFloat(balance, str_balance_money));
    }
    ServerDataArrived()(Dump(data));
    refreshTimes["login"] = now;
    NotificationExtansion::PostNotification(this, NotificationExtansion::MSGT_OnPassDayCompleted);
    bPassDayLogin = false;
}

void HttpAPIManager::AddLoginParams(APIRequest& request) {
    request.AddParam("timezone", timezone);
    request.AddParam("language", language);
    // The device description travels as JSON text inside one parameter, not as a nested object.
    request.AddParam("device_info", GetDeviceInfo());
}

// ------------------------------------------------------------------ balances and messages

void HttpAPIManager::SyncGameInfo(const Json& data) {
    // A missing or empty balance object leaves the stored values as they are, but the data event
    // below is fired in either case.
    if (data.is_object()) {
        auto it = data.find(str_balance);
        if (it != data.end() && it->is_object() && !it->empty()) {
            GameData::Chips(JsonTool::GetInt(*it, str_balance_chips));
            GameData::Money(JsonTool::GetFloat(*it, str_balance_money));
            GameData::Gold(static_cast<float>(JsonTool::GetInt(*it, str_balance_gold)));
        }
    }
    ServerDataArrived()(Dump(data));
}

// Handles the list that GetMessage fetched. Messages of other types are skipped, and empty or null
// data ends the method before it is logged.
void HttpAPIManager::RequestMessageSuccess(const Json& data) {
    if (data.is_null() || data.empty()) return;
    Debuger::Log(">>>>>服务器奖励下发：" + Dump(data));
    if (!data.is_array()) return;
    const Hooks& hooks = Hooks::Current();
    for (const Json& msg : data) {
        if (JsonTool::GetString(msg, "type") != "wechat_cash_fail") continue;
        // Only a message that carries items is marked on the server; its text is shown with or
        // without items.
        auto items = msg.find("items");
        if (items != msg.end() && items->is_array() && !items->empty())
            MarkMessage(JsonTool::GetString(msg, "id"));
        std::string text = JsonTool::GetString(msg, "text");
        if (!text.empty()) hooks.ShowTips(text);
    }
}

// ------------------------------------------------------------------ connection

void HttpAPIManager::Logout() {
    // A lost connection before the version check was answered: the boot cannot go on without it,
    // and the prompt's retry only goes back to the login screen. Ask again a little later (and
    // again after each failure, which ends here too) until the server answers.
    if (!upgradeAnswered && state == static_cast<int>(HttpModule::APIState::Init)) {
        // Replaces a retry that is already planned, so repeated failures leave just one pending.
        upgradeRetry.Cancel();
        engine::Ref<HttpAPIManager> self(this);
        upgradeRetry = GameTool::DelayAction(
            [self] {
                // Tested again when the timer fires, because the check may have been answered in
                // the meantime.
                if (HttpAPIManager* mgr = self.get(); mgr && !mgr->upgradeAnswered) mgr->UpgradeCheck();
            },
            kUpgradeRetrySeconds);
    }
    // Set after the test above, which needs the old value. From here on MonitorRefresh sends
    // nothing until the next login.
    state = static_cast<int>(HttpModule::APIState::Init);
    bPassDayLogin = false;
    // The collection that is out is held before the queued ones, which keeps the order in which
    // they were made for the next login.
    if (collectInFlight.request) HoldCollect(std::move(collectInFlight));
    for (Collect& c : collectQueue) HoldCollect(std::move(c));
    collectQueue.clear();
    collectInFlight = {};
    while (!rewardsOpen.empty()) HoldReward(rewardsOpen.front().request.get());
    // Has to come last. Held rewards have left the list by now, so their requests stay usable. The
    // requests of held collections are still in it and are cleared here; their text is already
    // saved.
    ClearAllRequest();
}

void HttpAPIManager::ClearAllRequest() {
    // The list is moved out first, so that a change to listAPIRequest during Clear cannot disturb
    // the loop. The explicit clear gives the moved-from vector a defined, empty content.
    auto list = std::move(listAPIRequest);
    listAPIRequest.clear();
    for (auto& r : list) r->Clear();
}

void HttpAPIManager::AppEnter() {
    // Messages belong to an account, so they are fetched only once the login state has been
    // passed.
    if (state > static_cast<int>(HttpModule::APIState::login)) GetMessage();
}

void HttpAPIManager::AppLeave() {
    // Freezes the server clock at this moment. The next successful answer ends the freeze, with a
    // new offset if it carries a time.
    cachedServerTime = GetServerTime();
    Util::CallMethod("Game", "SyncCachedServerTime", cachedServerTime);
}

// ------------------------------------------------------------------ endpoints

HttpAPIManager::RequestPtr HttpAPIManager::UpgradeCheck() {
    auto req = CreateRequest(api_upgrade_check, method_get);
    // The version check comes before the login, so it goes out without the stored token.
    req->useAuth = false;
    engine::Ref<HttpAPIManager> self(this);
    req->AddSuccessedHandler([self](const Json& data) {
        HttpAPIManager* mgr = self.get();
        if (!mgr) return;
        mgr->state = static_cast<int>(HttpModule::APIState::upgrade_check);
        // From now on neither Logout nor a pending retry asks again.
        mgr->upgradeAnswered = true;
        // Parsed before the notification is posted, so its listeners find the result ready.
        ServerExtension::ParseUpgradeData(data);
        NotificationExtansion::PostNotification(mgr, NotificationExtansion::MSGT_UpgradeCheckEnd);
    });
    // A refusal the prompt does not handle (a refused signature, an answer without data) would
    // leave the boot waiting with nothing shown: say so on the loading screen and ask again later.
    req->AddFailedHandler([self](int64_t code, const std::string&) {
        HttpAPIManager* mgr = self.get();
        // After the prompt (no envelope) its logout has already planned the next check.
        if (!mgr || mgr->upgradeRetry.active()) return;
        // The server's code, or what the answer was when it had none (a JSON array is no code
        // 1000 of the server's); the log line of the answer has its msg too.
        const std::string prefix = std::string(api_upgrade_check) + ": ";
        // True when there was no code from the server and the last noted refusal belongs to this
        // very path; the text after the prefix then replaces a code that would say nothing.
        const bool shape = code == kNoEnvelopeCode && mgr->lastRefusal.rfind(prefix, 0) == 0;
        // A plain refusal with code 7 reads as the path followed by " answered code 7".
        const std::string why =
            std::string(api_upgrade_check) + " answered " +
            (shape ? mgr->lastRefusal.substr(prefix.size()) : "code " + std::to_string(code));
        Debuger::LogError(">>>>>" + why);
        Hooks::Current().ChangeProgress(0.1f, 0.2f, ServerExtension::kUpdateFailedText + why, false);
        mgr->upgradeRetry.Cancel();
        mgr->upgradeRetry = GameTool::DelayAction(
            [self] {
                if (HttpAPIManager* m = self.get(); m && !m->upgradeAnswered) m->UpgradeCheck();
            },
            kUpgradeRetrySeconds);
    });
    req->Send(kRequestTimeout);
    NotificationExtansion::PostNotification(this, NotificationExtansion::MSGT_UpgradeCheckBegin,
                                            std::string("Checking version..."));
    return req;
}

// Already sent when it is returned; MonitorRefresh adds its handlers to it afterwards.
HttpAPIManager::RequestPtr HttpAPIManager::PassDayLogin() {
    auto req = CreateRequest(api_passday_login, method_post);
    AddLoginParams(*req);
    req->Send(kRequestTimeout);
    return req;
}

namespace {
// The success callback that writes the balances of an answer into the store.
HttpModule::APIRequest::SuccessHandler SyncInfo(engine::Ref<HttpAPIManager> self) {
    return [self](const Json& data) {
        if (HttpAPIManager* mgr = self.get()) mgr->SyncGameInfo(data);
    };
}
}  // namespace

// Reports one collected pile. The request may still be waiting in collectQueue when it is
// returned, because SendCollect lets only one out at a time.
HttpAPIManager::RequestPtr HttpAPIManager::SyncCustomerCache(const std::string& collect_info) {
    auto req = CreateRequest(api_collect, method_post);
    req->AddParam("collect_info", collect_info).AddSuccessedHandler(SyncInfo(this));
    engine::Ref<HttpAPIManager> self(this);
    // A raw pointer, because a shared one captured in the request's own handlers would keep the
    // request alive for good. It serves only for comparison.
    APIRequest* raw = req.get();
    // An answer the server gave after looking at the collection settles it (paid, or refused for
    // good). Anything else (no envelope, a refused signature, maintenance, a refused token) keeps
    // it to be sent again: the player's coins have flown already.
    auto settle = [self, raw] {
        // Compared by address, so a late answer cannot clear another collection that has taken the
        // place since.
        if (HttpAPIManager* mgr = self.get(); mgr && mgr->collectInFlight.request.get() == raw)
            mgr->collectInFlight = {};
    };
    req->AddSuccessedHandler([settle](const Json&) { settle(); });
    req->AddFailedHandler([settle](int64_t code, const std::string&) {
        if (Settles(code)) settle();
    });
    // The account is recorded now, when the pile is collected, and decides later whether the
    // collection may be sent again.
    SendCollect({req, collect_info, CurrentAccount()});
    return req;
}

void HttpAPIManager::SendCollect(Collect c) {
    // The place counts as taken until the collection is settled or held, even if its transfer has
    // already ended.
    if (collectInFlight.request) {
        collectQueue.push_back(std::move(c));  // sent when the one before it has its answer
        return;
    }
    collectInFlight = std::move(c);
    collectInFlight.request->Send(kRequestTimeout);
}

// Keeps only the text and the owner; SendHeldCollects builds a new request from them through
// SyncCustomerCache.
void HttpAPIManager::HoldCollect(Collect c) {
    c.request.reset();
    heldCollects.push_back(std::move(c));
}

void HttpAPIManager::SendHeldCollects() {
    // Moved out first, so that a collection held again later starts a new list and is not mixed
    // into this loop.
    auto held = std::move(heldCollects);
    heldCollects.clear();
    const std::optional<std::string> account = CurrentAccount();
    for (const Collect& c : held) {
        // Dropped, not kept for a later login: credited now, the pile would go to the wrong
        // account.
        if (c.owner != account) {
            Debuger::LogError(">>>>>a held collection of account " + c.owner.value_or("(none)") +
                              " was dropped: account " + account.value_or("(none)") + " is logged in now");
            continue;
        }
        Debuger::Log(">>>>>sending again a collection the server has not paid yet");
        // The first one goes out at once if the place is free, and the rest line up in
        // collectQueue in their old order.
        SyncCustomerCache(c.info);
    }
}

// Has to be called before the request is sent, so that its answer finds the entry. A settled
// answer removes the entry and another failure moves it to heldRewards; codes that skip the failed
// handlers leave it open until Logout holds it.
void HttpAPIManager::TrackReward(const RequestPtr& request) {
    rewardsOpen.push_back({request, CurrentAccount(), false});
    engine::Ref<HttpAPIManager> self(this);
    const APIRequest* raw = request.get();
    request->AddSuccessedHandler([self, raw](const Json&) {
        if (HttpAPIManager* mgr = self.get())
            std::erase_if(mgr->rewardsOpen, [raw](const Reward& r) { return r.request.get() == raw; });
    });
    request->AddFailedHandler([self, raw](int64_t code, const std::string&) {
        HttpAPIManager* mgr = self.get();
        if (!mgr) return;
        if (Settles(code))
            std::erase_if(mgr->rewardsOpen, [raw](const Reward& r) { return r.request.get() == raw; });
        else
            mgr->HoldReward(raw);
    });
}

// Moves an open reward to heldRewards, or drops it if it has been sent again before. Called by the
// failed handler and by Logout; whichever comes second finds no entry.
void HttpAPIManager::HoldReward(const APIRequest* request) {
    auto it = std::find_if(rewardsOpen.begin(), rewardsOpen.end(),
                           [request](const Reward& r) { return r.request.get() == request; });
    if (it == rewardsOpen.end()) return;  // settled, or kept already
    // Moved out before the erase, because the erase destroys the element. `r` then also keeps the
    // request alive through RemoveRequest.
    Reward r = std::move(*it);
    rewardsOpen.erase(it);
    r.request->Clear();
    RemoveRequest(*r.request);
    // A reward is sent again once: the first unsettled end holds it, SendHeldRewards sets
    // `resent`, and the second unsettled end stops here.
    if (r.resent) {
        Debuger::LogError(
            ">>>>>a reward request sent again after a login still has no answer from the "
            "server; dropped: " +
            r.request->url);
        return;
    }
    Debuger::Log(">>>>>a watched advert's reward the server has not settled is kept for the next login: " +
                 r.request->url);
    heldRewards.push_back(std::move(r));
}

void HttpAPIManager::SendHeldRewards() {
    // Moved out first, so that a reward held during the loop is not lost or visited twice.
    auto held = std::move(heldRewards);
    heldRewards.clear();
    const std::optional<std::string> account = CurrentAccount();
    engine::Ref<HttpAPIManager> self(this);
    for (Reward& r : held) {
        if (r.owner != account) {
            Debuger::LogError(">>>>>a held reward of account " + r.owner.value_or("(none)") +
                              " was dropped (" + r.request->url + "): account " + account.value_or("(none)") +
                              " is logged in now");
            continue;
        }
        Debuger::Log(">>>>>sending again a reward the server has not settled: " + r.request->url);
        r.resent = true;
        // Unlike a collection, a reward goes out with its old request object, so its answer is
        // tied to HandleAnswer again here.
        r.request->handler = [self](int64_t status, const std::string& text, APIRequest& req) {
            if (HttpAPIManager* mgr = self.get()) mgr->HandleAnswer(status, text, req);
        };
        // Back in the list, so a logout clears it like other requests.
        listAPIRequest.push_back(r.request);
        // Copied because the next line moves `r` away. The entry has to be in rewardsOpen before
        // the send, or an unsettled end would not find it with `resent` set.
        RequestPtr request = r.request;
        rewardsOpen.push_back(std::move(r));
        request->SendAgain(kRequestTimeout, 3);
    }
}

// Tells the engine when Update has work, and has to match its conditions: nothing while a
// collection is out, at once when it has ended unsettled or when one is waiting in the queue.
double HttpAPIManager::NextUpdateDue() const {
    if (collectInFlight.request)
        return collectInFlight.request->InFlight() ? engine::kNeverDue : engine::kDueNow;
    return collectQueue.empty() ? engine::kNeverDue : engine::kDueNow;
}

void HttpAPIManager::Update() {
    if (collectInFlight.request && collectInFlight.request->InFlight()) return;
    // Ended without settling and without a logout: kept, and sent again by the next day-boundary
    // check (within 5 s while the login lasts) or after the next login.
    if (collectInFlight.request && !collectInFlight.request->InFlight()) {
        // Taking the place back here is what lets the queue go on; otherwise one unsettled
        // collection would block those behind it.
        HoldCollect(std::move(collectInFlight));
        collectInFlight = {};
    }
    if (collectQueue.empty()) return;
    collectInFlight = std::move(collectQueue.front());
    collectQueue.pop_front();
    // Queued requests have not been sent yet, so this is normally their first send; the test
    // prevents a second one.
    if (!collectInFlight.request->InFlight()) collectInFlight.request->Send(kRequestTimeout);
}

// Both reports come here and differ only in the path. The balances in the answer go to the store,
// and TrackReward keeps the request if the server does not settle it.
HttpAPIManager::RequestPtr HttpAPIManager::SendAdReport(const char* path, int type,
                                                        const std::string& network_name,
                                                        const std::string& network_id,
                                                        const std::string& revenue,
                                                        const std::string& network_extra_id) {
    auto req = CreateRequest(path, method_post);
    req->AddParam("type", type)
        .AddParam("network_name", network_name)
        .AddParam("network_id", network_id)
        .AddParam("revenue", revenue)
        .AddParam("network_extra_id", network_extra_id)
        .AddSuccessedHandler(SyncInfo(this));
    TrackReward(req);
    req->Send(kRequestTimeout);
    return req;
}

HttpAPIManager::RequestPtr HttpAPIManager::RequestAdCustomer(int type, const std::string& network_name,
                                                             const std::string& network_id,
                                                             const std::string& revenue,
                                                             const std::string& network_extra_id) {
    return SendAdReport(api_customer, type, network_name, network_id, revenue, network_extra_id);
}

HttpAPIManager::RequestPtr HttpAPIManager::ReportAdInfo(int type, const std::string& network_name,
                                                        const std::string& network_id,
                                                        const std::string& revenue,
                                                        const std::string& network_extra_id) {
    return SendAdReport(api_ad_other, type, network_name, network_id, revenue, network_extra_id);
}

HttpAPIManager::RequestPtr HttpAPIManager::RequestIncome(bool isDouble, const std::string& network_name,
                                                         const std::string& network_id,
                                                         const std::string& revenue,
                                                         const std::string& network_extra_id) {
    auto req = CreateRequest(api_income, method_post);
    // The advert fields and the tracking belong to the doubled income alone. Plain income is not
    // kept after an unsettled answer.
    if (isDouble) {
        req->AddParam("network_name", network_name)
            .AddParam("network_id", network_id)
            .AddParam("revenue", revenue)
            .AddParam("network_extra_id", network_extra_id);
    }
    req->AddSuccessedHandler(SyncInfo(this));
    if (isDouble) TrackReward(req);  // a watched video's reward
    req->Send(kRequestTimeout);
    return req;
}

// Reports an advert's worth without handlers or tracking, so an unanswered report is not sent
// again. `type` is a text here, where SendAdReport takes a number.
HttpAPIManager::RequestPtr HttpAPIManager::SendAdWorth(const char* path, const std::string& type,
                                                       const std::string& network_name,
                                                       const std::string& network_id,
                                                       const std::string& revenue) {
    auto req = CreateRequest(path, method_post);
    req->AddParam("type", type)
        .AddParam("network_name", network_name)
        .AddParam("network_id", network_id)
        .AddParam("revenue", revenue);
    req->Send(kRequestTimeout);
    return req;
}

HttpAPIManager::RequestPtr HttpAPIManager::ReportAdWorth_Inter(const std::string& type,
                                                               const std::string& network_name,
                                                               const std::string& network_id,
                                                               const std::string& revenue) {
    return SendAdWorth(api_ad_inter, type, network_name, network_id, revenue);
}

HttpAPIManager::RequestPtr HttpAPIManager::ReportAdWorth_Splash(const std::string& type,
                                                                const std::string& network_name,
                                                                const std::string& network_id,
                                                                const std::string& revenue) {
    return SendAdWorth(api_ad_screen, type, network_name, network_id, revenue);
}

// Called when the game returns to the front. A refusal that reaches the failed handler brings up
// the lost-connection prompt.
HttpAPIManager::RequestPtr HttpAPIManager::GetMessage() {
    auto req = CreateRequest(api_message_list, method_get);
    engine::Ref<HttpAPIManager> self(this);
    req->AddSuccessedHandler([self](const Json& data) {
           if (HttpAPIManager* mgr = self.get()) mgr->RequestMessageSuccess(data);
       })
        .AddFailedHandler([](int64_t, const std::string&) {
            Debuger::Log(">>>>>获取消息列表失败, 弹出断网提示");
            Hooks::Current().LostConnect();
        });
    req->Send(kMessageTimeout);
    return req;
}

// Called by RequestMessageSuccess for a message with items. The answer's balances are stored, so
// what the message grants shows up without another request.
HttpAPIManager::RequestPtr HttpAPIManager::MarkMessage(const std::string& message_id) {
    auto req = CreateRequest(api_message_mark, method_post);
    req->AddParam("message_id", message_id)
        .AddSuccessedHandler(SyncInfo(this))
        .AddFailedHandler([](int64_t, const std::string&) {
            Debuger::Log(">>>>>获取用户收益失败, 弹出断网提示");
            Hooks::Current().LostConnect();
        });
    req->Send(kRequestTimeout);
    return req;
}

// No handler is added here, so a caller that needs the result puts its own on the returned
// request.
HttpAPIManager::RequestPtr HttpAPIManager::SendAliSecurity(const std::string& token) {
    auto req = CreateRequest(api_ali_security, method_post);
    req->AddParam("token", token);
    req->Send(kRequestTimeout);
    return req;
}

// Like the other invite calls below, this leaves the data to handlers the caller adds. The
// envelope's clock, events and notifications are still handled by SuccessDefaultAction.
HttpAPIManager::RequestPtr HttpAPIManager::InviteInfo() {
    auto req = CreateRequest(api_invite_info, method_post);
    req->Send(kRequestTimeout);
    return req;
}

HttpAPIManager::RequestPtr HttpAPIManager::InviteRedeem(int order) {
    auto req = CreateRequest(api_invite_redeem, method_post);
    req->AddParam("order", order);
    req->Send(kRequestTimeout);
    return req;
}

HttpAPIManager::RequestPtr HttpAPIManager::InviteRedeemHistory() {
    auto req = CreateRequest(api_invite_redeem_history, method_post);
    req->Send(kRequestTimeout);
    return req;
}

HttpAPIManager::RequestPtr HttpAPIManager::InviteCashHistory() {
    auto req = CreateRequest(api_invite_cash_history, method_post);
    req->Send(kRequestTimeout);
    return req;
}

}  // namespace sizzle
