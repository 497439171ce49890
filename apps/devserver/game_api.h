// The game server's endpoints. The HTTP layer has already checked the signature; this class
// resolves the token, runs the endpoint against the store in one transaction and builds the
// envelope.
#pragma once
#include <cstdint>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "apps/devserver/devserver.h"
#include "apps/devserver/signing.h"
#include "apps/devserver/store.h"
#include "apps/devserver/tuning.h"

namespace devserver {

using json = nlohmann::ordered_json;

// Envelope codes besides 0 (success) and the fault codes 1, 1100, 1109.
namespace code {
constexpr int kOk = 0;
constexpr int kMaintenance = 1;
constexpr int kBadRequest = 1001;
constexpr int kBadSignature = 1002;
constexpr int kTokenInvalid = 1100;
constexpr int kAccountMissing = 1109;
constexpr int kDailyLimit = 1201;
constexpr int kNotEnough = 1202;
constexpr int kMaxLevel = 1203;
constexpr int kUnknownEndpoint = 404;
constexpr int kServerError = 500;
}  // namespace code

struct GameReply {
    int http_status = 200;
    json body;  // the envelope
    int code = 0;
    int64_t user_id = 0;        // 0 when no account was involved
    bool repeat = false;        // a repeat of a request already applied, answered as the first time
    bool needs_writer = false;  // a reading Handle found something to change: ask the writer
    std::string text;           // the envelope as it is written, when made already ("": dump `body`)
};

json Envelope(int code, int64_t now);
// The items of a message a test or tool adds: an array of objects, each "type" (when given) a
// text. False otherwise.
bool MessageItemsValid(const json& items);
json ErrorEnvelope(int code, const std::string& message, int64_t now);

class GameApi {
public:
    struct Hooks {
        std::function<int64_t()> now;
        std::function<std::string()> invite_base;  // "http://127.0.0.1:P/invite/"
        std::function<UpgradeAnswer()> upgrade;
        economy::Tuning tuning;
        // How long an applied signed request is remembered (server seconds): a repeat within it
        // is answered with the first answer and applies nothing.
        int64_t remember_seconds = 86400;
    };
    GameApi(Store& store, Hooks hooks) : store_(store), hooks_(std::move(hooks)) {}

    static bool Known(const std::string& endpoint);
    // False for the endpoints that touch no record (the version check, the configuration):
    // Handle answers them without the store, from any thread at once.
    static bool NeedsStore(const std::string& endpoint);
    // `token` is the "authorization" header ("" when absent). With `reading` the store is a
    // reader's (see ReadOnly) and nothing is saved: when the request would change the account
    // (its day rolls over), the reply says `needs_writer` and nothing was answered.
    GameReply Handle(const std::string& endpoint, const ParamList& params, const std::string& token,
                     bool reading = false);
    // The endpoints that only read an account (its messages, its invite record, its redeem and
    // cash histories).
    static bool ReadOnly(const std::string& endpoint);
    // A friend opened an invite link: remember the device until it registers.
    bool RecordInviteVisit(const std::string& code, const std::string& udid);

    // What the control endpoint "account" gives an account: commission (cents of invite cash,
    // one history entry), activated friends (accounts of their own bound to it) and an avatar
    // and nickname ("" = kept).
    struct AccountGift {
        int64_t user_id = 0;
        int64_t commission_cents = 0;
        int friends = 0;
        std::string avatar;
        std::string nickname;
    };
    static constexpr int kMaxGiftFriends = 100;
    // None when given, else why not (unknown user, a negative amount, too many friends).
    std::optional<std::string> GiveAccount(const AccountGift& gift);

    // For tests and the control endpoint.
    json UserData(const User& user);
    std::optional<User> FindUser(int64_t id) { return store_.LoadUser(id); }

private:
    struct Ctx {
        Ctx(const ParamList& p, std::string t) : params(p), token(std::move(t)) {}
        const ParamList& params;
        std::string token;
        User user;
        User loaded;  // the account as read, to write only what the request changed
        bool has_user = false;
        int64_t now = 0;
        json extra = json::object();  // "event", "tag", "notification"
        int error = 0;
        std::string message;
        const std::string* Param(const char* name) const;
        bool Fail(int c, std::string m) {
            error = c;
            message = std::move(m);
            return false;
        }
    };
    using Handler = bool (GameApi::*)(Ctx&, json& data);

    bool Upgrade(Ctx&, json&);
    bool WxLogin(Ctx&, json&);
    bool AutoLogin(Ctx&, json&);
    bool PassDayLogin(Ctx&, json&);
    bool Configs(Ctx&, json&);
    bool Collect(Ctx&, json&);
    bool Reward(Ctx&, json&);
    bool Income(Ctx&, json&);
    bool AdReport(Ctx&, json&);
    bool MessageList(Ctx&, json&);
    bool MessageMark(Ctx&, json&);
    bool AliSecurity(Ctx&, json&);
    bool LevelUp(Ctx&, json&);
    bool InviteInfo(Ctx&, json&);
    bool InviteRedeem(Ctx&, json&);
    bool InviteRedeemHistory(Ctx&, json&);
    bool InviteCashHistory(Ctx&, json&);

    void RollDay(User& user, int64_t now);
    void CountLogin(User& user, int64_t now);
    void TopUpNatural(User& user);
    void BindInvite(User& user, Ctx& ctx);
    void InviteProgress(const User& friend_user, int collected, int64_t now);
    json InviteRecord(const User& user, int64_t now);
    std::string IssueToken(const User& user, int64_t now);
    void RecordAd(Ctx& ctx, const std::string& endpoint_name);

    // The configuration's "data" text, the same for every request until the next midnight.
    std::string ConfigsText(int64_t now);
    std::mutex configs_mu_;
    int64_t configs_midnight_ = -1;
    std::string configs_text_;

    Store& store_;
    Hooks hooks_;
    int64_t forgot_at_ = 0;  // server clock of the last sweep of remembered requests
    const std::string* endpoint_ = nullptr;
};

// Helpers shared by the endpoint files.
std::optional<int64_t> ParseInteger(const json& v);
std::optional<int64_t> ParseIntegerText(const std::string& text);
std::string UtcText(int64_t game_clock_seconds);
double Yuan(int64_t cents);
int64_t IncomeNow(const User& user, int64_t now);
int ShopLevelOf(const User& user);

}  // namespace devserver
