/*
 * Plays the game as a simulated player, by clicking the buttons that are on the screen. Act is the
 * entry point: it deals first with videos, message boxes and the login, and in play it works
 * through level-up, native panels, script panels, cleaning, boosts, collecting and buying. Button
 * taps go through Tap, which counts and logs them, while purchases go to the game scripts. The
 * steps share lastAdvertAt_, which spaces out adverts, and "since" times, where -1 means not seen
 * yet, which give each screen a reading time before it is tapped.
 */
#include "apps/sizzlewick/autoplay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string_view>
#include <vector>

#include "engine/object.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "events/script_host.h"
#include "invite/invite_redeem_panel.h"
#include "invite/invite_share_panel.h"
#include "net/http_api_manager.h"
#include "simulation/configs_manager.h"
#include "simulation/customer_controller.h"
#include "simulation/customer_order_btn.h"
#include "simulation/guest_role.h"
#include "simulation/map_manager.h"
#include "simulation/role_manager.h"
#include "simulation/sync_manager.h"
#include "simulation/table_controller.h"
#include "simulation/table_manager.h"
#include "storage/game_data.h"
#include "ui/common_msg_box.h"
#include "ui/effect_panel.h"
#include "ui/load_panel.h"
#include "ui/ui_manager.h"

namespace sizzle::player {

namespace {

// Compared as a whole string, so it must match the text of the message box exactly. With any
// difference the box would count as an ordinary notice and be closed instead of retried.
constexpr const char* kLostConnection = "服务器已断开, 请重试!";

// The boost buttons of the main panel, pressed in turn.
constexpr const char* kBoosts[] = {"btn_ad_customer", "btn_auto_server", "btn_double", "btn_income"};

// Accepts null, so callers can pass a lookup result straight in.
bool Shows(const engine::GameObject* go) {
    return go && go->activeInHierarchy();
}

// The first object named `name` in the subtree (depth first, sibling order).
engine::GameObject* FindBelow(engine::GameObject* root, std::string_view name) {
    // The root's own name is never compared. A match deep under the first child wins over a direct
    // second child.
    if (!root) return nullptr;
    for (engine::Transform* child : root->transform()->children()) {
        engine::GameObject* go = child->gameObject();
        if (go->name() == name) return go;
        if (engine::GameObject* found = FindBelow(go, name)) return found;
    }
    return nullptr;
}

// Null when the object is missing or has no Button; Tap takes null as "nothing to press", so the
// two can be chained without checks.
engine::Button* ButtonBelow(engine::GameObject* root, std::string_view name) {
    engine::GameObject* go = FindBelow(root, name);
    return go ? go->GetComponent<engine::Button>() : nullptr;
}

// Whether a UI object of the canvas lies on the screen: closed panels are moved beside it.
bool OnScreen(const engine::GameObject* go, const engine::Canvas& canvas) {
    // Only the object's position counts, not its size. On a canvas 1000 units wide halfW is 500,
    // so a panel 500 from the centre is still on the screen and one moved 1000 aside is not. The
    // screen size serves when the canvas has no usable width of its own.
    if (!Shows(go)) return false;
    const engine::Vector3 p = go->transform()->position();
    const engine::Vector3 c = canvas.transform()->position();
    float halfW = engine::Screen::width() / 2.0f, halfH = engine::Screen::height() / 2.0f;
    if (const engine::RectTransform* r = canvas.gameObject()->rectTransform(); r && r->sizeDelta().x > 0) {
        halfW = r->sizeDelta().x / 2;
        halfH = r->sizeDelta().y / 2;
    }
    return std::fabs(p.x - c.x) <= halfW && std::fabs(p.y - c.y) <= halfH;
}

// The script panels on the screen (objects "…Panel" the panel manager placed on the main canvas).
std::vector<engine::GameObject*> ScriptPanels() {
    std::vector<engine::GameObject*> panels;
    engine::Canvas* canvas = engine::Canvas::Main();
    if (!canvas) return panels;
    for (engine::Transform* child : canvas->transform()->children()) {
        engine::GameObject* go = child->gameObject();
        if (go->name().ends_with("Panel") && OnScreen(go, *canvas)) panels.push_back(go);
    }
    return panels;
}

}  // namespace

// Scores the next level of each dish, chef and decoration and returns the one with the lowest
// score, whether or not it can be paid for. None when the configuration or player data is not
// there yet, or when nothing is left to buy.
std::optional<Upgrade> NextUpgrade() {
    GameMapManager* map = GameMapManager::Instance();
    if (!map || !map->mgr_configs || !map->mgr_syncData) return std::nullopt;
    const ConfigsData* cfg = map->mgr_configs->Configs();
    const PlayerData* pd = map->mgr_syncData->PlayerGameInfo();
    if (!cfg || !pd) return std::nullopt;
    std::optional<Upgrade> best;
    int64_t bestScore = 0;
    auto consider = [&](const char* kind, const std::vector<ConfigItem>& items,
                        const std::vector<int>& levels) {
        for (const ConfigItem& item : items) {
            // Orders count from 1 and the level lists from 0. An item past the end of its list
            // counts as level 0, not yet unlocked.
            const int i = item.order - 1;
            const int level = i >= 0 && i < static_cast<int>(levels.size()) ? levels[i] : 0;
            // Also guards the indexing below: an item without level entries is skipped at level 0,
            // and a level above 0 reads entry level - 1, which then exists.
            if (i < 0 || level < 0 || level >= static_cast<int>(item.level_configs.size())) continue;
            // Level 0 pays the unlock price of the first entry; level 3 pays the upgrade price
            // held in entry 2.
            const int64_t cost =
                level == 0 ? item.level_configs[0].unlock : item.level_configs[level - 1].upgrade;
            // A zero price ends the upgrades only above level 0; at level 0 it is a free unlock
            // and stays a candidate.
            if (cost <= 0 && level > 0) continue;  // the last level: nothing more to buy
            // A level more of what the restaurant already has is worth less the higher it is.
            const int64_t score = std::max<int64_t>(cost, 1) * (1 + level);
            // With a strict comparison a tie keeps the earlier find, in the order menu, cook,
            // decorate. An unlock for 300 scores 300 and beats a level 1 upgrade for 200, which
            // scores 400.
            if (!best || score < bestScore) {
                best = Upgrade{kind, item.order, level, cost};
                bestScore = score;
            }
        }
    };
    consider("menu", cfg->game_feature_configs.menu, pd->menu_status);
    consider("cook", cfg->game_feature_configs.cook, pd->cook_status);
    consider("decorate", cfg->game_feature_configs.decorate, pd->decorate_status);
    return best;
}

// Looks only at the best choice. When that is too dear the result is none, so the player saves for
// it rather than buying something worse.
std::optional<Upgrade> AffordableUpgrade() {
    std::optional<Upgrade> next = NextUpgrade();
    if (!next || next->cost > GameData::Chips()) return std::nullopt;
    return next;
}

// True means that the script function was called, not that the purchase went through; the answer
// comes later.
bool BuyThroughScripts(const Upgrade& u) {
    ScriptHost* host = CurrentScriptHost();
    if (!host || !host->HasFunction("Game", "BuyUpgrade")) return false;
    Util::CallMethod("Game", "BuyUpgrade", u.kind, u.id);
    return true;
}

// An empty result means that no box is open, which is how Act tests for one. A box without a text
// component therefore gets a fixed text.
std::string Autoplay::OpenPrompt() {
    CommonMsgBox* box = CommonMsgBox::instance();
    if (!box || !Shows(box->panel_msgbox.get())) return "";
    return box->txt_des ? box->txt_des->text : std::string("(a message box)");
}

bool Autoplay::IsLostConnectionPrompt(const std::string& text) {
    return text == kLostConnection;
}

// True only when the button was shown and took the click; callers move their timers and flags on
// that result, so a refused tap is tried again later. A null button is allowed.
bool Autoplay::Tap(engine::Button* b, const char* kind, const std::string& detail) {
    if (!b || !Shows(b->gameObject()) || !b->Click()) return false;
    ++taps_[kind];
    // The finger that tapped: pressed on the next frame, lifted on the one after.
    if (engine::World* w = engine::World::Current()) {
        const engine::Vector3 p = b->transform()->position();
        w->PointerDown({p.x, p.y});
        w->PointerUp({p.x, p.y});
    }
    if (o_.logTaps)
        std::fprintf(stderr, "autoplay: %8.2f %-10s %s%s%s\n", engine::Time::unscaledTime(), kind,
                     engine::ObjectPath(b->gameObject()).c_str(), detail.empty() ? "" : " ", detail.c_str());
    return true;
}

void Autoplay::Act(engine::World& w, bool videoPlaying) {
    engine::World::Scope scope(w);
    // The unscaled clock: it runs while a video stops the game clock, as the player's own time.
    const double now = w.time().unscaledTime;
    if (videoPlaying) {
        // Renewed on each call while the video runs, so afterwards it holds the time the video
        // ended. Taps that lead to an advert set it as well, which makes the pause below follow
        // them too.
        lastAdvertAt_ = now;
        return;  // watching
    }
    if (now - lastAdvertAt_ < kReadSeconds) return;  // the screen after a video
    if (!OpenPrompt().empty()) {
        HandlePrompt(now);
        return;
    }
    // No box is open, so the next one starts its own reading time.
    promptSince_ = -1;
    GameMapManager* map = GameMapManager::Instance();
    const bool playing = map && map->mainStatus == GameMapStatus::Play;
    // The count is cleared on entering play, not on each call during play, so repeated failures
    // before the restaurant opens add up to the limit.
    if (playing && !wasPlaying_) retriesInARow_ = 0;
    wasPlaying_ = playing;
    if (!playing) {
        Login(now);
        return;
    }
    loginSeenAt_ = -1;
    // Only the steps in play are held to one look per actEvery; message boxes and the login are
    // checked on each call.
    if (now < nextLook_) return;
    nextLook_ = now + o_.actEvery;
    // While the celebration or a native panel is being handled, nothing behind it is tapped.
    // Script panels do not end the look in this way.
    if (LevelUp(now)) return;
    if (NativePanels(now)) return;
    Panels(now);
    // A dirty table takes no guests: cleaning it comes first, then a boost when one is due, then
    // what else the restaurant offers, then the shop.
    Clean(now);
    Boost(now);
    Play(now);
    Buy(now);
}

// Returns true as long as the panel shows, including on the look that taps it away, so the other
// steps resume on a later look.
bool Autoplay::LevelUp(double now) {
    EffectPanel* effects = EffectPanel::instance();
    engine::Button* panel = effects ? effects->panel_levelUP.get() : nullptr;
    if (!panel || !Shows(panel->gameObject())) {
        levelUpSince_ = -1;
        return false;
    }
    if (levelUpSince_ < 0) levelUpSince_ = now;
    // The celebration is watched a moment, then tapped away.
    if (now - levelUpSince_ >= kReadSeconds && Tap(panel, "level_up")) levelUpSince_ = -1;
    return true;
}

void Autoplay::Buy(double now) {
    // lastBuyAt_ moves only after a purchase was sent, so having too few chips does not start a
    // new wait.
    if (!o_.upgrades || now - lastBuyAt_ < o_.buyEvery) return;
    // One purchase at a time: the last one's answer is in before the next is chosen.
    if (HttpAPIManager* api = HttpAPIManager::Instance())
        for (const auto& req : api->OpenRequests())
            if (req && req->url.find("game/upgrade") != std::string::npos) return;
    const std::optional<Upgrade> next = AffordableUpgrade();
    if (!next || !BuyThroughScripts(*next)) return;
    lastBuyAt_ = now;
    // No button is pressed for a purchase, so it is counted and logged here instead of in Tap.
    ++taps_["buy"];
    if (o_.logTaps)
        std::fprintf(stderr, "autoplay: %8.2f %-10s %s %d (level %d, %lld chips)\n",
                     engine::Time::unscaledTime(), "buy", next->kind.c_str(), next->id, next->level,
                     static_cast<long long>(next->cost));
}

void Autoplay::HandlePrompt(double now) {
    if (promptSince_ < 0) promptSince_ = now;
    if (now - promptSince_ < kReadSeconds) return;
    // Not null here: Act calls this only when OpenPrompt found an open box.
    CommonMsgBox* box = CommonMsgBox::instance();
    if (IsLostConnectionPrompt(OpenPrompt())) {
        // Once the limit is reached the box is left open and gaveUp_ records the end.
        if (retriesInARow_ >= o_.maxRetries) {
            gaveUp_ = true;
            return;
        }
        // The wait between retries is measured on the real clock, apart from the engine time that
        // the reading time uses.
        const auto wallNow = std::chrono::steady_clock::now();
        // The first retry in a row needs no wait beyond the reading time.
        if (retriesInARow_ > 0 && wallNow < nextRetryAt_) return;
        if (Tap(box->btn_confirm.get(), "retry")) {
            ++retriesInARow_;
            promptSince_ = -1;
            // The count was raised just above, so the first retry sets a wait of
            // kRetryBackoffSeconds, the second twice that and the third four times.
            nextRetryAt_ =
                wallNow +
                std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                    std::chrono::duration<double>(kRetryBackoffSeconds * std::pow(2.0, retriesInARow_ - 1)));
        }
        return;
    }
    // Any other question (an optional update, a notice): the player declines it.
    if (Tap(box->btn_close.get(), "dismiss")) promptSince_ = -1;
}

void Autoplay::Login(double now) {
    LoadPanel* panel = LoadPanel::instance();
    engine::Button* login = panel ? panel->btn_wxlogin.get() : nullptr;
    // A button that is hidden or not clickable resets the timer, so the reading time runs only
    // while login is possible.
    if (!login || !Shows(login->gameObject()) || !login->IsClickable()) {
        loginSeenAt_ = -1;
        return;
    }
    if (loginSeenAt_ < 0) loginSeenAt_ = now;
    if (now - loginSeenAt_ < kReadSeconds) return;
    // Once per run the player opens the privacy policy before the first login.
    if (!privacyRead_ && panel->btn_policy && Tap(panel->btn_policy.get(), "privacy")) privacyRead_ = true;
    // If the button is still there after the tap, it is pressed again only after another full
    // reading time.
    if (Tap(login, "login")) loginSeenAt_ = -1;
}

void Autoplay::Panels(double now) {
    // Rebuilt on each look from the panels on the screen; a panel missing from it has closed.
    std::map<std::string, double> stillOpen;
    for (engine::GameObject* panel : ScriptPanels()) {
        const std::string& name = panel->name();
        if (name == "TikoMainPanel") continue;
        bool wanted = false;
        if (name.rfind("TikoSpecialCharacter", 0) == 0)
            wanted = o_.gifts;
        else if (name == "TikoCleanTablePanel")
            wanted = o_.cleanTables;
        else if (name == "TikoLuckyHongBaoPanel")
            wanted = o_.redPackets;
        auto seen = panelOpenedAt_.find(name);
        // Accept is asked once per opening and the answer kept. Asking on each look would sooner
        // or later turn a declined offer into an accepted one.
        if (seen == panelOpenedAt_.end() && wanted) panelDeclined_[name] = !Accept();
        if (wanted && panelDeclined_[name]) wanted = false;
        const double opened = seen == panelOpenedAt_.end() ? now : seen->second;
        stillOpen[name] = opened;
        if (now - opened < kReadSeconds) continue;
        auto watched = panelWatchedAt_.find(name);
        if (wanted && watched == panelWatchedAt_.end()) {
            // Pressed at most once per opening. If the button cannot be pressed, the panel counts
            // as not watched and is closed below.
            if (Tap(ButtonBelow(panel, "btn_watch"), "watch")) {
                panelWatchedAt_[name] = now;
                continue;
            }
        }
        // After a watched video the panel gets kPanelPatience to close by itself, counted from the
        // tap or the last advert time, whichever is later.
        const bool waitedEnough = watched == panelWatchedAt_.end() ||
                                  now - std::max(watched->second, lastAdvertAt_) >= kPanelPatience;
        if ((!wanted || waitedEnough) && Tap(ButtonBelow(panel, "btn_close"), "close")) {
            // Forgetting the panel at once means that, if it is still on the screen at the next
            // look, it is treated as newly opened, with a new reading time.
            stillOpen.erase(name);
            panelWatchedAt_.erase(name);
        }
    }
    // Panels that closed (themselves or by a tap) are read afresh when they open again.
    for (auto it = panelWatchedAt_.begin(); it != panelWatchedAt_.end();)
        it = stillOpen.count(it->first) ? std::next(it) : panelWatchedAt_.erase(it);
    panelOpenedAt_ = std::move(stillOpen);
}

// True when a native panel, or the opening of the invite tour, has used up this look. Each call
// taps at most one step and the next one waits for the reading time, so the tour advances through
// its flags over many looks.
bool Autoplay::NativePanels(double now) {
    UIManager* ui = UIManager::instance();
    if (!ui) return false;
    UIBase* top = nullptr;
    if (!ui->mPages.empty()) top = ui->mPages.back().get();
    const std::string name = top ? top->gameObject()->name() : std::string();
    // A change of the top panel is noticed by its name, and both the reading time and the count of
    // openings hang on that.
    if (name != topPanel_) {
        topPanel_ = name;
        topSince_ = now;
        if (top) ++referral_.opened[name];
    }
    if (!top) {
        if (!touring()) return false;
        if (tourOpened_) {
            // Back on the restaurant after the tour.
            referral_.done = true;
            return false;
        }
        engine::GameObject* main = nullptr;
        for (engine::GameObject* panel : ScriptPanels())
            if (panel->name() == "TikoMainPanel") main = panel;
        // tourOpened_ is set only when the button took the tap; otherwise normal play goes on and
        // the next look tries again.
        if (main && Tap(ButtonBelow(main, "btn_invite"), "invite")) tourOpened_ = true;
        return tourOpened_;
    }
    // The panel's enter animation has ended and the player has read it.
    if (now - topSince_ < kReadSeconds) return true;
    engine::GameObject* go = top->gameObject();
    // Paths are relative to the top panel, and a missing path simply gives a failed tap.
    auto tap = [&](const char* path) {
        engine::Transform* target = go->transform()->Find(path);
        return Tap(target ? target->gameObject()->GetComponent<engine::Button>() : nullptr, "invite");
    };
    const bool tour = touring();
    if (name == "InviteNewPanel") {
        // The tour goes share, records, history, redeem, then back. Records and history are done
        // once their button is tapped; sharing and redeeming are marked on the screens that these
        // taps open, so the tour returns here until they are.
        if (tour && !tourShared_)
            tap("Content/bottom/bg/btn_invite");
        else if (tour && !tourRecords_)
            tourRecords_ = tap("Content/mid/invite_success");  // the friends who joined
        else if (tour && !tourHistory_)
            tourHistory_ = tap("Content/mid/btn_history");
        else if (tour && !tourRedeemed_)
            tap("Content/mid/btn_redeem");
        else
            tap("Content/top/btn_back");
    } else if (name == "InviteSharePanel") {
        auto* share = go->GetComponent<InviteSharePanel>();
        // The tips lie within this panel, so they are closed before the tour goes on.
        if (share && share->tipspanel && Shows(share->tipspanel.get())) {
            tap("Tips/Content/btn_close");
        } else if (tour && !tourShared_) {
            // Read before the tap, so that only a path changed by this tap is recorded as a new
            // picture.
            const std::string before = share ? share->LastSavedPath() : std::string();
            if (tap("Content/btn_share")) {
                tourShared_ = true;
                if (share && share->LastSavedPath() != before)
                    referral_.savedPictures.push_back(share->LastSavedPath());
            }
        } else {
            tap("Content/btn_cancel");
        }
    } else if (name == "InviteRedeemPanel") {
        auto* redeem = go->GetComponent<InviteRedeemPanel>();
        // Choosing and redeeming are two steps: this look selects the amount and a later one
        // presses the redeem button.
        if (tour && !tourRedeemed_ && redeem && redeem->selectItem == -1) {
            tap("Bg/mid/Items/item_1");  // the smallest amount, when the screen chose none
        } else if (tour && !tourRedeemed_) {
            if (tap("Bg/btn_redeem")) {
                tourRedeemed_ = true;
                // Read straight after the tap, while the tip it raised can still be showing. With
                // no visible tip an empty string is kept, so there is one entry per redeem tap.
                const engine::GameObject* tip = engine::GameObject::Find("EffectPanel/Tips/Text");
                const engine::Text* text =
                    tip && tip->activeInHierarchy() ? tip->GetComponent<engine::Text>() : nullptr;
                referral_.redeemTips.push_back(text ? text->text : std::string());
            }
        } else {
            tap("Bg/btn_close");
        }
    } else if (name == "InviteTipsPanel" || name == "InviteHelpPanel") {
        tap("Content/btn_close");
    } else if (name == "InviteRSuccessPanel") {
        tap("Bg/btn_close");
    } else if (name == "InviteRHistoryPanel" || name == "InviteRecordPanel") {
        tap("Bg/top/btn_close");
    } else {
        // A panel with no rule of its own is left by going back, so it cannot hold up play.
        UIManager::Back();
    }
    topSince_ = now;  // the next step waits for the screen it brings
    return true;
}

void Autoplay::Play(double now) {
    GameMapManager* map = GameMapManager::Instance();
    if (!map || !map->mgr_role || !map->mgr_table) return;
    if (o_.orders)
        for (auto& ref : map->mgr_role->list_customer)
            if (CustomerController* c = ref.get(); c && c->IsOrderBtnShowing() && c->btn_order)
                Tap(c->btn_order->btn_order.get(), "order");
    for (auto& ref : map->mgr_table->table_controllers) {
        TableController* t = ref.get();
        if (!t || !Shows(t->gameObject())) continue;
        if (o_.piles) {
            // Both sides are tried each time; Tap refuses a pile that is not showing.
            const std::pair<engine::Button*, const std::vector<Order>*> piles[] = {
                {t->btn_money_left.get(), &t->list_order_left},
                {t->btn_money_right.get(), &t->list_order_right}};
            for (const auto& [pile, orders] : piles) {
                // The log names the pile's customers, whose payment a reader can then look up.
                std::string customers;
                // Built only for the log: orders of customers 3 and 7 give "customers 3,7".
                if (o_.logTaps)
                    for (const Order& o : *orders)
                        customers += (customers.empty() ? "customers " : ",") + std::to_string(o.customer_id);
                Tap(pile, "pile", customers);
            }
        }
        // Asked again for each table, because a red packet tapped at an earlier table has moved
        // lastAdvertAt_. The piles above need no advert and are collected either way.
        if (!AdvertAllowed(now)) continue;
        if (o_.redPackets && t->IsGroundHongbaoShowing() && Tap(t->btn_ground_hongbao.get(), "red_packet"))
            lastAdvertAt_ = now;
    }
    if (o_.gifts && AdvertAllowed(now))
        for (auto& ref : map->mgr_role->current_special_role)
            if (SpecialRoleController* s = ref.get(); s && Tap(s->btn_gift.get(), "gift")) {
                // One gift per look, as its tap counts as an advert.
                lastAdvertAt_ = now;
                break;
            }
}

void Autoplay::Clean(double now) {
    GameMapManager* map = GameMapManager::Instance();
    if (!o_.cleanTables || !map || !map->mgr_table || !AdvertAllowed(now)) return;
    for (auto& ref : map->mgr_table->table_controllers)
        if (TableController* t = ref.get();
            t && Shows(t->gameObject()) && t->IsDirtyShowing() && Tap(t->btn_gift.get(), "clean")) {
            // One table per look; the new advert time then holds back the steps after it through
            // AdvertAllowed.
            lastAdvertAt_ = now;
            return;
        }
}

void Autoplay::Boost(double now) {
    if (!o_.boosts) return;
    // A negative nextBoost_ means that none is planned yet. A negative firstBoostAfter makes the
    // first boost wait the usual boostEvery.
    if (nextBoost_ < 0) nextBoost_ = now + (o_.firstBoostAfter >= 0 ? o_.firstBoostAfter : o_.boostEvery);
    if (now < nextBoost_ || !AdvertAllowed(now)) return;
    if (!Accept()) {  // this one is let go: the next in turn when the next is due
        boostIndex_ = (boostIndex_ + 1) % static_cast<int>(std::size(kBoosts));
        nextBoost_ = now + o_.boostEvery;
        return;
    }
    engine::GameObject* main = nullptr;
    for (engine::GameObject* panel : ScriptPanels())
        if (panel->name() == "TikoMainPanel") main = panel;
    // nextBoost_ is left as it is, so the boost stays due and is tried again at the next look. The
    // same holds when none of the buttons below can be pressed.
    if (!main) return;
    // The next boost in turn that can be pressed now.
    const int n = static_cast<int>(std::size(kBoosts));
    for (int k = 0; k < n; ++k) {
        const char* name = kBoosts[(boostIndex_ + k) % n];
        if (Tap(ButtonBelow(main, name), "boost")) {
            // The turn moves on past the button that was pressed, not just by one. From index 2 of
            // 4 the order tried is 2, 3, 0, 1; if 0 takes the tap (k = 2), the next turn starts at
            // 1.
            boostIndex_ = (boostIndex_ + k + 1) % n;
            nextBoost_ = now + o_.boostEvery;
            lastAdvertAt_ = now;
            return;
        }
    }
}

}  // namespace sizzle::player
