// The server's rules at their edges: which dishes a collection pays, how exactly a signature must
// match on both routes, and the cap of the advert customers an account holds.
#include <gtest/gtest.h>

#include "dev_client.h"

using devtest::Answer;
using devtest::GameClient;
using devtest::json;
using devtest::ParamList;

namespace {

// Each test gets its own server and one account logged in to it. Requests go through client, which
// signs them, while the account is read back straight from the server, so a test compares what the
// server holds with what it answered. GiveChips feeds the account, and Info and Everything read it
// before or after a request.
class Rules : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(s.ok) << s.error;
        client = std::make_unique<GameClient>(s.server, devtest::DevKeys().auth_key);
        login = client->Login("rules");
        ASSERT_TRUE(login.is_object());
        uid = std::to_string(login["user_id"].get<int64_t>());
    }
    json Info() { return json::parse(s.server.UserState(uid))["game_info"]; }
    // Chips come in as a message with a reward attached, credited when the message is marked. A
    // failed assertion here leaves this helper but not the test that called it.
    void GiveChips(int64_t chips) {
        int64_t id = s.server.AddMessage(uid, "gift", "chips",
                                         json::array({json{{"type", "chips"}, {"amount", chips}}}).dump());
        ASSERT_EQ(client->Post("message/mark", {{"message_id", std::to_string(id)}}).code(), 0);
    }
    // Two of these texts compare equal only if the account's state and chips are the same, which
    // is how a refused request is shown to have changed nothing.
    std::string Everything() {
        auto b = s.server.GetBalances(uid).value_or(devserver::Balances{});
        return s.server.UserState(uid) + " " + std::to_string(b.chips);
    }

    // Declared before client, so that on teardown the client goes first, while the server it was
    // built on still exists.
    devtest::Started s;
    std::unique_ptr<GameClient> client;
    json login;
    std::string uid;
};

const ParamList kAdvert = {{"type", "1"},
                           {"network_name", "dev"},
                           {"network_id", "u1"},
                           {"revenue", "0.01"},
                           {"network_extra_id", "x"}};

TEST_F(Rules, ACollectionPaysEachOwnedDishAndNothingOutsideTheMenu) {
    GiveChips(10'000'000);
    // Dishes 1 and 2 are not bought, yet are expected to pay below: the test relies on a new
    // account owning both at level 1.
    for (int dish = 3; dish <= 8; ++dish)
        ASSERT_EQ(client->Post("game/upgrade", {{"kind", "menu"}, {"id", std::to_string(dish)}}).code(), 0)
            << "dish " << dish;
    // Dish d at level 1 earns 4 + 3 (d - 1) chips; ids outside 1..8 name no dish.
    for (int menu_id = 0; menu_id <= 9; ++menu_id) {
        // Read afresh each round, so that the order names a customer listed now and not one an
        // earlier round collected.
        const json customer = Info()["natural_customer"][0];
        // Dish 1 pays 4, dish 3 pays 4 + 3 * 2 = 10 and dish 8 pays 25, while ids 0 and 9 pay 0.
        const int64_t expected = menu_id >= 1 && menu_id <= 8 ? 4 + 3 * (menu_id - 1) : 0;
        json orders = json::array({json{{"way", 1}, {"customer_id", customer["id"]}, {"menu_id", menu_id}}});
        Answer a = client->Post("game/collect", {{"collect_info", orders.dump()}});
        ASSERT_EQ(a.code(), 0) << a.body;
        // The customer counts as served and leaves the red bag whatever the menu id; the dish
        // decides the chips alone.
        EXPECT_EQ(a.data()["collect_result"]["customers"], 1) << "menu_id " << menu_id;
        EXPECT_EQ(a.data()["collect_result"]["chips"], expected) << "menu_id " << menu_id;
        EXPECT_EQ(a.data()["collect_result"]["money"], customer["red_bag"]) << "menu_id " << menu_id;
    }
}

TEST_F(Rules, AnUnownedDishPaysNoChips) {
    const json customer = login["game_info"]["natural_customer"][0];
    // Dish 8 is on the menu and would pay 25 at level 1, so the 0 comes from not owning it, not
    // from an id out of range.
    json orders = json::array({json{{"way", 1}, {"customer_id", customer["id"]}, {"menu_id", 8}}});
    Answer a = client->Post("game/collect", {{"collect_info", orders.dump()}});
    ASSERT_EQ(a.code(), 0) << a.body;
    EXPECT_EQ(a.data()["collect_result"]["chips"], 0);
    EXPECT_EQ(a.data()["collect_result"]["customers"], 1);
}

// The signature as sent, and whether it is the right one.
struct Forged {
    const char* name;
    // Takes the right signature and returns the one to send. The lambdas below capture nothing, so
    // they convert to this plain pointer.
    std::string (*change)(const std::string& right);
};
const Forged kForged[] = {
    {"other case",
     [](const std::string& r) {
         // Digits have no case and stay as they are, so the result differs from the right
         // signature by its letters.
         std::string o = r;
         for (auto& c : o)
             c = static_cast<char>(std::isupper(static_cast<unsigned char>(c)) ? std::tolower(c)
                                                                               : std::toupper(c));
         return o;
     }},
    {"first digit only", [](const std::string& r) { return r.substr(0, 1); }},
    {"one digit short", [](const std::string& r) { return r.substr(0, r.size() - 1); }},
    {"one digit more", [](const std::string& r) { return r + "0"; }},
    {"wrong last digit",
     [](const std::string& r) {
         std::string o = r;
         // A last digit of 0 becomes 1 and any other becomes 0, so the result differs for every
         // non-empty signature.
         o.back() = o.back() == '0' ? '1' : '0';
         return o;
     }},
    {"empty", [](const std::string&) { return std::string(); }},
};

TEST_F(Rules, TheGameRouteTakesOnlyTheWholeSignatureAsSigned) {
    auto right = client->Sign("game/customer", kAdvert);
    ASSERT_EQ(client->Resend(right).code(), 0);
    // Taken after the accepted request, whose own changes must not count against the forged ones.
    const std::string after = Everything();
    for (const Forged& f : kForged) {
        // Signed anew for each case, so the replaced signature is what sets the request apart from
        // an acceptable one.
        auto forged = client->Sign("game/customer", kAdvert);
        json body = json::parse(forged.body);
        const std::string sig = body["signature"];
        ASSERT_EQ(sig.size(), 40u);
        body["signature"] = f.change(sig);
        forged.body = body.dump();
        Answer a = client->Resend(forged);
        EXPECT_EQ(a.code(), 1002) << f.name << ": " << a.body;
        EXPECT_EQ(Everything(), after) << f.name;
    }
}

TEST_F(Rules, TheGeneralRouteTakesOnlyTheWholeSignatureAsSigned) {
    const devserver::Keys keys = devtest::DevKeys();
    httplib::Client http("127.0.0.1", s.server.GeneralPort());
    auto post = [&](const std::string& signature) {
        // The fields and the timestamp are fixed, so one signature fits every post and the cases
        // differ in nothing else.
        json body{{"af_id", "d"}, {"revenue", "1"}, {"signature", signature}, {"timestamp", "1700000000"}};
        return devtest::ToAnswer(http.Post("/api/ad_worth", body.dump(), "application/json"));
    };
    // The signature covers the other fields of the body, not itself.
    const std::string right =
        devserver::GeneralSignature({{"af_id", "d"}, {"revenue", "1"}, {"timestamp", "1700000000"}},
                                    keys.general_app_key, keys.general_secret_key);
    ASSERT_EQ(right.size(), 32u);
    EXPECT_EQ(post(right).envelope["status"], 1);
    for (const Forged& f : kForged) {
        Answer a = post(f.change(right));
        EXPECT_EQ(a.status, 403) << f.name << ": " << a.body;
        EXPECT_EQ(a.envelope["status"], 0) << f.name;
    }
    // The accepted post is the one record; the six forged ones leave none.
    EXPECT_EQ(s.server.GeneralRecordCount("/api/ad_worth"), 1);
}

TEST_F(Rules, AdvertCustomersStopAtThreeHundred) {
    // Fifteen a video: the twentieth fills the list, later videos are counted but bring no one.
    for (int video = 1; video <= 22; ++video) {
        Answer a = client->Post("game/customer", kAdvert);
        ASSERT_EQ(a.code(), 0) << a.body;
        // Video 3 gives 45 and video 20 gives 300; video 21 stays at 300 instead of 315.
        EXPECT_EQ(a.data()["game_info"]["ad_customer"].size(), std::min(300u, 15u * video))
            << "video " << video;
    }
    EXPECT_EQ(Info()["daily_customer_ad"], 22);
    // Collecting makes room again.
    json orders = json::array();
    // Nothing is collected until the post after the loop, so index i keeps pointing into the same
    // list.
    for (int i = 0; i < 10; ++i)
        orders.push_back(json{{"way", 1}, {"customer_id", Info()["ad_customer"][i]["id"]}, {"menu_id", 1}});
    ASSERT_EQ(client->Post("game/collect", {{"collect_info", orders.dump()}}).code(), 0);
    EXPECT_EQ(Info()["ad_customer"].size(), 290u);
    // From 290 there is room for ten of the video's fifteen customers, so the list ends at 300,
    // not 305.
    EXPECT_EQ(client->Post("game/customer", kAdvert).data()["game_info"]["ad_customer"].size(), 300u);
}

}  // namespace
