// GET values the client percent-encodes after signing the raw values: the devserver decodes them
// before it checks the signature, on the game and the general routes; values with nothing to
// encode go on the wire as before; broken escapes are refused, not guessed.
#include <gtest/gtest.h>

#include "dev_client.h"
#include "engine/text.h"

using devtest::Answer;
using devtest::GameClient;
using devtest::json;
using devtest::ParamList;

namespace {

std::string Encode(const std::string& v) {
    return engine::PercentEncode(v);
}

// A signed GET whose values go on the wire through `encode`.
Answer SignedGet(httplib::Client& http, const std::string& endpoint, ParamList params, const std::string& key,
                 std::string (*encode)(const std::string&)) {
    params.emplace_back("signature", devserver::GameSignature("", params, key));
    std::string q;
    for (const auto& [k, v] : params) q += (q.empty() ? "" : "&") + k + "=" + encode(v);
    return devtest::ToAnswer(http.Get(("/api/" + endpoint + "?" + q).c_str()));
}

std::string AsIs(const std::string& v) {
    return v;
}

struct Value {
    const char* name;
    const char* text;
};
const Value kValues[] = {{"hash", "a#b"},   {"ampersand", "a&b"}, {"question", "a?b"},     {"space", "a b"},
                         {"percent", "5%"}, {"plus", "a+b"},      {"non-ASCII", "烧烤店"}, {"equals", "a=b"}};

TEST(QueryDecoding, EncodedValuesAreCheckedAsSignedOnTheGameRoute) {
    devtest::Started s;
    ASSERT_TRUE(s.ok) << s.error;
    const std::string key = devtest::DevKeys().auth_key;
    httplib::Client http("127.0.0.1", s.server.GamePort());
    for (const Value& v : kValues) {
        // The login code names the account: the GET login and a POST login with the same code
        // reach one account only when the server read the value as it was signed.
        ParamList p = devtest::Defaults();
        p.emplace_back("code", std::string("code-") + v.text);
        Answer got = SignedGet(http, "user/wx_login", p, key, Encode);
        ASSERT_EQ(got.code(), 0) << v.name << ": " << got.body;
        GameClient post(s.server, key);
        json again = post.Login(std::string("code-") + v.text);
        ASSERT_TRUE(again.is_object()) << v.name;
        EXPECT_EQ(again["user_id"], got.data()["user_id"]) << v.name;
    }
}

TEST(QueryDecoding, ValuesWithNothingToEncodeKeepTheirWire) {
    devtest::Started s;
    ASSERT_TRUE(s.ok) << s.error;
    const std::string key = devtest::DevKeys().auth_key;
    httplib::Client http("127.0.0.1", s.server.GamePort());
    ParamList p = devtest::Defaults();
    p.emplace_back("code", "plain-code_1.2");
    EXPECT_EQ(engine::PercentEncode("plain-code_1.2"), "plain-code_1.2");
    EXPECT_EQ(SignedGet(http, "user/wx_login", p, key, AsIs).code(), 0);
    // A client that does not encode still reaches the server with a value that decodes to
    // something else ("%41" is "A" when decoded): the text as sent is checked too.
    ParamList literal = devtest::Defaults();
    literal.emplace_back("code", "x%41y");
    EXPECT_EQ(SignedGet(http, "user/wx_login", literal, key, AsIs).code(), 0);
}

TEST(QueryDecoding, BrokenEscapesAreRefusedWithoutAChange) {
    devtest::Started s;
    ASSERT_TRUE(s.ok) << s.error;
    httplib::Client http("127.0.0.1", s.server.GamePort());
    for (const char* q : {"udid=%zz&signature=00", "udid=%4&signature=%", "udid=%&code=%%41",
                          "=&&&signature=", "code=%E7%83&signature=abc"}) {
        Answer a = devtest::ToAnswer(http.Get((std::string("/api/user/wx_login?") + q).c_str()));
        EXPECT_EQ(a.code(), 1002) << q << ": " << a.body;
    }
    EXPECT_EQ(s.server.UserState("100001"), "") << "no account was made";
}

TEST(QueryDecoding, EncodedValuesAreCheckedAsSignedOnTheGeneralRoute) {
    devtest::Started s;
    ASSERT_TRUE(s.ok) << s.error;
    const devserver::Keys keys = devtest::DevKeys();
    httplib::Client http("127.0.0.1", s.server.GeneralPort());
    for (const Value& v : kValues) {
        std::map<std::string, std::string> texts = {{"af_id", v.text}, {"timestamp", "1700000000"}};
        const std::string sig =
            devserver::GeneralSignature(texts, keys.general_app_key, keys.general_secret_key);
        const std::string q =
            "af_id=" + engine::PercentEncode(v.text) + "&timestamp=1700000000&signature=" + sig;
        Answer a = devtest::ToAnswer(http.Get(("/api/login?" + q).c_str()));
        EXPECT_EQ(a.envelope["status"], 1) << v.name << ": " << a.body;
        EXPECT_EQ(json::parse(s.server.LastGeneralRecord("/api/login"))["af_id"], v.text) << v.name;
    }
    Answer broken = devtest::ToAnswer(http.Get("/api/login?af_id=%zz&signature=%4"));
    EXPECT_EQ(broken.status, 403) << broken.body;
    EXPECT_EQ(s.server.GeneralRecordCount("/api/login"), static_cast<int>(std::size(kValues)));
}

TEST(QueryDecoding, PercentDecodeTable) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"a%23b", "a#b"}, {"%e7%83%a7", "烧"}, {"%E7%83%A7", "烧"}, {"a+b", "a+b"}, {"%", "%"},
                 {"%4", "%4"},     {"%zz", "%zz"},      {"%%41", "%A"},      {"", ""},       {"%2", "%2"}};
    for (const Case& c : cases) EXPECT_EQ(engine::PercentDecode(c.in), c.out) << c.in;
}

}  // namespace
