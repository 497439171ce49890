/*
 * Ties the restaurant map together: it owns the role, table, sync and config managers, steps them
 * each frame and keeps the order papers, decorations and income figure up to date. Awake builds
 * the managers and connects them to server data; InitGame then fills them, GamePlay starts the
 * stepping and CleanGame returns to Idle. The managers are used without null checks in the
 * lifecycle methods, so Awake has to come first. Automatic service is a real-time countdown that
 * on reaching zero places waiting orders and collects money. NextUpdateDue repeats the conditions
 * of Update, and the two must be changed together.
 */
#include "simulation/map_manager.h"

#include <algorithm>
#include <cstdint>

#include "base/hooks.h"
#include "engine/registry.h"
#include "engine/sprite.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "net/http_api_manager.h"
#include "simulation/configs_manager.h"
#include "simulation/map_const.h"
#include "simulation/map_controller.h"
#include "simulation/map_sub_managers.h"
#include "simulation/render_order.h"
#include "simulation/sync_manager.h"
#include "storage/game_data.h"

namespace sizzle {

namespace {
constexpr float kStarCreateDelay = 5.0f;      // seconds of play between special-character attempts
constexpr int64_t kAutoServerGrant = 600;     // seconds of automatic service per grant
constexpr float kAutoServerFirstWait = 4.0f;  // real seconds after the first request
constexpr float kAutoServerNextWait = 5.0f;   // real seconds after every pass once requested

// Equality over all eight fields, not just the customer: the same order with a different
// isCompleted counts as another order, and SaveOrder then keeps both.
bool SameOrder(const Order& a, const Order& b) {
    return a.menu_id == b.menu_id && a.customer_id == b.customer_id && a.way == b.way &&
           a.chef_id == b.chef_id && a.reward == b.reward && a.bring_coins == b.bring_coins &&
           a.isShow == b.isShow && a.isCompleted == b.isCompleted;
}

void Hide(engine::GameObject* go) {
    if (go) go->SetActive(false);
}
}  // namespace

GameMapManager::GameMapManager() = default;
GameMapManager::~GameMapManager() = default;

// One manager per World, read from the World's slot; null without a current World or before a
// manager has claimed the slot.
GameMapManager* GameMapManager::Instance() {
    engine::World* w = engine::World::Current();
    return w ? w->Slot<engine::Ref<GameMapManager>>().get() : nullptr;
}

// The hooks look the manager up at the time of each call, so they can be installed before it
// exists and answer nullopt or an empty list until then. Each one enters the scope of its own
// World first, because Instance() depends on which World is current.
void GameMapManager::InstallHooks(engine::World& w) {
    engine::World* world = &w;
    Hooks& h = w.Get<Hooks>();
    h.UserID = [world]() -> std::optional<std::string> {
        engine::World::Scope scope(*world);
        GameMapManager* map = Instance();
        if (map && map->mgr_syncData) return map->mgr_syncData->UserID();
        return std::nullopt;
    };
    h.HeadImgPath = [world]() -> std::optional<std::string> {
        engine::World::Scope scope(*world);
        GameMapManager* map = Instance();
        if (map && map->mgr_syncData) return map->mgr_syncData->GetHeadImgPath();
        return std::nullopt;
    };
    h.RefreshLoginTimes = [world]() -> std::vector<int64_t> {
        engine::World::Scope scope(*world);
        GameMapManager* map = Instance();
        const ConfigsData* cfg = map && map->mgr_configs ? map->mgr_configs->Configs() : nullptr;
        return cfg ? cfg->refresh.login : std::vector<int64_t>{};
    };
}

void GameMapManager::Awake() {
    auto& slot = world()->Slot<engine::Ref<GameMapManager>>();
    // The first manager keeps the slot. A later one still builds its own sub-managers, but
    // Instance() does not return it, and the check in the server data handler below makes it
    // ignore arriving messages.
    if (!slot) slot = this;

    mgr_role = std::make_unique<RoleManager>();
    mgr_table = std::make_unique<TableManager>();
    mgr_syncData = std::make_unique<SyncManager>();  // reads its caches from the store
    mgr_configs = std::make_unique<ConfigsManager>();
    order_cache = GameData::OrderCache();

    mgr_syncData->links.CalcIncomeValue = [this] { CalcIncomeValue(); };
    mgr_syncData->links.IsCreatedCustomer = [this](int id) {
        return mgr_role && mgr_role->IsCreatedCustomer(id);
    };
    mgr_syncData->OnRefreshData += [this](SyncManager& sync) { RefreshProp(sync); };
    // Every answer of the game server that carries game state reaches the synced state of the
    // World's map.
    serverDataHandle_ = HttpAPIManager::ServerDataArrived() += [this](const std::string& text) {
        if (Instance() == this && mgr_syncData) mgr_syncData->SyncData(text);
    };

    for (auto& bar : process_chef_cook) Hide(bar.get());
    for (auto& paper : img_order_paper)
        if (paper) Hide(paper->gameObject());
    for (auto& dialog : arr_chef_idle_dialogs) Hide(dialog.get());
    mainStatus = GameMapStatus::Idle;
}

void GameMapManager::OnDestroy() {
    // The timer and the server data handler both hold a lambda with a raw this, so both must be
    // gone before the object is.
    incomeTimer_.Cancel();
    HttpAPIManager::ServerDataArrived() -= serverDataHandle_;
}

void GameMapManager::Update() {
    if (mainStatus == GameMapStatus::Play) {
        mgr_role->UpdataLogic();
        star_creat_delay_timer += engine::Time::deltaTime();
        if (star_creat_delay_timer >= kStarCreateDelay) {
            mgr_role->CreatSpecialRole();
            // Restarted whether or not a character came, so a refused attempt is tried again after
            // another full delay.
            star_creat_delay_timer = 0;
        }
        UpdataAutoServer();
    }
    // One tap sound per press, whatever the status.
    if (engine::Input::GetMouseButtonDown(0) && !isPlaySfx) {
        Hooks::Current().PlaySfx(MapSounds::kBtnClick);
        // Latched until the button is released, so holding it down gives no second sound.
        isPlaySfx = true;
    }
    if (engine::Input::GetMouseButtonUp(0)) isPlaySfx = false;
}

// Gives the real time at which Update next has work while the game clock is held. Scaled timers
// are then treated as standing still, so they matter only if already due; the automatic service
// countdown uses real time and goes on. With unscaledTime 100 and 4 seconds left, the answer is
// 104.
double GameMapManager::NextUpdateDue() const {
    const engine::World* w = world();
    if (!w || !engine::GameClockHeld(w->time())) return engine::kDueNow;
    if (mainStatus != GameMapStatus::Play) return engine::kNeverDue;
    if ((mgr_role && mgr_role->SpawnDue()) || star_creat_delay_timer >= kStarCreateDelay)
        return engine::kDueNow;
    if (!bDoAutoServer) return engine::kNeverDue;
    // A pass runs in the frame whose real time takes the countdown to 0 or below (and in every
    // frame while it stays there).
    if (serverDelayTimer <= 0) return engine::kDueNow;
    return w->time().unscaledTime + static_cast<double>(serverDelayTimer);
}

// ---------------------------------------------------------------- lifecycle

void GameMapManager::InitGame() {
    mgr_role->Init(*mgr_syncData);
    mgr_table->Init(*mgr_syncData);
    RefreshProp(*mgr_syncData);
    InitAutoServer();
    // Update leaves the role logic and automatic service alone in this status; they begin with
    // GamePlay.
    mainStatus = GameMapStatus::Init;
}

void GameMapManager::GamePlay() {
    mainStatus = GameMapStatus::Play;
    Hooks::Current().PlayBacksound(MapSounds::kBgm, true);
    // Computed at once, as the repeating call below first comes a second later.
    CalcIncomeValue();
    // One repeating call for the life of the manager, however often play restarts.
    if (!incomeTimer_.active())
        incomeTimer_ = world()->Repeat(
            1.0, [this] { CalcIncomeValue(); }, engine::Clock::Scaled);
}

void GameMapManager::CleanGame() {
    mgr_role->Clean();
    mgr_table->Clean();
    CleanOrder();
    mgr_syncData->Clean();
    // Stops the stepping in Update. The income timer is not cancelled here, which is why GamePlay
    // checks whether it is already active.
    mainStatus = GameMapStatus::Idle;
}

// ---------------------------------------------------------------- automatic service

void GameMapManager::InitAutoServer() {
    // Strictly greater, so the service is off in the very second the end time is reached.
    bDoAutoServer = GameData::AutoServerEndTime() - HttpAPIManager::ServerTime() > 0;
}

void GameMapManager::BeginAutoServer() {
    bDoAutoServer = true;
    const int64_t now = HttpAPIManager::ServerTime();
    const int64_t end = GameData::AutoServerEndTime();
    // A grant extends time still left, or starts from now if it has run out. At now = 1000, an end
    // of 1200 becomes 1800, while an end of 400 becomes 1600.
    GameData::AutoServerEndTime((end < now ? now : end) + kAutoServerGrant);
}

void GameMapManager::RequestAutoServer() {
    if (!bDoAutoServer) return;
    // A request during a running countdown does not restart it but sets the flag that makes
    // UpdataAutoServer rearm after every pass. With no countdown running, the request starts the
    // first wait.
    if (serverDelayTimer > 0)
        HasServerRequest = true;
    else
        serverDelayTimer = kAutoServerFirstWait;
}

void GameMapManager::UpdataAutoServer() {
    if (!bDoAutoServer) return;
    InitAutoServer();  // turns off once the end time has passed; this frame's step still runs
    // Frame by frame, also over a longer frame that stands for several: the countdown then
    // reaches 0 in the frame it would have one frame at a time.
    const engine::TimeState& t = world()->time();
    // Subtracts step by step instead of multiplying, so float rounding matches single frames: 3
    // steps of 0.02 are three subtractions of 0.02.
    for (int64_t i = 0; i < t.stepFrames; ++i)
        serverDelayTimer -= t.stepFrames > 1 ? t.stepDeltaTime : t.unscaledDeltaTime;
    if (serverDelayTimer <= 0) {
        DoAutoServer();
        if (HasServerRequest) serverDelayTimer = kAutoServerNextWait;
    }
}

void GameMapManager::DoAutoServer() {
    ++autoServerPasses_;
    mgr_role->AutoCheckOrder();
    mgr_table->AutoPickMoney();
}

// ---------------------------------------------------------------- decorations

std::shared_ptr<engine::SpriteAtlas> GameMapManager::FindAtlas(const std::string& name) const {
    // A null answer is a normal result, for an empty name or a World without a sprite library;
    // ShowProp then falls back to setting the sprite's name.
    if (name.empty()) return nullptr;
    auto* lib = world()->Find<engine::SpriteLibrary>();
    return lib ? lib->FindAtlas(name) : nullptr;
}

void GameMapManager::ShowProp(engine::Image* img, int type, SyncManager& sync) {
    if (!img) return;
    const int level = sync.GetPropLevel(type);
    // Level 0 or below means not owned: the image is hidden and its sprite left as it was. Level 3
    // of the sign shows "prop_sign_3".
    img->gameObject()->SetActive(level > 0);
    if (level <= 0) return;
    const std::string name = GameMapConst::PropSpriteName(static_cast<PropType>(type), level);
    if (auto atlas = FindAtlas(atls_prop))
        img->sprite(atlas->GetSprite(name));
    else
        img->spriteName = name;  // resolved through the sprite library when drawn
}

void GameMapManager::RefreshProp(SyncManager& sync) {
    // Runs over every type, so one call brings the whole room in line with the synced levels.
    // Fence and lamp have several images that share one level, and the cat appears together with
    // the food bowl.
    for (int t = 0; t < static_cast<int>(PropType::count); ++t) {
        switch (static_cast<PropType>(t)) {
            case PropType::sign:
                ShowProp(prop_sign.get(), t, sync);
                break;
            case PropType::fence:
                for (auto& img : prop_fence) ShowProp(img.get(), t, sync);
                break;
            case PropType::speaker:
                ShowProp(prop_speaker.get(), t, sync);
                break;
            case PropType::fan:
                ShowProp(prop_fan.get(), t, sync);
                break;
            case PropType::billboard:
                ShowProp(prop_billboard.get(), t, sync);
                break;
            case PropType::water:
                ShowProp(prop_water.get(), t, sync);
                break;
            case PropType::drinks:
                ShowProp(prop_drinks.get(), t, sync);
                break;
            case PropType::lamp:
                for (auto& img : prop_lamp) ShowProp(img.get(), t, sync);
                break;
            case PropType::freezer:
                ShowProp(prop_freezer.get(), t, sync);
                break;
            case PropType::foodbowl:
                ShowProp(prop_foodbowl.get(), t, sync);
                if (obj_cat) obj_cat->SetActive(sync.GetPropLevel(t) > 0);
                break;
            default:
                break;  // the tables show themselves
        }
    }
}

void GameMapManager::UseProp(int type, int level) {
    mgr_syncData->SetClientProp(type, level);
}

// ---------------------------------------------------------------- income

void GameMapManager::CalcIncomeValue() {
    if (!mgr_syncData) return;
    const PlayerData* pd = mgr_syncData->PlayerGameInfo();
    if (!pd) return;  // no message with game state yet
    const int64_t now = HttpAPIManager::ServerTime();
    // The elapsed seconds are taken as a 32-bit int (wrapping), then whole minutes toward zero.
    const auto elapsed = static_cast<int32_t>(
        static_cast<uint32_t>(static_cast<uint64_t>(now) - static_cast<uint64_t>(pd->last_income_timestamp)));
    // Division drops the started minute. With income 50, income_basic 10 and 150 seconds elapsed,
    // 2 minutes count and the value is 70; an income_max of 60 would cut it to 60.
    const int32_t minutes = elapsed / 60;
    // The figure itself cannot overflow before the cap is applied.
    int64_t value = int64_t{pd->income} + int64_t{pd->income_basic} * minutes;
    value = std::min<int64_t>(value, pd->income_max);
    // Applied after the cap, so the stored figure is never negative, even when the server clock is
    // behind the last income time or the cap itself is below 0.
    value = std::max<int64_t>(value, 0);
    GameData::TotalIncomeValue(static_cast<int>(value));
}

// ---------------------------------------------------------------- map queries

engine::Vector3Int GameMapManager::GetRandomPosInt(const engine::Component* role) {
    if (!role || !ctrl_map) return {};
    return ctrl_map->GetRandomPosInt(role->transform()->position());
}

bool GameMapManager::IsRoleStandPosInt(const engine::Component* role, engine::Vector3Int posInt) {
    if (!role || !ctrl_map) return false;
    const engine::Vector3Int c = ctrl_map->GetPosInt(role->transform()->position());
    // Compares x and y only; a difference in z does not matter.
    return c.x == posInt.x && c.y == posInt.y;
}

// ---------------------------------------------------------------- customers and orders

const engine::TemplateRef* GameMapManager::GetCustomerTemplate() {
    if (template_customer.empty()) return nullptr;
    // Takes the templates in turn, wrapping at the end: with 3 templates, index 2 is followed by
    // 0. The remainder of a negative index is negative in C++, hence the correction on the next
    // line. The pointer returned refers into template_customer and holds only while that list is
    // unchanged.
    customer_template_index = (customer_template_index + 1) % static_cast<int>(template_customer.size());
    if (customer_template_index < 0) customer_template_index += static_cast<int>(template_customer.size());
    return &template_customer[static_cast<size_t>(customer_template_index)];
}

void GameMapManager::CleanOrder() {
    list_orders.clear();
    RefreshOrderPaper();
}

void GameMapManager::RefreshOrderPaper() {
    if (img_order_paper.empty()) return;
    for (auto& paper : img_order_paper)
        if (paper) Hide(paper->gameObject());
    // Papers show how many orders are visible, not which ones: they fill from the first paper on,
    // and with 5 visible orders and 3 papers all 3 show and the rest are left out. An unset paper
    // still uses up its place.
    size_t next = 0;
    for (const Order& o : list_orders) {
        if (!o.isShow) continue;
        if (next >= img_order_paper.size()) break;
        if (auto* paper = img_order_paper[next++].get()) paper->gameObject()->SetActive(true);
    }
}

void GameMapManager::SaveOrder(const Order& order) {
    if (!order_cache) order_cache = OrderSaveData{};
    auto& list = order_cache->list_order;
    if (std::none_of(list.begin(), list.end(), [&](const Order& o) { return SameOrder(o, order); }))
        list.push_back(order);
    // Written even when the order was already in the list, so the store always matches the cache
    // in memory after a call.
    GameData::OrderCache(*order_cache);
}

// ---------------------------------------------------------------- registration

void RegisterMapComponents() {
    using engine::ComponentRegistry;
    // Names already registered are kept, so calling this more than once does no harm.
    ComponentRegistry::RegisterIfAbsent<MapController>("MapController");
    ComponentRegistry::RegisterIfAbsent<GameMapManager>("GameMapManager");
    ComponentRegistry::RegisterIfAbsent<ObjsSortController>("ObjsSortController");
    ComponentRegistry::RegisterIfAbsent<TikoRenderOrderController>("TikoRenderOrderController");
}

}  // namespace sizzle
