// The general back-end: the MD5 signature check and what it stores.
#include <gtest/gtest.h>

#include <map>

#include "dev_client.h"

using devtest::json;

namespace {

// Each test gets its own fixture, so its own server and empty record store. Signed builds a body
// the server will accept, Post sends it to the general port, and the tests then read back both the
// answer envelope and what the server kept.
class General : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so no test runs against a server that
    // did not start.
    void SetUp() override { ASSERT_TRUE(s.ok) << s.error; }
    // Stamps and signs like the client: texts and 64-bit integers, keys in ascending order.
    json Signed(json params) {
        // Set before the texts are gathered, so the timestamp is covered by the signature. The
        // argument is a copy, so the caller's json gains neither timestamp nor signature.
        params["timestamp"] = 1700000000;
        std::map<std::string, std::string> texts;
        for (auto it = params.begin(); it != params.end(); ++it) {
            // Strings go in without quotes and other values as their JSON text, so the integer
            // 1700000000 is signed as "1700000000". Calling dump() on a string would add quotes
            // and change the signed text.
            texts[it.key()] = it.value().is_string() ? it.value().get<std::string>() : it.value().dump();
        }
        params["signature"] =
            devserver::GeneralSignature(texts, keys.general_app_key, keys.general_secret_key);
        // Passing through std::map gives ascending keys whatever order the json type itself keeps;
        // the signature field is sorted in with the rest.
        std::map<std::string, json> order;
        for (auto it = params.begin(); it != params.end(); ++it) order[it.key()] = it.value();
        json sorted = json::object();
        for (auto& [k, v] : order) sorted[k] = v;
        return sorted;
    }
    devtest::Answer Post(const std::string& path, const std::string& body) {
        return devtest::ToAnswer(
            http.Post(path.c_str(), {{"Authorization", "token"}}, body, "application/json;charset=utf-8"));
    }
    // Must stay above http, because members are built in declaration order and http reads the port
    // from this server.
    devtest::Started s;
    devserver::Keys keys = devtest::DevKeys();
    httplib::Client http{"127.0.0.1", s.server.GeneralPort()};
};

}  // namespace

// Sends one correctly signed body to each of the five paths. The count of 1 holds because each
// path occurs once in the table and the server is new for this test.
TEST_F(General, EverySignedCallIsAnsweredAndStored) {
    json device = {{"af_id", "mpvon2_dev"},
                   {"bundle_id", "com.sizzlewick.dev"},
                   {"idfa", ""},
                   {"version", "2"},
                   {"imei", ""},
                   {"udid", "mpvon2_dev"},
                   {"oaid", "o"},
                   {"mac", ""},
                   {"user_id", "100001"},
                   {"android_id", "a1"},
                   {"media_source", "share"}};
    struct Case {
        const char* path;
        json params;
    } cases[] = {
        {"/api/login",
         {{"oaid", "o"},
          {"af_id", "mpvon2_dev"},
          {"bundle_id", "b"},
          {"idfa", ""},
          {"version", "2"},
          {"user_id", "100001"}}},
        {"/api/device", device},
        {"/api/configuration", {{"af_id", ""}, {"bundle_id", "b"}, {"key", "zorn_compete"}}},
        {"/api/ad_worth",
         {{"af_id", "d"},
          {"bundle_id", "b"},
          {"network_id", "u"},
          {"ad_source", "pangle"},
          {"type", "3000"},
          {"revenue", "0"}}},
        {"/api/ad_click",
         {{"af_id", "d"},
          {"bundle_id", "b"},
          {"network_id", "u"},
          {"ad_source", "gdt"},
          {"type", "3001"},
          {"revenue", "1.5"}}},
    };
    for (const auto& c : cases) {
        json body = Signed(c.params);
        auto a = Post(c.path, body.dump());
        EXPECT_EQ(a.status, 200) << c.path;
        EXPECT_EQ(a.envelope["status"], 1) << c.path << ": " << a.body;
        EXPECT_EQ(a.envelope["info"], "ok") << c.path;
        EXPECT_EQ(s.server.GeneralRecordCount(c.path), 1) << c.path;
        json stored = json::parse(s.server.LastGeneralRecord(c.path));
        // The signature is dropped before storing, while the timestamp stays a number and is not
        // turned into text.
        EXPECT_FALSE(stored.contains("signature")) << c.path;
        EXPECT_EQ(stored["timestamp"], 1700000000) << c.path;
        // Walks the unsigned parameters, so it proves that the sent values, empty strings
        // included, are stored unchanged.
        for (auto it = c.params.begin(); it != c.params.end(); ++it)
            EXPECT_EQ(stored[it.key()], it.value()) << c.path;
    }
    // Posted after the loop because it adds a second configuration record, which would upset the
    // count of 1 checked there. The answer's data is an object keyed by the requested key.
    auto cfg = Post("/api/configuration",
                    Signed({{"af_id", ""}, {"bundle_id", "b"}, {"key", "zorn_compete"}}).dump());
    EXPECT_TRUE(cfg.envelope["data"].is_object());
    EXPECT_TRUE(cfg.envelope["data"]["zorn_compete"].is_string());
}

TEST_F(General, SignatureIsChecked) {
    json good = Signed({{"af_id", "d"}, {"bundle_id", "b"}, {"revenue", "1"}});
    json wrong_value = good;
    wrong_value["revenue"] = "2";
    json no_signature = good;
    no_signature.erase("signature");
    json lower_case_signature = good;
    std::string sig = good["signature"];
    for (auto& ch : sig) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    lower_case_signature["signature"] = sig;
    json upper_case_value = good;  // the signed text is lower-cased, so this still verifies
    upper_case_value["af_id"] = "D";

    EXPECT_EQ(Post("/api/ad_worth", good.dump()).envelope["status"], 1);
    EXPECT_EQ(Post("/api/ad_worth", upper_case_value.dump()).envelope["status"], 1);
    for (const json& bad : {wrong_value, no_signature, lower_case_signature}) {
        auto a = Post("/api/ad_worth", bad.dump());
        EXPECT_EQ(a.status, 403) << bad.dump();
        EXPECT_EQ(a.envelope["status"], 0) << bad.dump();
    }
    EXPECT_EQ(s.server.GeneralRecordCount("/api/ad_worth"), 2);
}

// Query parameters arrive as text, so the signature is computed over the texts directly instead of
// through Signed. The signature itself is left out of the signed map, just as for a post.
TEST_F(General, SignedGetIsAccepted) {
    std::map<std::string, std::string> texts = {{"af_id", "d"}, {"timestamp", "1700000000"}};
    std::string sig = devserver::GeneralSignature(texts, keys.general_app_key, keys.general_secret_key);
    auto a =
        devtest::ToAnswer(http.Get(("/api/login?af_id=d&timestamp=1700000000&signature=" + sig).c_str()));
    EXPECT_EQ(a.envelope["status"], 1) << a.body;
}

// The first four bodies are empty, not JSON, not an object, or cut short. The last three parse,
// but hold a fraction, a boolean and a nested object. None is signed, yet the answer is 400 and
// not the 403 of a missing signature, so the body's form is checked before its signature.
TEST_F(General, BrokenRequestsAreRefused) {
    for (const char* body :
         {"", "nope", "[]", "{\"a\":", "{\"a\":1.5}", "{\"a\":true}", "{\"a\":{\"b\":1}}"}) {
        auto a = Post("/api/login", body);
        EXPECT_EQ(a.status, 400) << body;
        EXPECT_EQ(a.envelope["status"], 0) << body;
    }
    // This body is properly signed, so the 404 comes from the path alone.
    EXPECT_EQ(Post("/api/unknown", Signed(json::object()).dump()).status, 404);
    EXPECT_EQ(s.server.GeneralRecordCount("/api/login"), 0);
}
