// Values read back from the preference store, which a damaged or edited store can hold in any
// form: the JSON caches, the typed values' text forms (bool, long), array counts and the dates
// the daily rollover reads.
#include <cstring>

#include "engine/prefs.h"
#include "fuzz/fuzz_support.h"
#include "storage/game_data.h"
#include "storage/local_data_tool.h"

using engine::PlayerPrefs;
using sizzle::GameData;
using sizzle::LocalDataTool;

namespace {

int IntOf(const std::string& s) {
    int v = 0;
    std::memcpy(&v, s.data(), std::min(s.size(), sizeof v));
    return v;
}

// An array count: any value, except that counts the readers accept are kept small, so one input
// does not read tens of thousands of absent elements.
int CountOf(const std::string& s) {
    const int v = IntOf(s);
    return v > 4096 && v <= (1 << 16) ? v % 4096 : v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sizzle::fuzz::FuzzWorld().prefs().DeleteAll();
    std::vector<std::string> p = sizzle::fuzz::Parts(data, size, 8);
    PlayerPrefs::SetString(GameData::str_order_cache, p[0]);
    PlayerPrefs::SetString(GameData::str_customer_cache, p[1]);
    PlayerPrefs::SetString(GameData::str_prop_cache, p[2]);
    PlayerPrefs::SetString(GameData::str_tiko_autoserver_end_time, p[3]);
    PlayerPrefs::SetString("fuzzBool", p[4]);
    PlayerPrefs::SetString("fuzz", p[4]);
    PlayerPrefs::SetInt("fuzzIntArray", CountOf(p[5]));
    PlayerPrefs::SetInt("fuzzFloatArray", CountOf(p[5].size() > 4 ? p[5].substr(4) : ""));
    PlayerPrefs::SetInt("fuzzStringArray", CountOf(p[5].size() > 8 ? p[5].substr(8) : ""));
    PlayerPrefs::SetString("CreateTime", p[6]);
    PlayerPrefs::SetString("PassdayTime", p[7]);
    PlayerPrefs::SetInt("LoginDays", IntOf(p[5].size() > 12 ? p[5].substr(12) : ""));

    GameData::OrderCache();
    GameData::CustomerCacheData();
    GameData::PropCacheData();
    GameData::AutoServerEndTime();
    LocalDataTool::GetBool("fuzz");
    LocalDataTool::GetLong("fuzz");
    LocalDataTool::GetString("fuzz");
    LocalDataTool::GetIntArray("fuzz");
    LocalDataTool::GetFloatArray("fuzz");
    LocalDataTool::GetStringArray("fuzz");
    LocalDataTool::GetVector3("fuzz");
    LocalDataTool::GetQuaternion("fuzz");
    int64_t v = 0;
    bool ok = false;
    LocalDataTool::ParseBool(p[4], &ok);
    LocalDataTool::ParseLong(p[4], &v);
    GameData::CreateTime();
    GameData::PassdayTime();
    GameData::FirstRunCheck();
    GameData::CheckPassDay();
    GameData::DailyOnlineTime();
    GameData::LoginDays();
    return 0;
}
