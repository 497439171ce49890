// The invite controller's model: reading records (and broken ones), splitting the friends,
// the record callback, server times in the World's zone, the nicknames of the notices and the
// queries before and after a record.
#include <gtest/gtest.h>

#include <set>

#include "invite/invite_controller.h"
#include "tests/invite/invite_world.h"

using namespace sizzle;
using invitetest::Friend;
using invitetest::json;
using invitetest::Record;

TEST(InviteRecord, ReadsTheRecordAndBothMaps) {
    // nlohmann turns a brace list into an object when each element is a pair starting with a
    // string, and into an array otherwise. So the chances become an object here, and the single
    // friend an array of one.
    auto r = Record({{"invites", {Friend("11", 1)}},
                     {"invite_code", "SZ1"},
                     {"invite_url", "http://127.0.0.1:1/invite/SZ1"},
                     {"invite_cash", 1.5},
                     {"invite_success", 1},
                     {"redeem_chance", {{"1", 1}, {"2", 0.6}, {"3", "2"}}},
                     {"task_claim_small", {{"1", 1}, {"2", 0}}}});
    ASSERT_TRUE(r);
    const CustomInviteBean& c = r->custom_invite;
    EXPECT_EQ(c.invite_url, "http://127.0.0.1:1/invite/SZ1");
    EXPECT_FLOAT_EQ(c.invite_cash, 1.5f);
    ASSERT_EQ(c.invites.size(), 1u);
    EXPECT_EQ(c.invites[0].nickname, "好友11");
    // ASSERT rather than EXPECT, because the next check dereferences the map.
    ASSERT_TRUE(c.redeem_chance);
    // The fraction 0.6 becomes 1 instead of being cut to 0, and the string "2" is read as the
    // number 2.
    EXPECT_EQ(*c.redeem_chance, (std::map<std::string, int>{{"1", 1}, {"2", 1}, {"3", 2}}))
        << "tolerant integers";
    EXPECT_EQ(c.task_claim_small, (std::map<std::string, int>{{"1", 1}, {"2", 0}}));
}

TEST(InviteRecord, BrokenDataGivesNoRecordOrKeepsDefaults) {
    sizzle::testing::TestWorld w;
    // Not a record at all: none, and the failure is logged.
    for (const json& bad :
         {json("text"), json::array({1}), json{{"custom_invite", "x"}}, json{{"custom_invite", 3}}}) {
        // Emptied for each case, so a message logged for an earlier one cannot satisfy the check
        // below.
        w->log().ClearCaptured();
        EXPECT_FALSE(InviteInfoBean::ParamBean(bad)) << bad.dump();
        EXPECT_TRUE(w->log().Contains(">>>>>json转model失败: ")) << bad.dump();
    }
    // Members of the wrong kind keep their defaults; the rest is read.
    auto r = Record({{"invite_cash", "lots"},
                     {"invites", "none"},
                     {"invite_success", 2},
                     {"redeem_chance", json::array({1, 2})},
                     {"invite_url", nullptr}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->custom_invite.invite_cash, 0);
    EXPECT_TRUE(r->custom_invite.invites.empty());
    // The valid count is read even though the members around it are of the wrong kind.
    EXPECT_EQ(r->custom_invite.invite_success, 2);
    // The map is absent here, not present and empty, so code that uses it has to test for it
    // first.
    EXPECT_FALSE(r->custom_invite.redeem_chance) << "no chances without an object";
    EXPECT_EQ(r->custom_invite.invite_url, "");
    // A friend entry that is not an object leaves a default friend in its place.
    auto odd = Record({{"invites", json::array({7, Friend("12", 1)})}});
    ASSERT_TRUE(odd);
    // The 7 keeps its slot, so friend 12 stays at index 1 and the entries after a broken one do
    // not shift.
    ASSERT_EQ(odd->custom_invite.invites.size(), 2u);
    EXPECT_EQ(odd->custom_invite.invites[1].user_id, "12");
}

// Only `active` 1 counts as a success; 0 and 2 both land in the in-progress list, followed by the
// friends from invites_not_register.
TEST(InviteController, SplitsFriendsAndCallsTheRecordCallbackEveryTime) {
    invitetest::InviteWorld u;
    InviteController* c = u.controller();
    ASSERT_NE(c, nullptr);
    int calls = 0;
    c->FetchInviteInfo([&](const std::shared_ptr<InviteInfoBean>&) { ++calls; });  // no client: nothing sent
    json pending = Friend("20", 0);
    // The record itself says false, yet "20?" is expected below: the controller sets the flag from
    // the list the friend came in, not from this member.
    pending["not_register"] = false;
    c->OnFetchInfo(Record({{"invites", {Friend("1", 1), Friend("2", 0), Friend("3", 2)}},
                           {"invites_not_register", {pending}}}));
    std::vector<std::string> ok, ing;
    for (auto& f : c->GetInviteSuccessList()) ok.push_back(f.user_id);
    for (auto& f : c->GetInviteIngList()) ing.push_back(f.user_id + (f.not_register ? "?" : ""));
    EXPECT_EQ(ok, (std::vector<std::string>{"1"}));
    EXPECT_EQ(ing, (std::vector<std::string>{"2", "3", "20?"}));
    // The single call comes from OnFetchInfo; the fetch without a client made none.
    EXPECT_EQ(calls, 1);

    // An empty record replaces the earlier friends, so both lists must be empty afterwards and not
    // keep the previous entries.
    c->OnFetchInfo(Record({{"invites", json::array()}}));
    EXPECT_EQ(calls, 2) << "the callback stays for later records";
    EXPECT_TRUE(c->GetInviteSuccessList().empty());
    EXPECT_TRUE(c->GetInviteIngList().empty());
}

// Before a record the queries answer with an empty link, zero money and null data, so screens can
// ask at any time but must check the pointers.
TEST(InviteController, QueriesBeforeAndAfterARecord) {
    invitetest::InviteWorld u;
    InviteController* c = u.controller();
    EXPECT_EQ(c->GetInviteUrl(), "");
    EXPECT_EQ(c->GetInviteMoney(), 0);
    EXPECT_EQ(c->GetRedeemData(), nullptr);
    EXPECT_FALSE(c->GetInviteRHistories());
    c->config.large_task = {5.9f, 20};
    // invite_success is 3 while just one friend is listed, which shows below that the progress
    // uses the server's count and not the list's length.
    c->OnFetchInfo(Record({{"invite_success", 3}, {"invites", {Friend("9", 1, "阿九")}}}));
    EXPECT_EQ(c->GetInviteUrl(), "") << "a record without a link";
    // The 3 comes from the record, the 5 is the configured 5.9 cut to a whole number, and 20 is
    // passed on as a float.
    EXPECT_EQ(c->GetLargeTaskProcess(), std::make_tuple(3, 5, 20.0f));
    ASSERT_NE(c->GetFriendsNameByID("9"), nullptr);
    EXPECT_EQ(c->GetFriendsNameByID("9")->nickname, "阿九");
    // An unknown id gives null, not a default friend.
    EXPECT_EQ(c->GetFriendsNameByID("10"), nullptr);
}

TEST(InviteController, ANewControllerReplacesTheEarlierOne) {
    invitetest::InviteWorld u;
    InviteController* first = u.controller();
    auto* second = engine::GameObject::Create("Other")->AddComponent<InviteController>();
    // The instance and the removal are checked after a frame has passed, not straight after
    // AddComponent.
    u.Frame();
    EXPECT_EQ(InviteController::Instance(), second);
    // Asked of the root object, because `first` may point to a destroyed component by now and must
    // not be dereferenced.
    EXPECT_EQ(u.root->GetComponent<InviteController>(), nullptr) << "the earlier one is gone";
    (void)first;
}

TEST(InviteController, NoticeNamesShowOneCharacter) {
    invitetest::InviteWorld u;
    InviteController* c = u.controller();
    ASSERT_EQ(c->names.size(), InviteController::kNameCount);
    // A set drops duplicates, so equal sizes mean that each nickname is different.
    EXPECT_EQ(std::set<std::string>(c->names.begin(), c->names.end()).size(), c->names.size())
        << "no repeats";
    std::set<std::string> seen;
    for (int i = 0; i < 500; ++i) {
        std::string n = c->GetOneUserName();
        // At least one byte of name plus "xxx"; this also keeps the substr below from starting
        // before the string.
        ASSERT_GE(n.size(), 4u);
        ASSERT_EQ(n.substr(n.size() - 3), "xxx");
        std::string head = n.substr(0, n.size() - 3);
        bool known = false;
        // rfind with position 0 is a prefix test. The head must also be shorter than the nickname,
        // so a name shown in full would not count as known.
        for (const std::string& name : c->names)
            known |= name.rfind(head, 0) == 0 && head.size() < name.size();
        ASSERT_TRUE(known) << n << " is not the first character of a nickname";
        // Sizes are in bytes: a common Chinese character takes three in UTF-8, so a whole notice
        // name is six bytes long.
        ASSERT_EQ(head.size(), 3u) << "one Chinese character";
        seen.insert(head);
    }
    // The names are random, so the test asks for more than 30 different heads in 500 draws and not
    // for an exact number.
    EXPECT_GT(seen.size(), 30u) << "drawn across the list";
}

TEST(InviteTime, ServerTimesReadInTheWorldsZone) {
    struct Case {
        const char* zone;
        const char* in;
        const char* out;
    };
    // Times without an offset are read as UTC: 20:30:15 on 31 December plus Shanghai's eight hours
    // is 04:30:15 on 1 January. With +08:00 the offset is taken off first, so 08:00 comes back as
    // 08:00. A bare date means midnight, fractions of a second are dropped, and an empty string
    // stays empty.
    for (const Case& k : {
             Case{"Asia/Shanghai", "2024-01-01 00:00:00", "2024-01-01 08:00:00"},
             Case{"Asia/Shanghai", "2024-12-31 20:30:15", "2025-01-01 04:30:15"},
             Case{"Asia/Shanghai", "2024-01-01T00:00:00Z", "2024-01-01 08:00:00"},
             Case{"Asia/Shanghai", "2024-01-01T08:00:00+08:00", "2024-01-01 08:00:00"},
             Case{"Asia/Shanghai", "2024/3/5 7:08", "2024-03-05 15:08:00"},
             Case{"Asia/Shanghai", "2024-03-05", "2024-03-05 08:00:00"},
             Case{"Asia/Shanghai", "2024-03-05 10:00:00.250", "2024-03-05 18:00:00"},
             Case{"UTC", "2024-02-29 23:59:59", "2024-02-29 23:59:59"},
             // Summer time of the moment itself, not of 1970.
             Case{"Europe/Berlin", "2024-07-01 12:00:00", "2024-07-01 14:00:00"},
             Case{"Europe/Berlin", "2024-01-01 12:00:00", "2024-01-01 13:00:00"},
             Case{"Asia/Shanghai", "", ""},
         }) {
        // A fresh world for each case, so that no zone carries over from the one before.
        sizzle::testing::TestWorld w;
        w->SetTimeZone(k.zone);
        EXPECT_EQ(InviteController::ConvertUtcTime2LocalTime(k.in), k.out) << k.zone << " " << k.in;
    }
}

TEST(InviteTime, UnreadableTimesCountAsTheEarliestDate) {
    sizzle::testing::TestWorld w;
    // UTC adds no offset, so the expected text is the earliest date itself.
    w->SetTimeZone("UTC");
    // Dates and times out of range are rejected whole and not rolled over: 30 February does not
    // become 1 March, nor 24:00 the next day. Trailing text, a two-digit year and an impossible
    // offset fail in the same way.
    for (const char* bad :
         {"yesterday", "2024-02-30 00:00:00", "2024-13-01", "2024-01-01 24:00:00", "2024-01-01 10:61",
          "2024-01-01 10:00:00 junk", "99-01-01", "2024-01-01+99:00", "\x01\xff"}) {
        EXPECT_EQ(InviteController::ConvertUtcTime2LocalTime(bad), "0001-01-01 00:00:00") << bad;
    }
}
