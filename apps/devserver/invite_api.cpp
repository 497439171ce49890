// The referral endpoints: invite records, commission, redemption and their histories.
#include <algorithm>

#include "apps/devserver/game_api.h"

namespace devserver {

// Chooses the inviter from two sources, then records the link twice: in u.invited_by, which is set
// on the object in memory here, and as a row of invites. With no inviter found, or when the
// inviter is u itself, neither is written and the function returns quietly.
void GameApi::BindInvite(User& u, Ctx& ctx) {
    // A friend is bound to the inviter by an "invite_code" parameter of the first login, or else
    // by an earlier visit of the invite link from the same device.
    std::optional<int64_t> inviter;
    // A code that belongs to no account leaves inviter empty, so a mistyped code still falls
    // through to the visit lookup below.
    if (const std::string* code = ctx.Param("invite_code"); code && !code->empty()) {
        inviter = store_.UserByInviteCode(*code);
    }
    if (!inviter && !u.udid.empty()) {
        Stmt v(store_.db(),
               "SELECT inviter_id FROM invite_visits WHERE udid = ? ORDER BY created_at DESC LIMIT 1");
        v.Bind(1, u.udid);
        if (v.Step()) inviter = v.Int(0);
    }
    // The device's visits go whether or not one of them was used, and before the early return.
    // Left in place, they could bind a later account with the same udid and would still be listed
    // as pending by InviteRecord.
    if (!u.udid.empty()) Stmt(store_.db(), "DELETE FROM invite_visits WHERE udid = ?").Bind(1, u.udid).Run();
    if (!inviter || *inviter == u.id) return;
    u.invited_by = *inviter;
    // OR IGNORE skips a row that would break a uniqueness rule of the table instead of raising an
    // error, so a repeated binding does not fail the login.
    Stmt(store_.db(), "INSERT OR IGNORE INTO invites (invitee_id, inviter_id, created_at) VALUES (?, ?, ?)")
        .Bind(1, u.id)
        .Bind(2, *inviter)
        .Bind(3, UtcText(ctx.now))
        .Run();
}

// True means that the code belongs to an account, not that a visit was stored: without a udid
// there is nothing to match a later login against, so no row is written. A store error is reported
// as false, which InviteLanding answers in the same way as an unknown code.
bool GameApi::RecordInviteVisit(const std::string& code, const std::string& udid) {
    try {
        auto inviter = store_.UserByInviteCode(code);
        if (!inviter) return false;
        if (udid.empty()) return true;
        Stmt(store_.db(),
             "INSERT OR IGNORE INTO invite_visits (inviter_id, udid, created_at) VALUES (?, ?, ?)")
            .Bind(1, *inviter)
            .Bind(2, udid)
            .Bind(3, UtcText(hooks_.now()))
            .Run();
        return true;
    } catch (const DbError&) {
        return false;
    }
}

namespace {
void AddCash(Db& db, int64_t user_id, const std::string& type, const std::string& guest, int64_t cents,
             int64_t now) {
    // The balance and the history must move by the same amount, so both are written here. No
    // transaction is opened: the two writes stand or fall together only inside one that the caller
    // holds.
    int64_t day = economy::DayIndex(now);
    Stmt(db, "UPDATE users SET invite_cash_cents = invite_cash_cents + ? WHERE id = ?")
        .Bind(1, cents)
        .Bind(2, user_id)
        .Run();
    // Commission is kept as one entry per friend and day; other entries stand alone.
    if (type == "commission") {
        // Tries to grow today's entry before adding one. A friend who earns 30 cents and later 20
        // on the same day leaves one row of 50, while the next day's first commission finds no row
        // to update and inserts its own.
        Stmt up(db,
                "UPDATE cash_history SET amount_cents = amount_cents + ? "
                "WHERE user_id = ? AND type = ? AND guest = ? AND day = ?");
        up.Bind(1, cents).Bind(2, user_id).Bind(3, type).Bind(4, guest).Bind(5, day);
        up.Run();
        // The count belongs to the update just run, so no other write may come between the two
        // lines.
        if (db.Changes() > 0) return;
    }
    Stmt(db,
         "INSERT INTO cash_history (user_id, type, guest, amount_cents, day, created_at) VALUES (?, ?, ?, ?, "
         "?, ?)")
        .Bind(1, user_id)
        .Bind(2, type)
        .Bind(3, guest)
        .Bind(4, cents)
        .Bind(5, day)
        .Bind(6, UtcText(now))
        .Run();
}

// Counts in the table and not from a loaded user, so InviteProgress, which marks the friend's row
// first, gets a count that includes the friend activated a moment ago.
int ActiveInvites(Db& db, int64_t inviter) {
    Stmt s(db, "SELECT COUNT(*) FROM invites WHERE inviter_id = ? AND active = 1");
    s.Bind(1, inviter);
    return s.Step() ? static_cast<int>(s.Int(0)) : 0;
}
}  // namespace

// Pays f's inviter for `collected` items: commission on each, a single activation reward when f's
// total reaches the target, and then whichever tasks the new number of active friends completes.
// The target is tested on f.collected_total as passed in, so the caller must add the present
// collection to it first. A user without an invites row earns nobody anything.
void GameApi::InviteProgress(const User& f, int collected, int64_t now) {
    Db& db = store_.db();
    Stmt s(db, "SELECT inviter_id, active FROM invites WHERE invitee_id = ?");
    s.Bind(1, f.id);
    if (!s.Step()) return;
    int64_t inviter = s.Int(0);
    bool was_active = s.Int(1) != 0;
    std::string guest = std::to_string(f.id);
    int64_t commission = economy::kCommissionCents * collected;
    AddCash(db, inviter, "commission", guest, commission, now);
    int64_t reward = commission;
    // was_active is what makes the activation reward a single payment: f's total stays above the
    // target afterwards, and later collections bring commission alone.
    bool activated = !was_active && f.collected_total >= economy::kInviteTarget;
    if (activated) {
        AddCash(db, inviter, "active", guest, economy::kActivationCents, now);
        reward += economy::kActivationCents;
    }
    // MAX keeps an activated friend active when an ordinary collection passes 0. This update has
    // to run before ActiveInvites counts the rows, or the new friend would be missing from the
    // task targets.
    Stmt(db,
         "UPDATE invites SET reward_cents = reward_cents + ?, active = MAX(active, ?) WHERE invitee_id = ?")
        .Bind(1, reward)
        .Bind(2, activated ? 1 : 0)
        .Bind(3, f.id)
        .Run();
    if (!activated) return;
    // Tasks pay once each when the count of activated friends reaches their target.
    auto owner = store_.LoadUser(inviter);
    if (!owner) return;
    int active = ActiveInvites(db, inviter);
    // Rebuilt as one character per small task, in the order of kSmallTasks; claims of 1, 1 and 0
    // become "110". RefreshInviteFields reads the text back by position, so reordering the tasks
    // would move claims already made.
    std::string small;
    for (size_t i = 0; i < owner->task_claim_small.size(); ++i) {
        // The test is "at least" and not "exactly", so one activation can pay several unclaimed
        // tasks, and the claim flag keeps each from being paid again.
        if (!owner->task_claim_small[i] && active >= economy::kSmallTasks[i].target) {
            owner->task_claim_small[i] = 1;
            AddCash(db, inviter, "task", economy::kSmallTasks[i].key, economy::kSmallTasks[i].cents, now);
        }
        small += owner->task_claim_small[i] ? '1' : '0';
    }
    int large = owner->task_claim_large;
    if (!large && active >= economy::kLargeTask.target) {
        large = 1;
        AddCash(db, inviter, "task", "large", economy::kLargeTask.cents, now);
    }
    // Writes the two claim columns and nothing else. owner was loaded before the task payments, so
    // its copy of the invite cash may already be behind the table.
    Stmt(db, "UPDATE users SET task_claim_small = ?, task_claim_large = ? WHERE id = ?")
        .Bind(1, small)
        .Bind(2, large)
        .Bind(3, inviter)
        .Run();
}

// Builds the invite block of an answer from the tables and from u. The cash balance and the task
// claims are taken from u as it stands, so the endpoints below refresh those fields before calling
// this.
json GameApi::InviteRecord(const User& u, int64_t now) {
    Db& db = store_.db();
    int64_t day = economy::DayIndex(now);
    json invites = json::array();
    Stmt s(db,
           "SELECT i.invitee_id, i.created_at, i.active, i.reward_cents, u.nickname, u.headimgurl, "
           "u.collected_total, "
           "(SELECT COUNT(*) FROM redeem_history r WHERE r.user_id = i.invitee_id), "
           "(SELECT COALESCE(SUM(c.amount_cents), 0) FROM cash_history c "
           "  WHERE c.user_id = i.inviter_id AND c.guest = CAST(i.invitee_id AS TEXT) AND c.day = ?) "
           "FROM invites i JOIN users u ON u.id = i.invitee_id WHERE i.inviter_id = ? ORDER BY i.created_at, "
           "i.invitee_id");
    // The day's placeholder sits in the subquery, ahead of the inviter's in the SQL text, which
    // makes it number 1. That subquery compares guest with the friend's id as text because AddCash
    // stores it so.
    s.Bind(1, day).Bind(2, u.id);
    while (s.Step()) {
        // Progress stops at the target: a friend who has collected more shows as complete and not
        // beyond it.
        invites.push_back(json{{"user_id", std::to_string(s.Int(0))},
                               {"progress", std::min<int64_t>(s.Int(6), economy::kInviteTarget)},
                               {"target", economy::kInviteTarget},
                               {"nickname", s.Text(4)},
                               {"headimgurl", s.Text(5)},
                               {"active", s.Int(2)},
                               {"assist", s.Int(7)},
                               {"reward_money", Yuan(s.Int(3))},
                               {"daily_reward_money", Yuan(s.Int(8))},
                               {"not_register", false},
                               {"created_at", s.Text(1)}});
    }
    // Visits not yet followed by a login on that device. They carry the same keys as the
    // registered friends, with empty or zero values and not_register set, so both lists have one
    // shape.
    json pending = json::array();
    Stmt v(db, "SELECT created_at FROM invite_visits WHERE inviter_id = ? ORDER BY created_at");
    v.Bind(1, u.id);
    while (v.Step()) {
        pending.push_back(json{{"user_id", ""},
                               {"progress", 0},
                               {"target", economy::kInviteTarget},
                               {"nickname", ""},
                               {"headimgurl", ""},
                               {"active", 0},
                               {"assist", 0},
                               {"reward_money", 0.0},
                               {"daily_reward_money", 0.0},
                               {"not_register", true},
                               {"created_at", v.Text(0)}});
    }
    int64_t today = 0;
    Stmt t(db, "SELECT COALESCE(SUM(amount_cents), 0) FROM cash_history WHERE user_id = ? AND day = ?");
    t.Bind(1, u.id).Bind(2, day);
    if (t.Step()) today = t.Int(0);
    json chance = json::object();
    for (const auto& o : economy::kRedeemOptions) {
        Stmt c(db, "SELECT COUNT(*) FROM redeem_history WHERE user_id = ? AND option_key = ? AND day = ?");
        c.Bind(1, u.id).Bind(2, o.key).Bind(3, day);
        int used = c.Step() ? static_cast<int>(c.Int(0)) : 0;
        // What is left of the day's redemptions, held at 0 so that a per_day lowered below the
        // number already used does not give a negative count: a limit of 1 with 3 used gives 0.
        chance[o.key] = std::max(0, o.per_day - used);
    }
    json small = json::object();
    for (size_t i = 0; i < u.task_claim_small.size(); ++i)
        small[economy::kSmallTasks[i].key] = u.task_claim_small[i];
    std::string invite_by = u.invited_by ? std::to_string(u.invited_by) : "";
    return json{{"invites", std::move(invites)},
                {"invites_not_register", std::move(pending)},
                {"invite_code", u.invite_code},
                {"invite_url", hooks_.invite_base() + u.invite_code},
                {"invite_by", invite_by},
                {"invite_cash", Yuan(u.invite_cash_cents)},
                {"invite_cash_today", Yuan(today)},
                {"invite_success", ActiveInvites(db, u.id)},
                {"task_claim_large", u.task_claim_large},
                {"redeem_chance", std::move(chance)},
                {"task_claim_small", std::move(small)}};
}

namespace {
// Invite cash and task claims are changed by other accounts' requests: read them fresh.
void RefreshInviteFields(Db& db, User& u) {
    Stmt s(db, "SELECT invite_cash_cents, task_claim_large, task_claim_small FROM users WHERE id = ?");
    s.Bind(1, u.id);
    if (!s.Step()) return;
    u.invite_cash_cents = s.Int(0);
    u.task_claim_large = static_cast<int>(s.Int(1));
    std::string small = s.Text(2);
    // A stored text shorter than the array leaves the remaining flags as they were loaded, and
    // surplus characters are ignored.
    for (size_t k = 0; k < u.task_claim_small.size() && k < small.size(); ++k)
        u.task_claim_small[k] = small[k] == '1';
}
}  // namespace

bool GameApi::InviteInfo(Ctx& ctx, json& data) {
    RefreshInviteFields(store_.db(), ctx.user);
    data = json{{"custom_invite", InviteRecord(ctx.user, ctx.now)}};
    return true;
}

// Checks the option, then the day's limit, then the balance; each refusal comes before the debit
// and the insert, so a refused request changes neither.
bool GameApi::InviteRedeem(Ctx& ctx, json& data) {
    const std::string* order = ctx.Param("order");
    auto n = order ? ParseIntegerText(*order) : std::nullopt;
    const economy::RedeemOption* option = nullptr;
    if (n) {
        for (const auto& o : economy::kRedeemOptions) {
            if (std::to_string(*n) == o.key) option = &o;
        }
    }
    if (!option) return ctx.Fail(code::kBadRequest, "unknown redeem option");
    Db& db = store_.db();
    RefreshInviteFields(db, ctx.user);
    int64_t day = economy::DayIndex(ctx.now);
    Stmt c(db, "SELECT COUNT(*) FROM redeem_history WHERE user_id = ? AND option_key = ? AND day = ?");
    c.Bind(1, ctx.user.id).Bind(2, option->key).Bind(3, day);
    if ((c.Step() ? c.Int(0) : 0) >= option->per_day)
        return ctx.Fail(code::kDailyLimit, "no redeem chance left today");
    if (ctx.user.invite_cash_cents < option->cents)
        return ctx.Fail(code::kNotEnough, "not enough invite cash");
    // Both the debit and the history row must precede InviteRecord below, which reports the
    // balance from this same user object and counts today's rows for the remaining chances.
    ctx.user.invite_cash_cents -= option->cents;
    std::string at = UtcText(ctx.now);
    Stmt(db,
         "INSERT INTO redeem_history (user_id, option_key, cents, status, day, created_at, updated_at) "
         "VALUES (?, ?, ?, 1, ?, ?, ?)")
        .Bind(1, ctx.user.id)
        .Bind(2, option->key)
        .Bind(3, option->cents)
        .Bind(4, day)
        .Bind(5, at)
        .Bind(6, at)
        .Run();
    data = json{{"custom_invite", InviteRecord(ctx.user, ctx.now)}};
    return true;
}

bool GameApi::InviteRedeemHistory(Ctx& ctx, json& data) {
    json list = json::array();
    Stmt s(store_.db(),
           "SELECT cash_id, status, cents, created_at, updated_at FROM redeem_history WHERE user_id = ? "
           "ORDER BY cash_id DESC");
    s.Bind(1, ctx.user.id);
    while (s.Step()) {
        list.push_back(json{{"cash_id", s.Int(0)},
                            {"status", s.Int(1)},
                            {"money", Yuan(s.Int(2))},
                            {"created_at", s.Text(3)},
                            {"updated_at", s.Text(4)}});
    }
    data = json{{"custom_invite_redeem_history", std::move(list)}};
    return true;
}

bool GameApi::InviteCashHistory(Ctx& ctx, json& data) {
    json list = json::array();
    // Newest entry first, by id. A commission entry that grew during the day keeps its first
    // created_at and its place, because AddCash updates the amount alone.
    Stmt s(
        store_.db(),
        "SELECT type, guest, amount_cents, created_at FROM cash_history WHERE user_id = ? ORDER BY id DESC");
    s.Bind(1, ctx.user.id);
    while (s.Step()) {
        list.push_back(json{{"type", s.Text(0)},
                            {"guest", s.Text(1)},
                            {"amount", Yuan(s.Int(2))},
                            {"created_at", s.Text(3)}});
    }
    data = json{{"custom_invite_cash_history", std::move(list)}};
    return true;
}

// Returns nothing on success and the reason for a refusal otherwise. All refusals come before the
// first write.
std::optional<std::string> GameApi::GiveAccount(const AccountGift& gift) {
    if (gift.commission_cents < 0) return "commission must not be negative";
    if (gift.friends < 0 || gift.friends > kMaxGiftFriends)
        return "friends must be 0 to " + std::to_string(kMaxGiftFriends);
    const int64_t now = hooks_.now();
    Db& db = store_.db();
    Transaction tx(db);
    auto user = store_.LoadUser(gift.user_id);
    if (!user || user->deleted) return "unknown user";
    if (!gift.avatar.empty()) user->headimgurl = gift.avatar;
    if (!gift.nickname.empty()) user->nickname = gift.nickname;
    store_.SaveUser(*user);
    // Friends are accounts of their own, bound to this one and activated as a friend who played
    // would be; each has a name and the inviter's commission for the visit's records.
    Stmt n(db, "SELECT COUNT(*) FROM invites WHERE inviter_id = ?");
    n.Bind(1, user->id);
    // Friends are numbered on from the invites already there: with 4 present, the first new one is
    // hashed as number 5. The random part keeps the hashes apart even if a number comes up again.
    const int64_t before = n.Step() ? n.Int(0) : 0;
    std::string first_friend;
    for (int i = 0; i < gift.friends; ++i) {
        User f;
        f.created_at = now;
        f.last_income_timestamp = now;
        f.invited_by = user->id;
        f.collected_total = economy::kInviteTarget;
        f.headimgurl = gift.avatar;
        auto m = economy::StartMenu();
        auto c = economy::StartCook();
        auto d = economy::StartDecorate();
        // The starting sets cover the front of f's arrays, which must be at least as long; entries
        // beyond them keep the values a new User has.
        std::copy(m.begin(), m.end(), f.menu.begin());
        std::copy(c.begin(), c.end(), f.cook.begin());
        std::copy(d.begin(), d.end(), f.decorate.begin());
        f = store_.CreateUser(std::move(f), Sha256Hex("friend:" + std::to_string(user->id) + ":" +
                                                      std::to_string(before + i + 1) + ":" + RandomHex(8)));
        if (first_friend.empty()) first_friend = std::to_string(f.id);
        Stmt(db,
             "INSERT INTO invites (invitee_id, inviter_id, created_at, active, reward_cents) "
             "VALUES (?, ?, ?, 1, ?)")
            .Bind(1, f.id)
            .Bind(2, user->id)
            .Bind(3, UtcText(now))
            .Bind(4, economy::kActivationCents)
            .Run();
        AddCash(db, user->id, "active", std::to_string(f.id), economy::kActivationCents, now);
    }
    // The commission is entered under the first friend made here, or under guest "0" when none was
    // made. AddCash merges by guest and day, so two gifts without friends on one day share an
    // entry.
    if (gift.commission_cents > 0)
        AddCash(db, user->id, "commission", first_friend.empty() ? std::string("0") : first_friend,
                gift.commission_cents, now);
    tx.Commit();
    return std::nullopt;
}

}  // namespace devserver
