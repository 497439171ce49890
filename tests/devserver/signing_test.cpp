// The signed texts of both servers, byte for byte, and the server accepting exactly them.
#include <gtest/gtest.h>

#include <map>

#include "dev_client.h"

using devserver::GameSignature;
using devserver::GameSignText;
using devserver::GeneralSignature;
using devserver::GeneralSignText;
using devtest::json;
using devtest::ParamList;

namespace {
constexpr const char* kKey = "0123456789abcdefghijABCDEFGHIJKL";
constexpr const char* kAppKey = "AppKey0123456789";
constexpr const char* kSecret = "Secret0123456789abcdefABCDEF0123";
}  // namespace

TEST(GameSigning, ParametersAddedBACAreSignedABC) {
    ParamList added = {{"b", "2"}, {"a", "1"}, {"c", "3"}};
    // The text is the token, then the pairs sorted by name and joined with "&", then the key.
    // Nothing separates these three parts, so the value 3 runs straight into the key's leading 0
    // and gives "c=30123...".
    EXPECT_EQ(GameSignText("tok", added, kKey), "toka=1&b=2&c=30123456789abcdefghijABCDEFGHIJKL");
    EXPECT_EQ(GameSignature("tok", added, kKey), "676632467c01b9ad6f47ce2cf61aae5e979e4a3f");
    // Without a token (or with an empty one) nothing is put in front.
    EXPECT_EQ(GameSignature("", added, kKey), "b8033cd705f25e61eb5d517a0885b73cd6bbc88a");
}

TEST(GameSigning, SignatureParameterTakesNoPart) {
    // The digest equals the one in the test above, so a receiver can pass in its whole parameter
    // list without first taking the signature out.
    ParamList with = {{"b", "2"}, {"signature", "whatever"}, {"a", "1"}, {"c", "3"}};
    EXPECT_EQ(GameSignature("tok", with, kKey), "676632467c01b9ad6f47ce2cf61aae5e979e4a3f");
}

TEST(GameSigning, NamesSortByBytesAndKeepValuesRaw) {
    // Plain byte order puts "Z" (0x5A) before "a" (0x61), and "a1" before "a_" because "1" is 0x31
    // and "_" is 0x5F. An empty value still leaves "a1=", and the space and "&" inside a value are
    // not escaped.
    ParamList p = {{"z_1", "a b&c"}, {"Z", "x"}, {"a1", ""}, {"a_", "中"}};
    EXPECT_EQ(GameSignText("", p, "K"), "Z=x&a1=&a_=中&z_1=a b&cK");
}

TEST(GeneralSigning, SpaceBecomesPlusAndEverythingIsLowerCased) {
    // The map already orders the names. The app key then joins as one more pair, the secret
    // follows it without a separator, and the whole text is lower-cased, keys included.
    std::map<std::string, std::string> p = {{"b", "x y"}, {"a", "1"}};
    EXPECT_EQ(GeneralSignText(p, kAppKey, kSecret),
              "a=1&b=x+y&app_key=appkey0123456789secret0123456789abcdefabcdef0123");
    EXPECT_EQ(GeneralSignature(p, kAppKey, kSecret), "33ED0A685F75D97943D5CF24E1441113");
}

TEST(GeneralSigning, LetterCaseOfValuesDoesNotMatter) {
    // Both values end up as "v=abc" in the signed text, so the digest cannot tell them apart.
    EXPECT_EQ(GeneralSignature({{"v", "ABC"}}, kAppKey, kSecret),
              GeneralSignature({{"v", "abc"}}, kAppKey, kSecret));
}

TEST(GeneralSigning, UrlEncoding) {
    // Letters, digits and -_.!*() pass through while "~" and "'" are escaped, which differs from
    // many stock URL encoders. Escapes use upper-case hex and work per UTF-8 byte, so one Chinese
    // character becomes three of them.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"aZ09-_.!*()", "aZ09-_.!*()"}, {"x y", "x+y"},      {"a&b=c", "a%26b%3Dc"},
        {"~'/", "%7E%27%2F"},           {"中", "%E4%B8%AD"}, {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(devserver::GeneralUrlEncode(c.in), c.out) << c.in;
}

// The server checks the same texts: parameters sent in the order b, a, c, signature last, are
// accepted by POST and by GET, and a changed value is not.
TEST(GameSigning, ServerAcceptsTheSignedOrderOfArrival) {
    devtest::Started s;
    ASSERT_TRUE(s.ok) << s.error;
    auto keys = devtest::DevKeys();
    // A bare HTTP client is used so that the test itself decides the order of the parameters on
    // the wire.
    httplib::Client http("127.0.0.1", s.server.GamePort());
    ParamList p = {{"b", "2"}, {"a", "1"}, {"c", "3"}};
    // The empty token matches a request that carries none.
    std::string sig = GameSignature("", p, keys.auth_key);

    // Written by hand because a JSON library might reorder the members.
    std::string body = R"({"b":"2","a":"1","c":"3","signature":")" + sig + R"("})";
    auto post = devtest::ToAnswer(http.Post("/api/upgrade/check", body, "application/json"));
    EXPECT_EQ(post.code(), 0) << post.body;

    auto get = devtest::ToAnswer(http.Get(("/api/upgrade/check?b=2&a=1&c=3&signature=" + sig).c_str()));
    EXPECT_EQ(get.code(), 0) << get.body;

    // The signature was made for c=3 and is sent with c=4, so the recomputed digest differs and
    // the answer is code 1002.
    auto tampered = devtest::ToAnswer(http.Get(("/api/upgrade/check?b=2&a=1&c=4&signature=" + sig).c_str()));
    EXPECT_EQ(tampered.code(), 1002) << tampered.body;
}

TEST(GeneralSigning, ServerAcceptsTheSignedBody) {
    devtest::Started s;
    ASSERT_TRUE(s.ok) << s.error;
    auto keys = devtest::DevKeys();
    httplib::Client http("127.0.0.1", s.server.GeneralPort());
    // The timestamp is signed as text but sent below as a JSON number, so the server has to turn
    // the number back into the same digits before it signs.
    std::map<std::string, std::string> texts = {{"a", "1"}, {"b", "x y"}, {"timestamp", "1700000000"}};
    std::string sig = GeneralSignature(texts, keys.general_app_key, keys.general_secret_key);
    // Keys in ascending order, "timestamp" a JSON number as the client writes it.
    std::string body = R"({"a":"1","b":"x y","signature":")" + sig + R"(","timestamp":1700000000})";
    auto ok = devtest::ToAnswer(http.Post("/api/ad_click", body, "application/json;charset=utf-8"));
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.envelope["status"], 1) << ok.body;
    // The record keeps the members as they were sent, with the timestamp still a number, and
    // leaves out the signature.
    EXPECT_EQ(s.server.LastGeneralRecord("/api/ad_click"), R"({"a":"1","b":"x y","timestamp":1700000000})");
}
