// Impression records as the mediation SDK sends them: the revenue text converted exactly, the
// network names, and records that are broken in every way the SDK could break them.
#include <gtest/gtest.h>

#include "sdk/ad_manager.h"
#include "sdk/ad_types.h"
#include "tests/sdk/sdk_world.h"

using sizzle::AdManager;
using sizzle::NetworkNameConfig;
using sizzle::TopOnAdInfo;

namespace {
// Turns an absent result into the text "<fails>", which no number prints as, so accepted and
// refused inputs can be compared in the same way.
std::string Converted(const std::string& text) {
    auto d = AdManager::ChangeDataToD(text);
    return d ? d->ToString() : "<fails>";
}
}  // namespace

TEST(RevenueText, ConvertsToPlainDecimalWithoutLosingDigits) {
    // The comparison is on text, so trailing zeros count: 1.50E1 must give 15.0, not 15. An
    // exponent just moves the point, so 1.234E+2 becomes 123.4. A sign may stand behind the
    // digits, and zero drops its minus. In the two rounding rows the 29th place is a 5: after 8,
    // which is even, it is dropped, and after 9 it rounds up, so 679 becomes 680. The largest
    // mantissa is 2^96 - 1; the 29 nines of the last row exceed it, so that value gives up a place
    // and rounds to 10.
    const std::pair<const char*, const char*> cases[] = {
        {"1.23E-05", "0.0000123"},
        {"1.5E-05", "0.000015"},
        {"0.0123", "0.0123"},
        {"0.50", "0.50"},
        {"12", "12"},
        {"1.23E-5", "0.0000123"},
        {"1.23E+2", "123"},
        {"1.234E+2", "123.4"},
        {"1.50E1", "15.0"},
        {"1E0", "1"},
        {"-2.5E-3", "-0.0025"},
        {"+4E-2", "0.04"},
        {" 0.0123 ", "0.0123"},
        {"1,234.5", "1234.5"},
        {"-0.10", "-0.10"},
        {"0.10-", "-0.10"},
        {".5", "0.5"},
        {"5.", "5"},
        {"007.10", "7.10"},
        {"-0", "0"},
        {"0.000", "0.000"},
        {"0.1234567890123456789012345678", "0.1234567890123456789012345678"},
        // Beyond 28 places the last digit is rounded half to even, as the platform's decimal does.
        {"0.12345678901234567890123456785", "0.1234567890123456789012345678"},
        {"0.12345678901234567890123456795", "0.1234567890123456789012345680"},
        {"1E-30", "0.0000000000000000000000000000"},
        {"79228162514264337593543950335", "79228162514264337593543950335"},
        {"7.9228162514264337593543950335E+28", "79228162514264337593543950335"},
        {"9.9999999999999999999999999999", "10.000000000000000000000000000"},
    };
    for (auto& [in, out] : cases) EXPECT_EQ(Converted(in), out) << in;
}

TEST(RevenueText, TextsThatAreNotNumbersFail) {
    // The exponent mark must be an upper-case E. A comma passes in 1,234.5 but fails here at the
    // start, after the point and in a text with an exponent. 79228162514264337593543950336 is one
    // more than the largest value and must fail, not wrap round, and the very long exponent must
    // not overflow while it is being read. The last entry holds digits outside ASCII.
    for (const char* bad : {"1.2e-05", "1.23e5",
                            "",        " ",
                            "abc",     "1.2.3",
                            "1E",      "1E+",
                            "E5",      "--1",
                            "+-1",     "-1-",
                            "1 2",     "0x10",
                            "NaN",     "Infinity",
                            "1,5E-05", ",5",
                            "1.5,0",   "79228162514264337593543950336",
                            "1E+29",   "1E+99999999999999999999",
                            "١٢"}) {
        EXPECT_EQ(Converted(bad), "<fails>") << bad;
    }
    // A zero with any exponent is still zero.
    EXPECT_EQ(Converted("0E+99999"), "0");
}

TEST(NetworkNames, KnownNumbersHaveTheirNamesAndOthersAreNone) {
    // An id without a name, be it a gap such as 18, zero or a negative number, answers the text
    // NONE, so callers get a printable name for these too.
    const std::pair<int, const char*> cases[] = {
        {1, "Facebook"},   {8, "腾讯广告"}, {15, "穿山甲Pangle"}, {28, "快手"}, {35, "交叉推广MyOffer"},
        {66, "TopOn Adx"}, {18, "NONE"},    {99, "NONE"},         {0, "NONE"},  {-1, "NONE"},
    };
    for (auto& [id, name] : cases) EXPECT_EQ(NetworkNameConfig::GetNetWorkNameByID(id), name) << id;
}

TEST(ImpressionRecord, ReadsTheMediationFieldsAndIgnoresTheRest) {
    sdktest::SdkWorld w;
    // The nested publisher_revenue comes after the top-level one and differs from it, so a lookup
    // that ignored depth or let the last match win would give 9.
    auto info = TopOnAdInfo::Parse(
        R"({"id":"x","publisher_revenue":1.23E-05,"currency":"CNY","network_firm_id":15,)"
        R"("network_placement_id":"945712300","reward_custom_data":"c","ext_info":{"publisher_revenue":"9"}})");
    ASSERT_TRUE(info);
    // Passing the number through a double could print it back as 1.23e-05, and ChangeDataToD
    // refuses the lower-case e.
    EXPECT_EQ(info->publisher_revenue, "1.23E-05") << "a number keeps its literal text";
    EXPECT_EQ(info->network_placement_id, "945712300");
    EXPECT_EQ(info->network_firm_id, 15);
    EXPECT_EQ(info->GetNetworkNmae(), "穿山甲Pangle");
    EXPECT_EQ(info->reward_custom_data, "c");

    // Texts stay texts; numbers given for text fields take their literal text.
    info = TopOnAdInfo::Parse(
        R"({"publisher_revenue":"0.0123","network_placement_id":123,"reward_custom_data":7})");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->publisher_revenue, "0.0123");
    EXPECT_EQ(info->network_placement_id, "123");
    EXPECT_EQ(info->reward_custom_data, "7");
    // This record has no network_firm_id, and the name lookup still answers NONE.
    EXPECT_EQ(info->GetNetworkNmae(), "NONE");
}

TEST(ImpressionRecord, BrokenRecordsGiveNoneOrEmptyFields) {
    sdktest::SdkWorld w;
    // Nesting this deep must come back as a failed parse; a parser that recursed without a limit
    // could run out of stack here.
    std::string deep(100000, '[');
    // Valid JSON is not enough: null, an array and a bare text are refused because the record must
    // be an object, and nothing may follow its closing brace.
    for (const std::string& bad :
         {std::string(""), std::string("null"), std::string("[1,2]"), std::string("\"text\""),
          std::string("{"), std::string("{\"publisher_revenue\":"), std::string("not json"),
          std::string("{}{}"), deep, std::string("{\"a\":1}trailing")}) {
        // The input is cut to 40 characters so that a failure does not print all 100000 brackets.
        EXPECT_FALSE(TopOnAdInfo::Parse(bad)) << bad.substr(0, 40);
    }
    EXPECT_TRUE(w.LogHas(">>>>>json转model失败: "));

    // An object with missing or mistyped fields parses, with those fields left empty.
    const char* partial[] = {
        R"({})",
        R"({"publisher_revenue":null,"network_firm_id":"15"})",
        R"({"publisher_revenue":{"v":1},"network_placement_id":[1],"network_firm_id":1e30})",
        R"({"publisher_revenue":true,"network_firm_id":-5.5})",
    };
    // network_firm_id appears as a text, beyond the range of int and as a negative fraction. The
    // loop asks that none of these spoils the parse and leaves open which number results.
    for (const char* p : partial) {
        auto info = TopOnAdInfo::Parse(p);
        ASSERT_TRUE(info) << p;
        EXPECT_EQ(info->publisher_revenue, "") << p;
        EXPECT_EQ(info->network_placement_id, "") << p;
        EXPECT_FALSE(AdManager::ChangeDataToD(info->publisher_revenue)) << "an empty revenue fails: " << p;
    }
    // Sixty nested arrays under an unread key are still accepted, and the reader must skip them to
    // their matching end to find the revenue behind them.
    auto nested = TopOnAdInfo::Parse(std::string(R"({"x":)") + std::string(60, '[') + std::string(60, ']') +
                                     R"(,"publisher_revenue":0.5})");
    ASSERT_TRUE(nested);
    EXPECT_EQ(nested->publisher_revenue, "0.5");
}
