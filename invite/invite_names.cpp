// Nicknames of the fabricated withdrawal notices of the referral home screen. Only the first
// character of one ever shows ("王xxx"), so the list is mostly about a spread of surnames.
#include <array>

#include "invite/invite_controller.h"

namespace sizzle {

namespace {
constexpr std::array<const char*, InviteController::kNameCount> kNames = {
    "王小明", "李晓峰", "张伟", "刘洋",   "陈静",   "杨帆", "赵磊", "黄丽", "周杰",   "吴芳", "徐浩", "孙悦",
    "胡军",   "朱琳",   "高翔", "林妹妹", "何欢",   "郭靖", "马超", "罗兰", "梁山伯", "宋雨", "郑爽", "谢天",
    "韩梅",   "唐糖",   "冯雪", "于晴",   "董明",   "萧萧", "程程", "曹阳", "袁媛",   "邓超", "许诺", "傅雷",
    "沈默",   "曾好",   "彭彭", "吕小布", "苏苏",   "卢卡", "蒋欣", "蔡蔡", "贾玲",   "丁丁", "魏来", "薛定",
    "叶子",   "阎妮",   "余生", "潘潘",   "杜鹃",   "戴安", "夏天", "钟声", "汪汪",   "田野", "任性", "姜姜",
    "范范",   "方圆",   "石头", "姚遥",   "谭谭",   "廖凡", "邹邹", "熊大", "金金",   "陆离", "郝运", "孔明",
    "白白",   "崔崔",   "康康", "毛毛",   "邱邱",   "秦川", "江南", "史努", "顾盼",   "侯哥", "邵邵", "孟孟",
    "龙哥",   "万万",   "段段", "漕溪",   "钱多多", "汤圆", "尹尹", "黎明", "易易",   "常乐", "武松", "乔乔",
    "贺喜",   "赖赖",   "龚龚", "文文",   "小雨",   "阿杰", "大伟", "老刘", "果果",   "豆豆", "乐乐"};
static_assert(
    [] {
        for (const char* n : kNames)
            if (!n || !*n) return false;
        return true;
    }(),
    "every nickname is given");
}  // namespace

const std::vector<std::string>& InviteNickNames() {
    static const std::vector<std::string> names(kNames.begin(), kNames.end());
    return names;
}

}  // namespace sizzle
