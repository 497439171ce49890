// ConstString: the random talk lines of the restaurant: queue talk, seated talk and the chefs'
// idle talk. Each draw picks a line uniformly with the World's random numbers.
#pragma once
#include <array>
#include <string_view>

namespace sizzle {

// The arrays, not the single constants, are what the draws use. A new line needs its constant, an
// entry in the array and a larger array size. A size larger than the number of entries still
// compiles and leaves empty views, which would be drawn as blank talk; a smaller one does not
// compile.
struct ConstString {
    static constexpr std::string_view str_customer_queue_1 = "老板，生意真好~~";
    static constexpr std::string_view str_customer_queue_2 = "这家的烤羊肉串真心不错";
    static constexpr std::string_view str_customer_queue_3 = "老板手艺一绝";
    static constexpr std::string_view str_customer_queue_4 = "前女友最喜欢他们的烤串";
    static constexpr std::string_view str_customer_queue_5 = "烤韭菜味道不错";
    static constexpr std::string_view str_customer_queue_6 = "老板我又来了~";

    // Several of these point the player to features such as automatic service, advertising and new
    // tables, so they have to change along with those features.
    static constexpr std::string_view str_customer_sit_1 = "吃饱才有力气减肥！";
    static constexpr std::string_view str_customer_sit_2 = "收钱和点菜太累，可以试试自动服务";
    static constexpr std::string_view str_customer_sit_3 = "客人太少，可以试试广告快速招揽";
    static constexpr std::string_view str_customer_sit_4 = "好香，口水都要流下来了";
    static constexpr std::string_view str_customer_sit_5 = "师傅快点，我快要饿死啦~~";
    static constexpr std::string_view str_customer_sit_6 = "桌子有些简陋，可以购买新的桌子";
    static constexpr std::string_view str_customer_sit_7 = "烤面筋~~羊肉串~~";
    static constexpr std::string_view str_customer_sit_8 = "老板快点呀，来了好久了~";
    static constexpr std::string_view str_customer_sit_9 = "什么时候才烤好啊！";

    static constexpr std::string_view str_chef_idle_1 = "烤羊肉串~~新疆羊肉串~";
    static constexpr std::string_view str_chef_idle_2 = "使用自动服务解放双手~";
    static constexpr std::string_view str_chef_idle_3 = "广告看的越多，提现越多哦~~";
    static constexpr std::string_view str_chef_idle_4 = "快点邀请更多好友来玩游戏吧";
    static constexpr std::string_view str_chef_idle_5 = "好友越多赚的越多哦！";
    static constexpr std::string_view str_chef_idle_6 = "一件揽客快速招揽大量顾客~";
    static constexpr std::string_view str_chef_idle_7 = "夜黑风高，烧烤夜";
    static constexpr std::string_view str_chef_idle_8 = "没什么烦恼是一段烧烤解决不了的";
    static constexpr std::string_view str_chef_idle_9 = "不错过任何一个广告，会有惊喜哦~";

    // The draw takes its range from the array's size: six entries give indexes 0 to 5, each line
    // with one chance in six.
    static constexpr std::array<std::string_view, 6> customer_queue{
        str_customer_queue_1, str_customer_queue_2, str_customer_queue_3,
        str_customer_queue_4, str_customer_queue_5, str_customer_queue_6};
    static constexpr std::array<std::string_view, 9> customer_sit{
        str_customer_sit_1, str_customer_sit_2, str_customer_sit_3, str_customer_sit_4, str_customer_sit_5,
        str_customer_sit_6, str_customer_sit_7, str_customer_sit_8, str_customer_sit_9};
    static constexpr std::array<std::string_view, 9> chef_idle{
        str_chef_idle_1, str_chef_idle_2, str_chef_idle_3, str_chef_idle_4, str_chef_idle_5,
        str_chef_idle_6, str_chef_idle_7, str_chef_idle_8, str_chef_idle_9};

    // The views refer to string literals, which last as long as the program, so callers may keep
    // them without copying. Draws are independent, so the same line can come twice running.
    static std::string_view GetRandomCustomerQueueDialog();
    static std::string_view GetRandomCustomerSitDialog();
    static std::string_view GetRandomChefIdleDialog();
};

}  // namespace sizzle
