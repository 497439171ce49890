/*
 * Supplies the text side of advert reporting: placement codes, network names looked up by number,
 * and the parser for the SDK's records. TopOnAdInfo::Parse works in up to two passes over the same
 * text. The conversion to an object comes first; only when one of the text fields is still empty
 * does a SAX pass collect the numbers written for those fields, in their own spelling, to fill the
 * gaps.
 */
#include "sdk/ad_types.h"

#include <map>
#include <nlohmann/json.hpp>

#include "base/game_tool.h"

namespace sizzle {

std::string ADTypeText(ADType type) {
    return std::to_string(static_cast<int32_t>(type));
}

std::string NetworkNameConfig::GetNetWorkNameByID(int id) {
    static const std::map<int, std::string> kNames = {
        {1, "Facebook"},   {2, "Admob"},     {3, "Inmobi"},        {4, "Flurry"},
        {5, "Applovin"},   {6, "Mintegral"}, {7, "Mopub"},         {8, "腾讯广告"},
        {9, "Chartboost"}, {10, "Tapjoy"},   {11, "Ironsource"},   {12, "VexaAds"},
        {13, "Vungle"},    {14, "Adcolony"}, {15, "穿山甲Pangle"}, {16, "聚量传媒"},
        {17, "Oneway"},    {19, "金山云"},   {21, "Appnext"},      {22, "Baidu"},
        {23, "Nend"},      {24, "Maio"},     {25, "StartApp"},     {26, "SuperAwesome"},
        {28, "快手"},      {29, "Sigmob"},   {32, "myTarget"},     {35, "交叉推广MyOffer"},
        {36, "Ogury"},     {37, "Fyber"},    {39, "Huawei"},       {45, "Kidoz"},
        {66, "TopOn Adx"},
    };
    // 2 gives "Admob"; a number in a gap of the map, such as 18, and the default 0 of
    // network_firm_id both give "NONE".
    auto it = kNames.find(id);
    return it == kNames.end() ? "NONE" : it->second;
}

std::string TopOnAdInfo::GetNetworkNmae() const {
    return NetworkNameConfig::GetNetWorkNameByID(network_firm_id);
}

namespace {

// Finds the literal text of numbers given for the record's text fields at the top level of the
// object. The SAX pass keeps the number exactly as written, which a parsed double would not.
class NumberTextFinder : public nlohmann::json_sax<nlohmann::json> {
public:
    std::map<std::string, std::string> found;

    bool null() override { return Leaf(); }
    bool boolean(bool) override { return Leaf(); }
    bool number_integer(number_integer_t v) override { return Number(std::to_string(v)); }
    bool number_unsigned(number_unsigned_t v) override { return Number(std::to_string(v)); }
    // `s` is the token as written, so 4.50E-06 keeps its last zero and its capital E;
    // AdManager::ChangeDataToD picks its parser by that E.
    bool number_float(number_float_t, const string_t& s) override { return Number(s); }
    bool string(string_t&) override { return Leaf(); }
    bool binary(binary_t&) override { return Leaf(); }
    bool start_object(std::size_t) override { return Open(); }
    bool end_object() override { return Close(); }
    bool start_array(std::size_t) override { return Open(); }
    bool end_array() override { return Close(); }
    bool key(string_t& k) override {
        key_ = k;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

private:
    bool Leaf() { return true; }
    bool Number(const std::string& text) {
        // Depth 1 is the outermost object, so a publisher_revenue inside a nested object or array
        // is passed over. A repeated key leaves its last number.
        if (depth_ == 1 && IsTextField(key_)) found[key_] = text;
        return true;
    }
    // Returning false ends the SAX pass at the 65th level; numbers collected before that remain in
    // `found` and are still used.
    bool Open() {
        // Nesting is not needed for the record's fields; refuse deep input rather than walk it.
        return ++depth_ <= 64;
    }
    bool Close() {
        --depth_;
        return true;
    }
    static bool IsTextField(const std::string& k) {
        return k == "network_placement_id" || k == "publisher_revenue" || k == "reward_custom_data";
    }
    int depth_ = 0;
    std::string key_;
};

}  // namespace

std::optional<TopOnAdInfo> TopOnAdInfo::Parse(std::string_view json) {
    std::optional<TopOnAdInfo> info = GameTool::JsonToObject<TopOnAdInfo>(json);
    if (!info) return info;
    if (!info->network_placement_id.empty() && !info->publisher_revenue.empty() &&
        !info->reward_custom_data.empty())
        return info;
    NumberTextFinder finder;
    nlohmann::json::sax_parse(json.begin(), json.end(), &finder, nlohmann::json::input_format_t::json, false);
    auto fill = [&](const char* name, std::string& field) {
        auto it = finder.found.find(name);
        // A value read by the first pass wins. A field that is missing or given as "" stays empty
        // unless a number was found for it.
        if (field.empty() && it != finder.found.end()) field = it->second;
    };
    fill("network_placement_id", info->network_placement_id);
    fill("publisher_revenue", info->publisher_revenue);
    fill("reward_custom_data", info->reward_custom_data);
    return info;
}

}  // namespace sizzle
