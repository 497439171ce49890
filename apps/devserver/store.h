// The devserver's records in SQLite: accounts with balances, granted customers, levels and
// daily counters, login tokens (kept only as SHA-256 digests), invites, redemptions, messages,
// advert reports and the general back-end's records.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "apps/devserver/db.h"
#include "apps/devserver/economy.h"

namespace devserver {

struct Customer {
    int64_t id = 0;
    int red_bag = 0;
    int bring_coins = 0;
};

struct User {
    int64_t id = 0;
    std::string nickname;
    std::string headimgurl;
    std::string udid;
    std::string invite_code;
    int64_t invited_by = 0;
    int64_t created_at = 0;
    bool deleted = false;

    int64_t chips = 0;
    int64_t money = 0;  // red-packet points
    int64_t gold = 0;   // "bring_coins"
    int recept = 0;
    int login_days = 0;
    int64_t last_login_day = -1;
    int64_t counters_day = -1;
    economy::Daily daily;
    int64_t next_customer_id = 1;
    int64_t double_timestamp = 0;
    int64_t last_income_timestamp = 0;
    int64_t income = 0;
    int64_t collected_total = 0;
    int64_t invite_cash_cents = 0;
    int task_claim_large = 0;
    std::array<int, 4> task_claim_small{};

    std::vector<Customer> natural, ad, free;
    std::array<int, economy::kDishes> menu{};
    std::array<int, economy::kChefs> cook{};
    std::array<int, economy::kDecorations> decorate{};
};

std::string Sha256Hex(std::string_view data);
std::string RandomHex(size_t bytes);

class Store {
public:
    bool Open(const std::string& data_dir, std::string* error);
    // A second connection to the file store of `data_dir` (opened by Open elsewhere) that only
    // reads: requests that change nothing are answered on it beside the writes.
    bool OpenReader(const std::string& data_dir, std::string* error);
    // A connection to the file store of `data_dir` that only copies the WAL into the database
    // (Checkpoint), so the writer's commits never wait for that copy and its fsyncs.
    bool OpenCheckpointer(const std::string& data_dir, std::string* error);
    // Copies what the WAL holds into the database as far as no reader still needs it (never
    // waiting for a writer or reader); false when SQLite refused.
    bool Checkpoint();
    void Close() { db_.Close(); }
    Db& db() { return db_; }

    std::optional<User> LoadUser(int64_t id);
    // Inserts a new account (fields of `user` other than id); returns it with its id, its
    // invite code "SZ<id>" and, when none was given, the nickname "玩家<id>".
    User CreateUser(User user, const std::string& identity_hash);
    std::optional<int64_t> UserByIdentity(const std::string& identity_hash);
    std::optional<int64_t> UserByInviteCode(const std::string& code);
    // Writes the account. With `loaded` (the same account as LoadUser gave it in this
    // transaction) only the customers and levels that differ from it are written.
    void SaveUser(const User& user, const User* loaded = nullptr);

    void AddToken(const std::string& token_hash, int64_t user_id, int64_t now);
    std::optional<int64_t> UserByToken(const std::string& token_hash);

    // Signed requests already applied, so a repeat is answered without being applied again.
    // None when this user's signature was not applied; else the answer first given, or "" when
    // only the signature is still kept (the answers of each user's last kAnswersKept requests are).
    static constexpr int kAnswersKept = 4;
    std::optional<std::string> AppliedAnswer(int64_t user_id, const std::string& signature);
    void RememberApplied(int64_t user_id, const std::string& signature, const std::string& endpoint,
                         const std::string& answer, int64_t now);
    // Forgets the requests applied before `at` (server clock).
    void ForgetAppliedBefore(int64_t at);

private:
    void Migrate();
    Db db_;
};

}  // namespace devserver
