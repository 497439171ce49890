/*
 * Builds the game's server requests, tracks them while they are open and routes their answers. An
 * endpoint method gets a request from CreateRequest, adds its parameters and hands it to Send; the
 * answer comes back through HandleAnswer, which goes on to RequestSuccess or RequestFailure. Every
 * success also resets the server clock that the countdown methods read. Start has to run before a
 * login, since the device and upgrade details a login sends are collected there. A login made
 * through LoginRequest then sets off the follow-up requests in LoginSuccessful.
 */
#include "net/api_manager.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "base/constants_tool.h"
#include "base/game_tool.h"
#include "base/hooks.h"
#include "base/json_tool.h"
#include "base/timezone.h"
#include "engine/log.h"
#include "events/notification_center.h"
#include "net/log_redact.h"
#include "storage/game_data.h"

namespace sizzle {

namespace {

using Json = nlohmann::ordered_json;

std::string Stamp() {
    return std::to_string(GameTool::GetTimestamp());
}
// The replace handler turns invalid UTF-8 into U+FFFD; the default strict one would throw out of
// the dump.
std::string Dump(const Json& j) {
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string Two(int64_t v) {
    std::string s = std::to_string(v);
    return s.size() < 2 ? "0" + s : s;
}

// Whole days are dropped from the hours: 90061 s is one day, 1 h, 1 min and 1 s and reads
// 01:01:01. Zero or less gives an empty string, not 00:00:00.
std::string CountDown(int64_t left) {
    if (left <= 0) return "";
    return Two((left / 3600) % 24) + ":" + Two((left % 3600) / 60) + ":" + Two(left % 60);
}

}  // namespace

APIManager::APIManager() = default;
APIManager::~APIManager() = default;

void APIManager::Start() {
    const Hooks& hooks = Hooks::Current();
    deviceInfo = std::make_unique<Json>(Json::object());
    (*deviceInfo)["name"] = hooks.DeviceName();
    (*deviceInfo)["os"] = hooks.OperatingSystem();
    language = hooks.SystemLanguage();
    Debuger::Log(">>>>>>>>>>>>timezone: " + timezone + ">>>language: " + language);

    const float money = GameData::Money();
    const int chips = GameData::Chips();
    bNeedUpgrade = money != 0 || chips != 0;
    // With no local money or chips upgradeInfo is not created here, and the guest and account
    // logins then send an empty upgrade_info.
    if (bNeedUpgrade) {
        upgradeInfo = std::make_unique<Json>(Json::object());
        (*upgradeInfo)["money"] = static_cast<double>(money);
        (*upgradeInfo)["chips"] = static_cast<double>(chips);
    }
    configMgr = std::make_unique<ServerConfigData>();
    playerData = std::make_unique<ServerPlayerData>();
    depositBill = std::make_unique<DepositBill>();
    isPostIDFA = false;
}

// The hook keeps a bare pointer to the world, so w must outlive every call of it. It yields
// nullopt until Start has created playerData.
void APIManager::InstallHooks(engine::World& w) {
    engine::World* world = &w;
    w.Get<Hooks>().AccountPlayerID = [world]() -> std::optional<int> {
        engine::World::Scope scope(*world);
        APIManager* api = APIManager::Instance();
        if (!api || !api->playerData) return std::nullopt;
        return api->playerData->PlayerID();
    };
}

void APIManager::OnDestroy() {
    if (Instance() == this) ClearAllRequest();
    engine::Singleton<APIManager>::OnDestroy();
}

// The list holds a share of the request until it is answered or cleared. The callback goes through
// a Ref, so an answer that arrives after the manager is destroyed is dropped. The timestamp is
// taken here, at creation, not when Send runs.
APIManager::RequestPtr APIManager::CreateRequest(const std::string& url, const std::string& method) {
    engine::Ref<APIManager> self(this);
    auto request = std::make_shared<APIRequest>(
        url, method, [self](int64_t status, const std::string& text, APIRequest& req) {
            if (APIManager* api = self.get()) api->HandleAnswer(status, text, req);
        });
    request->AddParam(APIRequest::str_timestamp, Stamp());
    listAPIRequest.push_back(request);
    return request;
}

void APIManager::AddLoginParams(APIRequest& request) {
    request.AddParam("timezone", timezone);
    request.AddParam("language", language);
    request.AddParam("device_info", deviceInfo ? Dump(*deviceInfo) : "");
}

void APIManager::RemoveRequest(const APIRequest& request) {
    std::erase_if(listAPIRequest, [&](const RequestPtr& r) { return r.get() == &request; });
}

void APIManager::Logout() {
    state = 0;
    ClearAllRequest();
}

void APIManager::ClearAllRequest() {
    // Taking the list out first means that anything Clear sets off can change listAPIRequest
    // without disturbing this loop. The explicit clear is there because a moved-from container has
    // an unspecified state.
    auto list = std::move(listAPIRequest);
    listAPIRequest.clear();
    for (auto& r : list) r->Clear();
}

// ------------------------------------------------------------------ clock

void APIManager::SetServerTime(int64_t time) {
    // Stores only the offset: server time 1000 at device time 940 gives 60, so at device time 950
    // GetServerTime returns 1010. Resetting the cache ends the freeze begun by AppLeave.
    timeDt = time - GameTool::GetTimestamp();
    cachedServerTime = 0;
}

int64_t APIManager::GetServerTime() const {
    if (cachedServerTime > 0) return cachedServerTime;
    return GameTool::GetTimestamp() + timeDt;
}

// Freezes the server time at the moment of leaving: GetServerTime returns this value until
// SetServerTime clears it, so a device clock changed meanwhile has no effect on it.
void APIManager::AppLeave() {
    cachedServerTime = GetServerTime();
}

// A successful answer to this request passes through SetServerTime, which replaces the frozen time
// with a fresh one.
void APIManager::AppEnter() {
    GetMessage();
}

int64_t APIManager::GetTimestamp(const std::string& time) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    char sep1 = 0, sep2 = 0, mid = 0;
    // n counts the fields read: 5 for a bare date such as 2024-03-05, 9 with a full time after it.
    // Other counts, such as 8 for a time without seconds, are rejected and give 0.
    int n = std::sscanf(time.c_str(), "%d%c%d%c%d%c%d:%d:%d", &y, &sep1, &mo, &sep2, &d, &mid, &h, &mi, &s);
    const bool dateOk = n >= 5 && (sep1 == '-' || sep1 == '/') && sep2 == sep1;
    const bool timeOk = n == 5 || (n == 9 && (mid == ' ' || mid == 'T'));
    if (!dateOk || !timeOk || mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59 ||
        s < 0 || s > 59) {
        Debuger::Log("APIManager: not a date-time: " + time);
        return 0;
    }
    DateTime local{y, mo, d, h, mi, s, 0};
    const int64_t wall = CivilToSeconds(local);
    const TimeZoneInfo& zone = CurrentTimeZone();
    // The offset depends on the instant, which is not known yet. The inner lookup treats the wall
    // time as UTC to get an estimate, and the outer one reads the offset at that estimate, which
    // matters near a daylight saving change. With an offset of -18000 both times, wall 100000
    // becomes 118000.
    return wall - zone.OffsetAt(wall - zone.OffsetAt(wall));
}

bool APIManager::IsLaterServerTime(const std::string& time) const {
    return GetTimestamp(time) > GetServerTime();
}

std::string APIManager::GetCountDown(const std::string& time) const {
    return CountDown(GetTimestamp(time) - GetServerTime());
}

std::string APIManager::GetCountDownInt(int64_t timerCount) {
    return CountDown(timerCount);
}

// ------------------------------------------------------------------ answers

void APIManager::HandleAnswer(int64_t status, const std::string& text, APIRequest& request) {
    // The list may hold the last share of this request; without this one, RemoveRequest could
    // destroy it before its handlers run.
    auto keep = request.shared_from_this();
    // A finished request leaves the open list whatever its outcome.
    RemoveRequest(request);
    Json envelope;
    if (text.empty() || !JsonCheck::IsJson(text) || !JsonTool::TryParse(text, envelope)) {
        Debuger::Log(">>>>>请求返回内容为空，提示用户重新登录: " + std::to_string(status));
        request.ExecFailedHandler(kNoEnvelopeCode, text);
        return;
    }
    Debuger::Log(">>>>>请求完成" + Stamp() + ": " + request.url);
    Debuger::Log(">>>>>请求结果" + Stamp() + ": " + RedactForLog(text));
    if (status != 200) {
        Debuger::Log(">>>>>请求失败: " + std::to_string(status) + "->" + RedactForLog(text) +
                     "->提示用户重登");
        request.ExecFailedHandler(kNoEnvelopeCode, text);
        return;
    }
    // A missing code is reported with the same value as the two early exits. Code 0 without data
    // counts as a failure too.
    const int code =
        JsonTool::ContainsKey(envelope, "code") ? JsonTool::GetInt(envelope, "code") : kNoEnvelopeCode;
    if (code == 0 && JsonTool::ContainsKey(envelope, "data"))
        RequestSuccess(request, envelope);
    else
        RequestFailure(request, code, envelope);
}

void APIManager::RequestSuccess(APIRequest& request, const Json& envelope) {
    // The clock is set before the handler runs, so time checks made there use this answer's time.
    // operator[] on a const object needs the key to exist; HandleAnswer has already checked for
    // data.
    SetServerTime(JsonTool::GetLong(envelope, "time"));
    request.ExecSuccessHandler(envelope["data"]);
}

// Codes 1, 1100 and, before a login has completed, 1109 are dealt with here and do not reach the
// request's failed handler; other codes do, with the whole envelope as text. Code 1100 empties the
// stored auth, 1109 the stored user name and password that UserAutoLogin sends.
void APIManager::RequestFailure(APIRequest& request, int64_t api_code, const Json& data) {
    if (api_code == 1) {
        Debuger::Log(">>>>>服务器返回在维护中，提示用户重登");
    } else if (api_code == 1100) {
        Debuger::Log(">>>>>Token失效，直接弹断网重联");
        GameData::PlayerAuth("");
    } else if (api_code == 1109 && state <= 1) {
        Debuger::Log(">>>>>账号不存在，直接弹断网重联");
        GameData::PlayerUserName("");
        GameData::PlayerPassword("");
    } else {
        request.ExecFailedHandler(api_code, Dump(data));
    }
}

// Player data is filled before LoginEnd is posted, so observers can read it. State 2 is set before
// the follow-up requests, so a 1109 answer to one of them no longer wipes the stored credentials.
void APIManager::LoginSuccessful(const Json& data) {
    if (playerData) playerData->LoginData(data);
    state = 2;
    NotificationExtansion::PostNotification(this, NotificationExtansion::MSGT_LoginEnd);
    GetConfigs();
    NotificationExtansion::PostNotification(this, NotificationExtansion::MSGT_ConfigDataBegin,
                                            std::string("Geting configdata..."));
    PostFlyerID();
    GetGameRecorde();
    GetGameRecorde_Incomplete();
}

// ------------------------------------------------------------------ endpoints

APIManager::RequestPtr APIManager::Send(RequestPtr request) {
    request->Send(kTimeout);
    return request;
}

APIManager::RequestPtr APIManager::Post(const char* path) {
    return CreateRequest(path, "post");
}
APIManager::RequestPtr APIManager::Get(const char* path) {
    return CreateRequest(path, "get");
}

// Returned unsent so that the caller can add its own parameters. The success handler holds a Ref
// because the manager may be gone when the answer comes.
APIManager::RequestPtr APIManager::LoginRequest(const char* path) {
    auto req = Post(path);
    AddLoginParams(*req);
    engine::Ref<APIManager> self(this);
    req->AddSuccessedHandler([self](const Json& data) {
        if (APIManager* api = self.get()) api->LoginSuccessful(data);
    });
    return req;
}

APIManager::RequestPtr APIManager::UserGuestLogin() {
    auto req = LoginRequest("user/guest");
    req->AddParam("upgrade_info", upgradeInfo ? Dump(*upgradeInfo) : "");
    return Send(req);
}

APIManager::RequestPtr APIManager::UserAccountLogin(const std::string& email, const std::string& password) {
    auto req = LoginRequest("user/login");
    req->AddParam("upgrade_info", upgradeInfo ? Dump(*upgradeInfo) : "");
    req->AddParam("email", email).AddParam("password", password);
    return Send(req);
}

APIManager::RequestPtr APIManager::UserAutoLogin() {
    auto req = LoginRequest("user/auto_login");
    req->AddParam("email", GameData::PlayerUserName()).AddParam("password", GameData::PlayerPassword());
    return Send(req);
}

APIManager::RequestPtr APIManager::UserBindEmail(const std::string& email, const std::string& password) {
    auto req = Post("merge/bind_email");
    req->AddParam("email", email).AddParam("password", password);
    return Send(req);
}

// Carries the login parameters but is not built by LoginRequest, so its success does not run
// LoginSuccessful: no state change and no follow-up requests.
APIManager::RequestPtr APIManager::UserGuestPassDayLogin() {
    auto req = Post("merge/user/guest_passday");
    AddLoginParams(*req);
    return Send(req);
}

APIManager::RequestPtr APIManager::UserAutoPassDayLogin() {
    auto req = Post("merge/user/login_passday");
    AddLoginParams(*req);
    req->AddParam("email", GameData::PlayerUserName()).AddParam("password", GameData::PlayerPassword());
    return Send(req);
}

APIManager::RequestPtr APIManager::UserGuideCommit() {
    return Send(Post("user/guide_commit"));
}
APIManager::RequestPtr APIManager::PostLoginReward() {
    return Send(Post("merge/login_reward"));
}
APIManager::RequestPtr APIManager::GetEmailVerify() {
    return Send(Get("user/verify_email"));
}
APIManager::RequestPtr APIManager::PostEmailVerify() {
    return Send(Post("user/verify_email"));
}

APIManager::RequestPtr APIManager::RequestChangeHead(int index) {
    auto req = Post("user/head");
    req->AddParam("index", index);
    return Send(req);
}

APIManager::RequestPtr APIManager::RequestChangeNick(const std::string& name) {
    auto req = Post("user/name");
    req->AddParam("name", name);
    return Send(req);
}

APIManager::RequestPtr APIManager::GetConfigs() {
    auto req = Get("configs");
    engine::Ref<APIManager> self(this);
    req->AddSuccessedHandler([self](const Json& data) {
        APIManager* api = self.get();
        if (!api) return;
        // Init comes before ConfigDataEnd so that observers of the notification find the new
        // configs.
        if (api->configMgr) api->configMgr->Init(data);
        NotificationExtansion::PostNotification(api, NotificationExtansion::MSGT_ConfigDataEnd);
    });
    return Send(req);
}

APIManager::RequestPtr APIManager::GetGameRecorde() {
    return Send(Get("game/complete_history"));
}
APIManager::RequestPtr APIManager::GetGameRecorde_Incomplete() {
    return Send(Get("game/incomplete_history"));
}
APIManager::RequestPtr APIManager::RequestMatchBegin() {
    return Send(Post("game/match/begin"));
}
APIManager::RequestPtr APIManager::RequestGetMatchResult() {
    return Send(Post("game/match/end"));
}
APIManager::RequestPtr APIManager::PostGameBegin() {
    return Send(Post("game/begin"));
}

APIManager::RequestPtr APIManager::PostGiveUPGame(const std::string& game_id) {
    auto req = Post("game/give_up");
    req->AddParam("game_id", game_id);
    return Send(req);
}

APIManager::RequestPtr APIManager::GetMessage() {
    return Send(Get("message/list"));
}

APIManager::RequestPtr APIManager::MarkMessage(const std::string& message_id) {
    auto req = Post("message/mark");
    req->AddParam("message_id", message_id);
    return Send(req);
}

APIManager::RequestPtr APIManager::StartPhoneVerify(const std::string& phone) {
    auto req = Post("cash/bind_phone/start");
    req->AddParam("phone", phone).AddParam("type", "sms");
    return Send(req);
}

APIManager::RequestPtr APIManager::SubmitCash(const std::string& cash_id, const std::string& phone,
                                              const std::string& code, const std::string& address) {
    auto req = Post("cash/apply/commit");
    req->AddParam("cash_id", cash_id)
        .AddParam("phone", phone)
        .AddParam("code", code)
        .AddParam("address", address);
    return Send(req);
}

APIManager::RequestPtr APIManager::GetCashHistory() {
    return Send(Get("cash/history"));
}

APIManager::RequestPtr APIManager::VerifyEmail(const std::string& email) {
    auto req = Post("hyper/register");
    req->AddParam("email", email);
    return Send(req);
}

APIManager::RequestPtr APIManager::ResendVerifyEmail() {
    return Send(Post("hyper/resend"));
}

// The fields go out as given; nothing is checked or trimmed here, so that is up to the caller.
APIManager::RequestPtr APIManager::VerifyAccount(const AccountInfo& info) {
    auto req = Post("hyper/commit/info");
    req->AddParam("country", info.country)
        .AddParam("province", info.province)
        .AddParam("city", info.city)
        .AddParam("address_line1", info.address_line1)
        .AddParam("address_line2", info.address_line2)
        .AddParam("postal_code", info.postal_code)
        .AddParam("first_name", info.first_name)
        .AddParam("last_name", info.last_name)
        .AddParam("birthday", info.birthday);
    return Send(req);
}

APIManager::RequestPtr APIManager::PostAFOrganic(const std::string& is_organic,
                                                 const std::string& organic_media_source) {
    auto req = Post("support/set_user_organic");
    req->AddParam("is_organic", is_organic).AddParam("organic_media_source", organic_media_source);
    return Send(req);
}

APIManager::RequestPtr APIManager::UpgradeCheck() {
    return Send(Get("upgrade/check"));
}

}  // namespace sizzle
