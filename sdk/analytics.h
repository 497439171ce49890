// Analytics: the funnel event names the game reports to the analytics service of the maker's SDK,
// and the game-start report. Events are bare names sent through GameTool::SendEvent (bridge
// action 134); nothing is queued or retried.
#pragma once
#include <string>

namespace sizzle {

class EventReportManager {
public:
    // Uploads one named event through the native bridge (what GameTool::SendEvent hands on).
    static void Upload(const std::string& eventName);
    static constexpr const char* event_Game_start = "Game_start";
    static constexpr const char* event_Game_enter = "Game_enter";
    static constexpr const char* event_Game_enter_new = "Game_enter_new";
    static constexpr const char* event_Star_ = "Star_";
    static constexpr const char* event_Star_click_ = "Star_click_";
    static constexpr const char* event_Star_pop_open_ = "Star_pop_open_";
    static constexpr const char* event_Star_pop_close_ = "Star_pop_close_";
    static constexpr const char* event_Star_AD_watch_ = "Star_AD_watch_";
    static constexpr const char* event_Star_AD_fail_ = "Star_AD_fail_";
    static constexpr const char* event_Dirty_table = "Dirty_table";
    static constexpr const char* event_Clean_btn_click = "Clean_btn_click";
    static constexpr const char* event_Clean_pop_open = "Clean_pop_open";
    static constexpr const char* event_Clean_pop_close = "Clean_pop_close";
    static constexpr const char* event_Clean_AD_watch = "Clean_AD_watch";
    static constexpr const char* event_Clean_AD_fail = "Clean_AD_fail";
    static constexpr const char* event_IdleIncome_award = "IdleIncome_award";
    static constexpr const char* event_IdleIncome_AD_watch = "IdleIncome_AD_watch";
    static constexpr const char* event_IdleIncome_AD_fail = "IdleIncome_AD_fail";
    static constexpr const char* event_Order_click = "Order_click";
    static constexpr const char* event_Order_auto = "Order_auto";
    static constexpr const char* event_Order_chef = "Order_chef";
    static constexpr const char* event_Money_ontheground_click = "Money_ontheground_click";
    static constexpr const char* event_Coin_AD_watch = "Coin_AD_watch";
    static constexpr const char* event_Coin_AD_fail = "Coin_AD_fail";
    static constexpr const char* event_AddCustomer_free_btn_click = "AddCustomer_free_btn_click";
    static constexpr const char* event_AD_not_ready = "Ad_not_ready";
    static constexpr const char* event_Money_get_ = "coins_get_";
    static constexpr const char* event_Chips_get_ = "Tokens_get_";
    static constexpr const char* event_Play_time_ = "Play_time_";

    // The stored flag that marks the first game start on this device.
    static constexpr const char* kGameEnterNewFlag = "Game_enter_new";

    // A numbered event: the prefix followed by the decimal number ("Star_" and 2 give Star_2).
    static std::string Numbered(const char* prefix, long long number);

    // Every game start: "Game_enter", and on the first start of this device "Game_enter_new".
    static void GameEnter();
};

}  // namespace sizzle
