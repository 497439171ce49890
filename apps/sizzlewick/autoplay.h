// The autoplay player: looks at the screen before each frame and taps what a person would, only
// through the UI (Button::Click reaches a button only when a pointer click would): the login
// button, the message box, the order buttons, the money piles, ground red packets, dirty tables'
// clean buttons, the special guests' gift buttons, the watch and close buttons of the script
// panels those open, and the boost buttons of the main panel. While a rewarded video plays on the
// phone it watches (or, told to skip adverts, the phone closes them early). A native panel on top
// of the stack (the invite tips, the referral screens) is dealt with first: closed, or on the
// referral tour stepped through. Each tap also presses and lifts the pointer, as a finger does.
#pragma once
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "apps/sizzlewick/options.h"

namespace engine {
class Button;
class GameObject;
class World;
}  // namespace engine

namespace sizzle::player {

// One purchase of the shop: the next level of an item, by the server's level configs.
struct Upgrade {
    std::string kind;  // "menu" (a dish), "cook" (a chef) or "decorate" (a decoration or table)
    int id = 0;        // the item's order, 1-based
    int level = 0;     // its level now (0: locked, not hired, not owned)
    int64_t cost = 0;  // chips: the unlock price from level 0, else the upgrade price
};
// What a player buys next, by the server's level configs: the item whose price times (its
// level + 1) is lowest, so that hiring a chef, buying a table or unlocking a dish comes before
// yet another level of what the restaurant already has (dishes, chefs, then decorations first
// on a tie); none before the restaurant has its configuration or when everything is at its last
// level. Reads the current World.
std::optional<Upgrade> NextUpgrade();
// NextUpgrade when the chips the game holds pay for it (the player saves up for it otherwise).
std::optional<Upgrade> AffordableUpgrade();
// Asks the scripts' shop to buy it, as the shop screen's tap would; the answer is merged by the
// client. False when the scripts have no shop.
bool BuyThroughScripts(const Upgrade& u);

class Autoplay {
public:
    explicit Autoplay(AutoplayOptions options) : o_(std::move(options)), boostIndex_(o_.firstBoost) {}

    // Before each frame. `videoPlaying`: a rewarded video is on the phone's screen.
    void Act(engine::World& w, bool videoPlaying);

    // The message box's text while it is open ("" otherwise).
    static std::string OpenPrompt();
    static bool IsLostConnectionPrompt(const std::string& text);

    // Taps made, by kind: "login", "order", "pile", "red_packet", "clean", "gift", "boost",
    // "watch", "close", "retry", "dismiss", "invite", "buy" (a purchase asked of the shop),
    // "level_up" (the level-up celebration closed).
    const std::map<std::string, int>& taps() const { return taps_; }
    // The referral screens (the native panel stack): each panel by the times the player found it on
    // top at a look, the share pictures saved, the redeems pressed with the tip each got ("" when
    // none). The taps on these screens count as "invite".
    struct Referral {
        std::map<std::string, int> opened;
        std::vector<std::string> savedPictures;
        std::vector<std::string> redeemTips;
        bool done = false;  // the tour ended with the stack empty
    };
    const Referral& referral() const { return referral_; }
    // The referral tour is asked for and has not ended.
    bool touring() const { return o_.referralTour && !referral_.done; }

    // Retries of the lost-connection prompt since the restaurant last ran.
    int retriesInARow() const { return retriesInARow_; }
    bool gaveUp() const { return gaveUp_; }

private:
    // `detail` follows the button in the tap's log line (a pile's customers).
    bool Tap(engine::Button* b, const char* kind, const std::string& detail = {});
    void HandlePrompt(double now);
    void Login(double now);
    void Play(double now);
    void Panels(double now);
    void Clean(double now);
    void Boost(double now);
    void Buy(double now);
    // The level-up celebration covers the screen until tapped (true while it shows).
    bool LevelUp(double now);
    // A native panel on top takes the look (true); with an empty stack the tour opens the home.
    bool NativePanels(double now);
    bool AdvertAllowed(double now) const { return now - lastAdvertAt_ >= kAdvertGap; }
    bool Accept() const { return !o_.acceptAdvert || o_.acceptAdvert(); }

    // Seconds between the end of one advert the player asked for and the next one.
    static constexpr double kAdvertGap = 20;
    // A person reads a prompt or a screen this long before tapping it.
    static constexpr double kReadSeconds = 1;
    // Retries of the lost-connection prompt are spaced on the wall clock (so that a run at
    // --speed max still gives a server a moment to come back): the first after this long, each
    // next one twice as long after the one before.
    static constexpr double kRetryBackoffSeconds = 0.5;
    // A script panel still open this long after its watch button was tapped is closed.
    static constexpr double kPanelPatience = 8;

    AutoplayOptions o_;
    std::map<std::string, int> taps_;
    double nextLook_ = 0;
    double nextBoost_ = -1;
    int boostIndex_ = 0;
    double lastAdvertAt_ = -1e9;
    double lastBuyAt_ = -1e9;
    double levelUpSince_ = -1;
    double promptSince_ = -1;
    double loginSeenAt_ = -1;
    int retriesInARow_ = 0;
    std::chrono::steady_clock::time_point nextRetryAt_{};  // wall clock
    bool gaveUp_ = false;
    bool privacyRead_ = false;
    bool wasPlaying_ = false;
    std::map<std::string, double> panelOpenedAt_;   // script panel name -> when it was first seen
    std::map<std::string, double> panelWatchedAt_;  // -> when its watch button was tapped
    std::map<std::string, bool> panelDeclined_;     // -> its advert is not taken up
    Referral referral_;
    std::string topPanel_;  // the native panel on top at the last look ("" for none)
    double topSince_ = 0;
    bool tourOpened_ = false, tourShared_ = false, tourRedeemed_ = false;
    bool tourRecords_ = false, tourHistory_ = false;
};

}  // namespace sizzle::player
