/*
 * Checks Base64Encode and Base64Decode with exact round trips, lenient input and refused input.
 * Decode reports success through its return value and puts the bytes into a string the caller
 * passes, so some tests fill that string first to see whether it is replaced or kept.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/hash.h"

namespace {

struct B64Case {
    const char* clear;
    const char* text;
};

// RFC 4648's test vectors, and bytes of every value.
TEST(Base64, EncodesAndDecodesTheStandardVectors) {
    for (auto [clear, text] : {B64Case{"", ""},
                               {"f", "Zg=="},
                               {"fo", "Zm8="},
                               {"foo", "Zm9v"},
                               {"foob", "Zm9vYg=="},
                               {"fooba", "Zm9vYmE="},
                               {"foobar", "Zm9vYmFy"}}) {
        EXPECT_EQ(engine::Base64Encode(clear), text);
        // Old content must be replaced, not appended to.
        std::string back = "stale";
        ASSERT_TRUE(engine::Base64Decode(text, back)) << text;
        EXPECT_EQ(back, clear);
    }
    std::string all;
    // 256 bytes are 85 groups of three and one over, so this also covers padding after a long
    // text.
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    std::string back;
    ASSERT_TRUE(engine::Base64Decode(engine::Base64Encode(all), back));
    EXPECT_EQ(back, all);
}

TEST(Base64, AcceptsMissingPaddingAndWhitespace) {
    for (auto [clear, text] : {B64Case{"f", "Zg"},
                               {"fo", "Zm8"},
                               {"foobar", "Zm9v\r\nYmFy"},
                               {"fo", " Zm8= "},
                               {"foob", "Zm9v\tYg=="}}) {
        std::string back;
        ASSERT_TRUE(engine::Base64Decode(text, back)) << text;
        EXPECT_EQ(back, clear) << text;
    }
}

TEST(Base64, RefusesBrokenTextAndLeavesTheOutputAlone) {
    using namespace std::string_literals;
    // The s suffix keeps the zero byte of "Zm9v\0" in the string. "Zh==" is refused because h is
    // 33, whose low four bits are not zero though they belong to no byte; "-_8=" uses the URL
    // alphabet.
    for (const std::string& broken : {"Zm9v!"s, "Zm9v*Zm9v"s, "Zg=a"s, "Zg==Zg=="s, "Zg="s, "Zg==="s, "Z"s,
                                      "Zm9vY"s, "Zh=="s, "Zm9v\0"s, "-_8="s}) {
        std::string out = "kept";
        EXPECT_FALSE(engine::Base64Decode(broken, out)) << broken;
        EXPECT_EQ(out, "kept") << broken;
    }
}

}  // namespace
