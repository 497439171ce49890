/*
 * Answers the game's requests. Handle looks an endpoint up in two tables, one with its rules and
 * one with its member function, resolves the token to an account where the rules ask for it, runs
 * the function and wraps its data in an envelope. The functions change ctx.user in memory, and
 * Handle saves it after they succeed, within the same transaction as the rows they wrote
 * themselves. Failures go through ctx.Fail, which skips both the save and the commit. The day's
 * counters are rolled over before a function with a resolved account runs on the writing path, so
 * daily limits can be used without looking at the date.
 */
#include "apps/devserver/game_api.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ctime>
#include <map>

namespace devserver {

namespace {}  // namespace

// The json type keeps members in the order they are added, so this envelope is written as code,
// data, time, with data as {} and not null.
json Envelope(int c, int64_t now) {
    return json{{"code", c}, {"data", json::object()}, {"time", now}};
}

// Carries "msg" in place of "data": a client finds no data member in a failed answer.
json ErrorEnvelope(int c, const std::string& message, int64_t now) {
    return json{{"code", c}, {"msg", message}, {"time", now}};
}

// Everything after the first "." is dropped unread, so "-7.9" gives -7 and "12.x" gives 12. None
// for "", "-", ".5", a leading "+" or space, and a value beyond 64 bits.
std::optional<int64_t> ParseIntegerText(const std::string& text) {
    // An optional "-" and decimal digits, read up to the first "." (so "12.0" reads 12).
    std::string_view s(text);
    size_t dot = s.find('.');
    if (dot != std::string_view::npos) s = s.substr(0, dot);
    if (s.empty() || s == "-") return std::nullopt;
    int64_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars stops at the first character that is no digit and reports no error, so the end
    // must be compared too: "12a" parses 12 with p left on the "a". Overflow shows in ec.
    if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    return v;
}

// Accepts numbers and text, and the two differ on fractions: the number 12.7 is rounded to 13, the
// text "12.7" is cut to 12. Booleans, null, arrays and objects give none.
std::optional<int64_t> ParseInteger(const json& v) {
    if (v.is_number_integer()) return v.get<int64_t>();
    if (v.is_number_float()) {
        double d = v.get<double>();
        // Up to 9e15 a double still holds every whole number exactly (2^53 is about 9.007e15), and
        // the cast below stays within int64_t. Casting infinity, NaN or a larger value would be
        // undefined.
        if (!std::isfinite(d) || std::fabs(d) > 9e15) return std::nullopt;
        return static_cast<int64_t>(std::nearbyint(d));
    }
    if (v.is_string()) return ParseIntegerText(v.get<std::string>());
    return std::nullopt;
}

// Second 0 gives "1970-01-01 00:00:00". gmtime_r fills the caller's own tm, so threads do not
// share a buffer as they could with gmtime.
std::string UtcText(int64_t game_clock_seconds) {
    std::time_t t = static_cast<std::time_t>(game_clock_seconds);  // the game clock is Unix time
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

// 1234 gives 12.34. A double cannot hold amounts such as 0.10 exactly, so add up in cents and
// convert last.
double Yuan(int64_t cents) {
    return static_cast<double>(cents) / 100.0;
}

// The shop level is worked out from the sum of all item levels each time and not read from a
// stored field, so a level bought by LevelUp shows in the same reply.
int ShopLevelOf(const User& u) {
    int sum = 0;
    for (int v : u.menu) sum += v;
    for (int v : u.cook) sum += v;
    for (int v : u.decorate) sum += v;
    return economy::ShopLevel(sum);
}

// The banked income plus the basic rate for each full minute since last_income_timestamp. With 100
// banked, a rate of 5 and 150 seconds gone, that is 100 + 5 * 2 = 110, if the cap is not lower.
// Nothing is stored: a caller that pays or banks the result must also move last_income_timestamp,
// or the same minutes count again.
int64_t IncomeNow(const User& u, int64_t now) {
    int basic = economy::IncomeBasic(u.menu.data(), economy::kDishes);
    // A clock that was set back counts as no time passed, not as negative income.
    int64_t minutes = std::max<int64_t>(0, now - u.last_income_timestamp) / 60;
    int64_t value = u.income + basic * minutes;
    // The cap covers the banked part as well as the new minutes, so banking often cannot get past
    // it.
    value = std::min<int64_t>(value, economy::IncomeMax(basic));
    return std::max<int64_t>(value, 0);
}

// When a name is repeated the last value wins. Null means absent; a parameter sent without a value
// gives a pointer to an empty string, so callers that need content test for both. The pointer
// refers to the request's own list and must not outlive it.
const std::string* GameApi::Ctx::Param(const char* name) const {
    const std::string* found = nullptr;
    for (const auto& [k, v] : params) {
        if (k == name) found = &v;
    }
    return found;
}

namespace {
// What Handle must do around an endpoint's function. The flags are independent: user/wx_login
// counts a login but needs no account beforehand.
struct Route {
    // The token must resolve to an account that is not deleted before the function runs.
    bool needs_user;
    // Handle counts the login when it already has the account. user/wx_login finds its account
    // only inside its function and counts there; for it the flag serves to make NeedsStore true.
    bool login;
    // Pays the account: a repeat of one signed request applies nothing. Buying a level is left
    // out: a player buys several levels of one item within a second, each a request whose signed
    // text is the same (the timestamp counts seconds), and a repeat spends only the player's chips.
    bool remembered = false;
};

// Built once on first use, which C++ makes thread-safe, and only read afterwards. A new endpoint
// has to be added here and in the handler table in Handle: one that is in a single table is
// answered with 404.
const std::map<std::string, Route>& Routes() {
    static const std::map<std::string, Route> routes = {
        {"upgrade/check", {false, false}},
        {"user/wx_login", {false, true}},
        {"user/auto_login", {true, true}},
        {"user/auto_login_passday", {true, true}},
        {"configs", {false, false}},
        {"game/collect", {true, false, true}},
        {"game/customer", {true, false, true}},
        {"ad/other", {true, false, true}},
        {"game/income", {true, false, true}},
        {"game/upgrade", {true, false}},  // see below
        {"ad/inter", {true, false, true}},
        {"ad/screen", {true, false, true}},
        {"message/list", {true, false}},
        {"message/mark", {true, false, true}},
        {"ali/security", {true, false, true}},
        {"custom_invite/info", {true, false}},
        {"custom_invite/redeem", {true, false, true}},
        {"custom_invite/redeem_history", {true, false}},
        {"custom_invite/cash_history", {true, false}},
    };
    return routes;
}

// Starting from json::array() makes an empty list come out as [] and not null.
json CustomersJson(const std::vector<Customer>& list) {
    json a = json::array();
    for (const auto& c : list)
        a.push_back(json{{"id", c.id}, {"red_bag", c.red_bag}, {"bring_coins", c.bring_coins}});
    return a;
}

// The position is the item id minus 1, and level 0 stands for an item not yet unlocked, as LevelUp
// uses them.
template <size_t N>
json LevelsJson(const std::array<int, N>& v) {
    json a = json::array();
    for (int x : v) a.push_back(x);
    return a;
}

// "income" is only the banked part; the minutes since last_income_timestamp are not in it, but the
// rate, the cap and the timestamp are sent beside it. Reward counts the daily figures down, so
// they show what is left today, except daily_customer_ad, which it counts up.
json GameInfo(const User& u) {
    int level = ShopLevelOf(u);
    int basic = economy::IncomeBasic(u.menu.data(), economy::kDishes);
    return json{
        {"level", level},
        {"recept", u.recept},
        {"natural_customer", CustomersJson(u.natural)},
        {"ad_customer", CustomersJson(u.ad)},
        {"free_customer", CustomersJson(u.free)},
        {"cook_status", LevelsJson(u.cook)},
        {"menu_status", LevelsJson(u.menu)},
        {"decorate_status", LevelsJson(u.decorate)},
        {"next_publicity", economy::NextPublicity(level)},
        {"next_god_money", economy::NextGodMoney(level)},
        {"next_royal_wine", economy::NextRoyalWine(level)},
        {"next_makeup_difference", economy::NextMakeupDifference(level)},
        {"double_timestamp", u.double_timestamp},
        {"last_income_timestamp", u.last_income_timestamp},
        {"income_basic", basic},
        {"income_max", economy::IncomeMax(basic)},
        {"income", u.income},
        {"daily_royal_wine", u.daily.royal_wine},
        {"daily_god_money", u.daily.god_money},
        {"daily_publicity", u.daily.publicity},
        {"daily_double", u.daily.double_income},
        {"daily_auto", u.daily.auto_service},
        {"daily_makeup_difference", u.daily.makeup_difference},
        {"daily_super_red_bag", u.daily.super_red_bag},
        {"daily_customer_ad", u.daily.customer_ad},
        {"daily_lucky_red_bag", u.daily.lucky_red_bag},
    };
}
}  // namespace

bool GameApi::Known(const std::string& endpoint) {
    return Routes().count(endpoint) > 0;
}

// Handle runs these with a reader's store and then skips SaveUser, so a function listed here must
// not change the account: the change would be lost without an error.
bool GameApi::ReadOnly(const std::string& endpoint) {
    return endpoint == "message/list" || endpoint == "custom_invite/info" ||
           endpoint == "custom_invite/redeem_history" || endpoint == "custom_invite/cash_history";
}

// An unknown endpoint counts as needing the store, the cautious answer for a caller that asks
// before Handle has refused the name.
bool GameApi::NeedsStore(const std::string& endpoint) {
    auto r = Routes().find(endpoint);
    return r == Routes().end() || r->second.needs_user || r->second.login;
}

// Reads the account as it stands in memory, so an endpoint calls it after applying its changes.
// The gold balance goes out as "bring_coins", and money is sent as a floating-point number, so 5
// is written 5.0.
json GameApi::UserData(const User& u) {
    return json{
        {"user_id", u.id},
        {"login_days", u.login_days},
        {"wechat_info", {{"nickname", u.nickname}, {"headimgurl", u.headimgurl}}},
        {"game_info", GameInfo(u)},
        {"balance", {{"chips", u.chips}, {"money", static_cast<double>(u.money)}, {"bring_coins", u.gold}}},
    };
}

// The order matters: the token gives the account, a remembered signature ends the call before
// anything is applied, the day is rolled, the function runs, the account is saved, the answer is
// remembered and the transaction commits. With `reading`, whatever would need a write ends in
// needs_writer instead.
GameReply GameApi::Handle(const std::string& endpoint, const ParamList& params, const std::string& token,
                          bool reading) {
    // Several endpoints share a function: Reward and AdReport serve two each and tell them apart
    // through endpoint_.
    static const std::map<std::string, Handler> handlers = {
        {"upgrade/check", &GameApi::Upgrade},
        {"user/wx_login", &GameApi::WxLogin},
        {"user/auto_login", &GameApi::AutoLogin},
        {"user/auto_login_passday", &GameApi::PassDayLogin},
        {"configs", &GameApi::Configs},
        {"game/collect", &GameApi::Collect},
        {"game/customer", &GameApi::Reward},
        {"ad/other", &GameApi::Reward},
        {"game/income", &GameApi::Income},
        {"game/upgrade", &GameApi::LevelUp},
        {"ad/inter", &GameApi::AdReport},
        {"ad/screen", &GameApi::AdReport},
        {"message/list", &GameApi::MessageList},
        {"message/mark", &GameApi::MessageMark},
        {"ali/security", &GameApi::AliSecurity},
        {"custom_invite/info", &GameApi::InviteInfo},
        {"custom_invite/redeem", &GameApi::InviteRedeem},
        {"custom_invite/redeem_history", &GameApi::InviteRedeemHistory},
        {"custom_invite/cash_history", &GameApi::InviteCashHistory},
    };
    GameReply reply;
    int64_t now = hooks_.now();
    auto route = Routes().find(endpoint);
    auto handler = handlers.find(endpoint);
    if (route == Routes().end() || handler == handlers.end()) {
        reply.http_status = 404;
        reply.code = code::kUnknownEndpoint;
        reply.body = ErrorEnvelope(reply.code, "unknown endpoint", now);
        return reply;
    }
    // Leaves http_status at 200 unless it was set before, so a game error travels in the
    // envelope's code while the HTTP exchange itself succeeds.
    auto fail = [&](int c, const std::string& m) {
        reply.code = c;
        reply.body = ErrorEnvelope(c, m, now);
        return reply;
    };

    Ctx ctx(params, token);
    ctx.now = now;
    if (!NeedsStore(endpoint)) {
        // The version check and the configuration read nothing of the store: answered without a
        // transaction, side by side with everything else.
        if (handler->second == &GameApi::Configs) {
            // Written as the envelope below would dump it, around the day's kept text.
            reply.text =
                "{\"code\":0,\"data\":" + ConfigsText(now) + ",\"time\":" + std::to_string(now) + "}";
            // The body stays null on this path; the text alone carries the answer.
            return reply;
        }
        json data;
        if (!(this->*(handler->second))(ctx, data)) return fail(ctx.error, ctx.message);
        reply.body = json{{"code", code::kOk}, {"data", std::move(data)}, {"time", now}};
        return reply;
    }
    // auto_login may carry the token as a parameter when no header was sent.
    if (ctx.token.empty() && endpoint == "user/auto_login") {
        // The context holds its own copy of the token, so replacing it leaves the caller's string
        // alone, and AutoLogin later echoes the value that was really used.
        if (const std::string* t = ctx.Param("token")) ctx.token = *t;
    }
    try {
        // Spans everything from the token lookup to the commit, so the account cannot be read in
        // one transaction and written in another. The returns below that come before tx.Commit()
        // leave without committing.
        Transaction tx(store_.db(), reading);
        // Endpoints without an account (the version check, the first login, the configuration)
        // ignore the token: a stale one left on the device must not stop a fresh login.
        if (route->second.needs_user && !ctx.token.empty()) {
            // Tokens are stored as digests by IssueToken, so the lookup must hash the same way.
            auto id = store_.UserByToken(Sha256Hex(ctx.token));
            if (!id) return fail(code::kTokenInvalid, "token invalid");
            auto user = store_.LoadUser(*id);
            if (!user || user->deleted) return fail(code::kAccountMissing, "account missing");
            ctx.user = std::move(*user);
            // Copied before RollDay and the function touch the account, so that their changes show
            // up as differences when SaveUser compares the two. A reader saves nothing and skips
            // the copy.
            if (!reading) ctx.loaded = ctx.user;
            ctx.has_user = true;
            reply.user_id = ctx.user.id;
        } else if (route->second.needs_user) {
            return fail(code::kTokenInvalid, "token missing");
        }
        // Null when the route is not remembered or no signature was sent; the request is then
        // applied without a check for repeats.
        const std::string* signature = route->second.remembered ? ctx.Param("signature") : nullptr;
        if (signature && ctx.has_user) {
            if (auto first = store_.AppliedAnswer(ctx.user.id, *signature)) {
                // A repeat (a client's retry or a replay): the first answer, nothing applied. When
                // that answer is no longer kept, the account as it stands now.
                json kept = first->empty() ? json() : json::parse(*first, nullptr, false);
                // Parsing ran with exceptions off, so unreadable text became a discarded value.
                // This test catches it together with the null used for an empty text.
                if (!kept.is_object()) {
                    // Rolls the day only for the figures shown: this path returns before SaveUser,
                    // and the next writing request rolls the stored account itself.
                    RollDay(ctx.user, now);
                    kept = json{{"code", code::kOk}, {"data", UserData(ctx.user)}, {"time", now}};
                }
                reply.body = std::move(kept);
                reply.repeat = true;
                return reply;
            }
        }
        // A reader goes on only if the endpoint reads, an account was found and its counters
        // belong to today. After midnight the first request goes to the writer, because RollDay's
        // new counters and customers have to be saved.
        if (reading &&
            (!ReadOnly(endpoint) || !ctx.has_user || ctx.user.counters_day != economy::DayIndex(now))) {
            reply.needs_writer = true;
            return reply;
        }
        // Runs before the function so that it sees today's limits and customer lists. Accounts
        // found by user/wx_login are not here yet; it makes the same two calls itself.
        if (ctx.has_user && !reading) {
            RollDay(ctx.user, now);
            if (route->second.login) CountLogin(ctx.user, now);
        }
        // Points at the caller's string and is meant for this call only; Reward, Income and
        // AdReport read it for the advert record. As it is a member, two calls on one GameApi that
        // reach this point must not overlap.
        endpoint_ = &endpoint;
        json data;
        if (!(this->*(handler->second))(ctx, data)) return fail(ctx.error, ctx.message);
        if (ctx.has_user && !reading) {
            store_.SaveUser(ctx.user, &ctx.loaded);
            // Set again because after user/wx_login the account is known only now.
            reply.user_id = ctx.user.id;
        }
        reply.body = json{{"code", code::kOk}, {"data", std::move(data)}, {"time", now}};
        for (const char* key : {"event", "tag", "notification"}) {
            if (ctx.extra.contains(key)) reply.body[key] = ctx.extra[key];
        }
        if (signature && ctx.has_user) {
            // Dumped once, so the remembered text and the text sent now are identical. The replace
            // handler turns invalid UTF-8, in a nickname for example, into a replacement character
            // where dump would otherwise throw.
            reply.text = reply.body.dump(-1, ' ', false, json::error_handler_t::replace);
            // Written in the transaction that holds the request's effects, so both are kept or
            // neither is. A request that failed has returned before this and is not remembered:
            // sending it again runs it again.
            store_.RememberApplied(ctx.user.id, *signature, endpoint, reply.text, now);
            // Sweeps at most once a minute. The second test covers a clock that was set back: with
            // forgot_at_ at 1000, a time of 1030 waits, 1060 sweeps, and 900 sweeps too instead of
            // waiting for the clock to catch up.
            if (now - forgot_at_ >= 60 || now < forgot_at_) {
                store_.ForgetAppliedBefore(now - hooks_.remember_seconds);
                forgot_at_ = now;
            }
        }
        tx.Commit();
        return reply;
    } catch (const DbError& e) {
        if (reading) {
            // Any store error on a reader is handed on this way, so the client does not see it as
            // a failure.
            reply.needs_writer = true;  // a reader that could not read (busy): the writer answers
            return reply;
        }
        reply.http_status = 500;
        return fail(code::kServerError, "store error");
    }
}

// Does nothing when the counters are already of this day, so it may be called on every request.
// Otherwise it resets the daily counters and grants free customers. An account away for three days
// gets one grant, not three.
void GameApi::RollDay(User& u, int64_t now) {
    int64_t day = economy::DayIndex(now);
    if (u.counters_day == day) return;
    u.daily = economy::Daily{};
    u.counters_day = day;
    // The list size is tested on each turn because the loop itself grows it; a full list ends the
    // grant early.
    for (int i = 0; i < economy::kFreeGrantPerDay && static_cast<int>(u.free.size()) < economy::kFreeListMax;
         ++i) {
        // One counter per account numbers the customers of all three lists, so an id appears in at
        // most one of them. Collect finds customers by id alone and depends on that.
        int64_t id = u.next_customer_id++;
        auto f = economy::MakeCustomer(economy::CustomerKind::Free, u.id, id);
        u.free.push_back({id, f.red_bag, f.bring_coins});
    }
}

// login_days counts days with a login, not logins: a second login on the same day leaves it alone.
// The natural customers are topped up on every login, whatever the day.
void GameApi::CountLogin(User& u, int64_t now) {
    int64_t day = economy::DayIndex(now);
    if (u.last_login_day != day) {
        u.login_days += 1;
        u.last_login_day = day;
    }
    TopUpNatural(u);
}

// Fills the list up to its fixed size and does nothing when it is full, so it can be called after
// any change that may have removed customers.
void GameApi::TopUpNatural(User& u) {
    while (static_cast<int>(u.natural.size()) < economy::kNaturalListSize) {
        int64_t id = u.next_customer_id++;
        auto f = economy::MakeCustomer(economy::CustomerKind::Natural, u.id, id);
        u.natural.push_back({id, f.red_bag, f.bring_coins});
    }
}

// The plain token exists only in the answer to the client; the store gets its digest, so a lost
// token cannot be read back and a new login has to issue another.
std::string GameApi::IssueToken(const User& u, int64_t now) {
    std::string token = RandomHex(24);
    store_.AddToken(Sha256Hex(token), u.id, now);
    return token;
}

// Uses only the hook: Handle calls this outside any transaction and possibly from several threads
// at once, so the hook has to allow that.
bool GameApi::Upgrade(Ctx&, json& data) {
    UpgradeAnswer a = hooks_.upgrade();
    data = json{{"upgrade", a.upgrade}, {"version", a.version}, {"url", a.url}, {"check_url", a.check_url}};
    return true;
}

// Finds or creates the account for a login code and issues a new token. Handle had no account when
// it rolled the day, so that and the login count are done here; setting ctx.has_user then makes
// Handle save the account.
bool GameApi::WxLogin(Ctx& ctx, json& data) {
    const std::string* login_code = ctx.Param("code");
    if (!login_code || login_code->empty()) return ctx.Fail(code::kBadRequest, "missing parameter code");
    // The messaging-app login code names the player: the same code logs into the same account.
    std::string identity = Sha256Hex("wx:" + *login_code);
    auto id = store_.UserByIdentity(identity);
    bool created = false;
    User u;
    if (id) {
        auto loaded = store_.LoadUser(*id);
        // A deleted account still holds its identity, so its code is refused here and does not
        // create a fresh account.
        if (!loaded || loaded->deleted) return ctx.Fail(code::kAccountMissing, "account missing");
        u = std::move(*loaded);
    } else {
        const std::string* udid = ctx.Param("udid");
        u.udid = udid ? *udid : "";
        u.created_at = ctx.now;
        // Offline income starts counting now. From a timestamp of 0 IncomeNow would see decades of
        // minutes and return the full cap.
        u.last_income_timestamp = ctx.now;
        auto m = economy::StartMenu();
        auto c = economy::StartCook();
        auto d = economy::StartDecorate();
        std::copy(m.begin(), m.end(), u.menu.begin());
        std::copy(c.begin(), c.end(), u.cook.begin());
        std::copy(d.begin(), d.end(), u.decorate.begin());
        // Must come before BindInvite and RollDay: customers are made from the account's id, which
        // is there only once the store has created the account.
        u = store_.CreateUser(std::move(u), identity);
        BindInvite(u, ctx);
        created = true;
    }
    RollDay(u, ctx.now);
    CountLogin(u, ctx.now);
    ctx.user = std::move(u);
    ctx.has_user = true;
    // Needs the final account id, so it follows the creation.
    std::string token = IssueToken(ctx.user, ctx.now);
    data = json{{"token", token}};
    // Merges the account's members in beside the token, which stays first.
    data.update(UserData(ctx.user));
    if (created) ctx.extra["event"] = json::array({"Register"});
    ctx.extra["tag"] = json{{"user_id", std::to_string(ctx.user.id)}};
    return true;
}

// Handle has already resolved the token, rolled the day and counted the login, so the same token
// is returned and no new one is issued.
bool GameApi::AutoLogin(Ctx& ctx, json& data) {
    data = json{{"token", ctx.token}};
    data.update(UserData(ctx.user));
    ctx.extra["tag"] = json{{"user_id", std::to_string(ctx.user.id)}};
    return true;
}

// The day change itself was done by Handle, so login_days already includes today when it goes into
// the notification.
bool GameApi::PassDayLogin(Ctx& ctx, json& data) {
    data = UserData(ctx.user);
    ctx.extra["notification"] =
        json::array({json{{"name", "OnServerPassDay"}, {"value", ctx.user.login_days}}});
    return true;
}

// Keeps the dumped text until NextMidnight gives another value, which happens when `now` passes
// midnight. The starting value -1 makes the first call build it.
std::string GameApi::ConfigsText(int64_t now) {
    const int64_t midnight = economy::NextMidnight(now);
    // Held during the build too, so requests arriving together after midnight build it once and
    // the others wait. The caller gets a copy, which a later rebuild cannot change.
    std::lock_guard lock(configs_mu_);
    if (midnight != configs_midnight_) {
        configs_text_ = economy::BuildConfigs(now).dump(-1, ' ', false, json::error_handler_t::replace);
        configs_midnight_ = midnight;
    }
    return configs_text_;
}

bool GameApi::Configs(Ctx& ctx, json& data) {
    data = economy::BuildConfigs(ctx.now);
    return true;
}

// Works in two passes: every order is checked first, then all are paid, so one malformed order
// refuses the whole request before the account is touched. An order for a customer that is not
// listed is no error; it is counted as skipped.
bool GameApi::Collect(Ctx& ctx, json& data) {
    const std::string* info = ctx.Param("collect_info");
    if (!info) return ctx.Fail(code::kBadRequest, "missing parameter collect_info");
    json orders = json::parse(*info, nullptr, false);
    if (orders.is_discarded() || !orders.is_array())
        return ctx.Fail(code::kBadRequest, "collect_info is not a JSON array");
    // Bounds the work, since each order may search all three lists.
    if (orders.size() > static_cast<size_t>(economy::kMaxCollectOrders)) {
        return ctx.Fail(code::kBadRequest, "collect_info has too many orders");
    }
    struct Order {
        int64_t customer_id;
        int64_t menu_id;
    };
    std::vector<Order> list;
    for (const auto& o : orders) {
        if (!o.is_object() || !o.contains("customer_id"))
            return ctx.Fail(code::kBadRequest, "collect_info order without customer_id");
        auto cid = ParseInteger(o["customer_id"]);
        // An order without menu_id reads as dish 0, which is no dish: the customer's own money and
        // coins are paid, but no dish income.
        auto mid = o.contains("menu_id") ? ParseInteger(o["menu_id"]) : std::optional<int64_t>(0);
        if (!cid || !mid) return ctx.Fail(code::kBadRequest, "collect_info order with a non-integer member");
        list.push_back({*cid, *mid});
    }
    User& u = ctx.user;
    int64_t chips = 0, money = 0, gold = 0;
    int collected = 0, skipped = 0;
    for (const auto& o : list) {
        // Pay only for customers the server granted and still lists; the figures are its own.
        std::optional<Customer> found;
        // The customer is copied out before erase makes the iterator invalid. Removing it is what
        // stops a second payment: a request naming customer 7 twice ends with collected 1 and
        // skipped 1.
        for (auto* l : {&u.ad, &u.free, &u.natural}) {
            auto it =
                std::find_if(l->begin(), l->end(), [&](const Customer& c) { return c.id == o.customer_id; });
            if (it != l->end()) {
                found = *it;
                l->erase(it);
                break;
            }
        }
        if (!found) {
            ++skipped;
            continue;
        }
        ++collected;
        money += found->red_bag;
        gold += found->bring_coins;
        // The range is tested before the id is used as an index, and level 0 means the dish is not
        // unlocked. If either test fails the customer still counts as collected, only without
        // chips.
        if (o.menu_id >= 1 && o.menu_id <= economy::kDishes && u.menu[o.menu_id - 1] > 0) {
            chips += economy::Tuning::Scaled(
                economy::ItemLevel(economy::Kind::Menu, static_cast<int>(o.menu_id), u.menu[o.menu_id - 1])
                    .income,
                hooks_.tuning.dish_income);
        }
    }
    // Doubling covers chips only, not money or gold, and has ended at the very second
    // double_timestamp names.
    bool doubled = ctx.now < u.double_timestamp;
    if (doubled) chips *= 2;
    u.chips += chips;
    u.money += money;
    u.gold += gold;
    u.recept += collected;
    u.collected_total += collected;
    // Runs after the served customers were removed, so the reply already lists their replacements.
    TopUpNatural(u);
    // An invited_by of 0 means nobody invited this player.
    if (collected > 0 && u.invited_by != 0) InviteProgress(u, collected, ctx.now);
    data = UserData(u);
    data["collect_result"] = json{{"customers", collected}, {"skipped", skipped},  {"chips", chips},
                                  {"money", money},         {"bring_coins", gold}, {"double", doubled}};
    return true;
}

// Adds one row per report. Parameters the client left out are stored as empty text, and the
// revenue is kept as sent, without being parsed. The statement runs in Handle's transaction, so it
// is committed together with the reward it belongs to.
void GameApi::RecordAd(Ctx& ctx, const std::string& endpoint_name) {
    auto p = [&](const char* n) {
        const std::string* v = ctx.Param(n);
        return v ? *v : std::string();
    };
    Stmt(store_.db(),
         "INSERT INTO ad_reports (user_id, endpoint, type, network_name, network_id, revenue, "
         "network_extra_id, at) "
         "VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
        .Bind(1, ctx.user.id)
        .Bind(2, endpoint_name)
        .Bind(3, p("type"))
        .Bind(4, p("network_name"))
        .Bind(5, p("network_id"))
        .Bind(6, p("revenue"))
        .Bind(7, p("network_extra_id"))
        .Bind(8, ctx.now)
        .Run();
}

// Pays the reward the `type` parameter selects. In the answer reward_type 2 means chips, 1 means
// money, and 0 stays for types that give customers or time. A limited type takes from its daily
// counter before it pays anything, so a refusal leaves the account unchanged.
bool GameApi::Reward(Ctx& ctx, json& data) {
    const std::string* type_text = ctx.Param("type");
    auto type = type_text ? ParseIntegerText(*type_text) : std::nullopt;
    if (!type) return ctx.Fail(code::kBadRequest, "missing or non-integer parameter type");
    User& u = ctx.user;
    int level = ShopLevelOf(u);
    int reward_type = 0;
    int64_t amount = 0;
    // The counter holds what is left for today. At 0 it is refused and not lowered further.
    auto take = [&](int& counter) {
        if (counter <= 0) return false;
        --counter;
        return true;
    };
    auto add_ad_customers = [&](int n) {
        // Adds only what fits: with room for 2 and n at 5, two customers are made and two ids
        // used. A full list leaves the loop without a turn.
        int room = economy::kAdCustomerCap - static_cast<int>(u.ad.size());
        for (int i = 0; i < std::min(n, room); ++i) {
            int64_t id = u.next_customer_id++;
            auto f = economy::MakeCustomer(economy::CustomerKind::Ad, u.id, id);
            u.ad.push_back({id, f.red_bag, f.bring_coins});
        }
    };
    const char* limit = "daily limit reached";
    switch (*type) {
        // Has no daily limit. Its counter goes up as a tally, even when the list had no room.
        case 1:  // advert customers
            add_ad_customers(hooks_.tuning.advert_customers);
            u.daily.customer_ad += 1;
            break;
        // Only the counter changes on the account; the answer carries no amount.
        case 2:  // automatic service
            if (!take(u.daily.auto_service)) return ctx.Fail(code::kDailyLimit, limit);
            break;
        case 3:  // double income
            if (!take(u.daily.double_income)) return ctx.Fail(code::kDailyLimit, limit);
            // A running period is extended and an ended one starts from now. At time 1000, an end
            // of 1300 becomes 1300 plus kDoubleSeconds, while an end of 400 becomes 1000 plus
            // kDoubleSeconds.
            u.double_timestamp = std::max(ctx.now, u.double_timestamp) + economy::kDoubleSeconds;
            break;
        case 4:  // god of money: chips
            if (!take(u.daily.god_money)) return ctx.Fail(code::kDailyLimit, limit);
            reward_type = 2;
            amount = economy::Tuning::Scaled(economy::NextGodMoney(level), hooks_.tuning.guest_rewards);
            u.chips += amount;
            break;
        case 5:  // publicity: customers
            if (!take(u.daily.publicity)) return ctx.Fail(code::kDailyLimit, limit);
            add_ad_customers(economy::NextPublicity(level));
            break;
        case 6:  // royal wine: money
            if (!take(u.daily.royal_wine)) return ctx.Fail(code::kDailyLimit, limit);
            reward_type = 1;
            amount = economy::Tuning::Scaled(economy::NextRoyalWine(level), hooks_.tuning.guest_rewards);
            u.money += amount;
            break;
        // No daily counter limits this type or the next one. At shop level 3 it gives 60 chips
        // before the tuning scale, and the next gives 30.
        case 7:  // lucky video
            reward_type = 2;
            amount = economy::Tuning::Scaled(20 * level, hooks_.tuning.advert_rewards);
            u.chips += amount;
            break;
        case 8:  // table cleaned
            reward_type = 2;
            amount = economy::Tuning::Scaled(10 * level, hooks_.tuning.advert_rewards);
            u.chips += amount;
            break;
        case 9:  // make-up difference: money
            if (!take(u.daily.makeup_difference)) return ctx.Fail(code::kDailyLimit, limit);
            reward_type = 1;
            amount =
                economy::Tuning::Scaled(economy::NextMakeupDifference(level), hooks_.tuning.guest_rewards);
            u.money += amount;
            break;
        case 10:  // lucky red packet from the ground
            if (!take(u.daily.lucky_red_bag)) return ctx.Fail(code::kDailyLimit, limit);
            reward_type = 1;
            // At shop level 4 this is 7 before scaling, against 200 for the super red packet
            // below.
            amount = economy::Tuning::Scaled(3 + level, hooks_.tuning.red_packets);
            u.money += amount;
            break;
        case 11:  // super red packet
            if (!take(u.daily.super_red_bag)) return ctx.Fail(code::kDailyLimit, limit);
            reward_type = 1;
            amount = economy::Tuning::Scaled(50 * level, hooks_.tuning.red_packets);
            u.money += amount;
            break;
        default:
            return ctx.Fail(code::kBadRequest, "unknown reward type");
    }
    // Reached only when the reward was given, so an unknown type or a used-up limit records no
    // advert.
    RecordAd(ctx, *endpoint_);
    data = UserData(u);
    data["reward_type"] = reward_type;
    data["reward_amount"] = amount;
    data["reward_bring_coins"] = 0;
    return true;
}

// Pays out the offline income and starts a new period. The mere presence of network_name, even
// empty, marks an advert watched for the double amount.
bool GameApi::Income(Ctx& ctx, json& data) {
    User& u = ctx.user;
    bool doubled = ctx.Param("network_name") != nullptr;
    // The cap inside IncomeNow applies before scaling and doubling, so a capped 300 at an
    // unchanged scale still pays 600 when doubled.
    int64_t amount = economy::Tuning::Scaled(IncomeNow(u, ctx.now), hooks_.tuning.offline_income);
    if (doubled) amount *= 2;
    u.chips += amount;
    // The bank and the clock are reset together: leaving either as it was would pay part of the
    // same income again.
    u.income = 0;
    u.last_income_timestamp = ctx.now;
    if (doubled) RecordAd(ctx, *endpoint_);
    data = UserData(u);
    data["reward_type"] = 2;
    data["reward_amount"] = amount;
    data["reward_bring_coins"] = 0;
    return true;
}

// Only records the advert and pays nothing; the account is still saved by Handle because the day
// may have rolled over.
bool GameApi::AdReport(Ctx& ctx, json& data) {
    RecordAd(ctx, *endpoint_);
    data = json::object();
    return true;
}

bool GameApi::AliSecurity(Ctx& ctx, json& data) {
    // This is a parameter of the request, separate from the session token in ctx.token that
    // identified the account.
    const std::string* token = ctx.Param("token");
    if (!token || token->empty()) return ctx.Fail(code::kBadRequest, "missing parameter token");
    // The risk-control token is a device credential: only its digest is kept.
    Stmt(store_.db(), "INSERT INTO security_tokens (user_id, token_hash, at) VALUES (?, ?, ?)")
        .Bind(1, ctx.user.id)
        .Bind(2, Sha256Hex(*token))
        .Bind(3, ctx.now)
        .Run();
    data = json::object();
    return true;
}

// All refusals come before the first change: kind, item id, maximum level, then price.
bool GameApi::LevelUp(Ctx& ctx, json& data) {
    const std::string* kind_text = ctx.Param("kind");
    const std::string* id_text = ctx.Param("id");
    economy::Kind kind;
    if (!kind_text || !economy::ParseKind(*kind_text, &kind))
        return ctx.Fail(code::kBadRequest, "kind must be menu, cook or decorate");
    auto id = id_text ? ParseIntegerText(*id_text) : std::nullopt;
    // Ids start at 1, and the arrays below are indexed with id - 1, so this test also guards the
    // access.
    if (!id || *id < 1 || *id > economy::ItemCount(kind))
        return ctx.Fail(code::kBadRequest, "unknown item id");
    User& u = ctx.user;
    // Points into ctx.user, so raising the level through it changes the account that Handle saves.
    int* level = kind == economy::Kind::Menu   ? &u.menu[*id - 1]
                 : kind == economy::Kind::Cook ? &u.cook[*id - 1]
                                               : &u.decorate[*id - 1];
    if (*level >= economy::kMaxLevel) return ctx.Fail(code::kMaxLevel, "maximum level reached");
    // Level 0 pays the unlock price listed at level 1. Above that, the price to leave a level is
    // listed at that level: going from 3 to 4 costs the upgrade price of level 3.
    int cost = *level == 0 ? economy::ItemLevel(kind, static_cast<int>(*id), 1).unlock
                           : economy::ItemLevel(kind, static_cast<int>(*id), *level).upgrade;
    if (u.chips < cost) return ctx.Fail(code::kNotEnough, "not enough chips");
    // Settle the offline income at the old rate before the rate changes.
    u.income = IncomeNow(u, ctx.now);
    u.last_income_timestamp = ctx.now;
    u.chips -= cost;
    *level += 1;
    data = UserData(u);
    data["upgrade_result"] = json{{"kind", *kind_text}, {"id", *id}, {"level", *level}, {"cost", cost}};
    return true;
}

// An empty array is valid, and so is an item without a type. Amounts are not checked here:
// MessageMark skips those it cannot credit.
bool MessageItemsValid(const json& items) {
    if (!items.is_array()) return false;
    for (const auto& it : items)
        if (!it.is_object() || (it.contains("type") && !it["type"].is_string())) return false;
    return true;
}

// Lists the messages not yet marked, in order of id, and changes nothing, so it can run on a
// reader.
bool GameApi::MessageList(Ctx& ctx, json& data) {
    Stmt s(store_.db(),
           "SELECT id, type, text, items FROM messages WHERE user_id = ? AND marked = 0 ORDER BY id");
    s.Bind(1, ctx.user.id);
    data = json::array();
    while (s.Step()) {
        json items = json::parse(s.Text(3), nullptr, false);
        // Unreadable items become an empty list, so the message itself is still shown.
        if (items.is_discarded() || !items.is_array()) items = json::array();
        data.push_back(
            json{{"id", s.Int(0)}, {"type", s.Text(1)}, {"text", s.Text(2)}, {"items", std::move(items)}});
    }
    return true;
}

// Marks a message as taken and credits its items. A message already marked is answered as a
// success too, with the account as it stands, so a client may repeat the call.
bool GameApi::MessageMark(Ctx& ctx, json& data) {
    const std::string* id_text = ctx.Param("message_id");
    auto id = id_text ? ParseIntegerText(*id_text) : std::nullopt;
    if (!id) return ctx.Fail(code::kBadRequest, "missing or non-integer parameter message_id");
    // The user id is part of the query, so a message of another account is answered as unknown.
    Stmt s(store_.db(), "SELECT items, marked FROM messages WHERE id = ? AND user_id = ?");
    s.Bind(1, *id).Bind(2, ctx.user.id);
    if (!s.Step()) return ctx.Fail(code::kBadRequest, "unknown message");
    std::string items_text = s.Text(0);
    bool marked = s.Int(1) != 0;
    if (!marked) {
        // Credit the message's items once; a repeated mark changes nothing.
        json items = json::parse(items_text, nullptr, false);
        if (items.is_array()) {
            for (const auto& it : items) {
                if (!it.is_object() || !it.contains("amount")) continue;
                auto amount = ParseInteger(it["amount"]);
                // A kind that is no text credits nothing (the control endpoint refuses such items).
                auto kind = it.find("type");
                std::string type = kind != it.end() && kind->is_string() ? kind->get<std::string>() : "";
                // A missing, negative or non-integer amount skips this item only; the remaining
                // ones are still credited.
                if (!amount || *amount < 0) continue;
                if (type == "money")
                    ctx.user.money += *amount;
                else if (type == "chips")
                    ctx.user.chips += *amount;
                else if (type == "bring_coins")
                    ctx.user.gold += *amount;
            }
        }
        // Shares the transaction with the SaveUser in Handle that writes the credited balances, so
        // a message is not marked without its credit being stored.
        Stmt(store_.db(), "UPDATE messages SET marked = 1 WHERE id = ?").Bind(1, *id).Run();
    }
    data = UserData(ctx.user);
    data["message_id"] = *id;
    return true;
}

}  // namespace devserver
