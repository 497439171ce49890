// GameMapManager: the root of the restaurant simulation and where the frame loop enters the game.
// One live instance per World. It owns the role, table, synced-state and configuration managers,
// holds the scene objects the rest of the map draws on, runs the status machine Idle -> Init ->
// Play, and every frame in play spawns customers, times the special characters and drives the
// automatic service. It also shows the decorations the player owns and keeps the offline income
// figure up to date.
#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/math.h"
#include "engine/object.h"
#include "engine/template.h"
#include "engine/ui.h"  // the scene-set images are Ref<Image> fields, read by the field reflection
#include "engine/world.h"
#include "records/synced_records.h"
#include "simulation/map_types.h"

namespace engine {
class SpriteAtlas;
}  // namespace engine

namespace sizzle {

class BaseCharacter;
class ConfigsManager;
class CustomerController;
class MapController;
class RoleManager;
struct LevelConfigItem;
class SyncManager;
class TableManager;

class GameMapManager : public engine::Component {
public:
    GameMapManager();
    ~GameMapManager() override;

    // The live map manager of the current World (nullptr before one was created).
    static GameMapManager* Instance();
    // Fills the hooks the simulation answers for the layers below it: the synced state's user id
    // and avatar address, and the day boundaries of the configuration ("refresh"."login"); none,
    // or an empty list, while no game map exists. The boot calls it (InstallGameHooks).
    static void InstallHooks(engine::World& w);

    // --- lifecycle ---
    // Sets up the map for a logged-in player; the synced state and configuration are handed to
    // their managers first. Status Init.
    void InitGame();
    // Starts play: status Play, background music, the offline income once a second.
    void GamePlay();
    // Clears the map after the connection was lost. Status Idle.
    void CleanGame();

    // --- automatic service (on the real clock) ---
    bool IsAutoServer() const { return bDoAutoServer; }
    // On while the stored end time lies after the server time.
    void InitAutoServer();
    // Grants 600 more seconds.
    void BeginAutoServer();
    // A customer sat down: ask for a pass soon.
    void RequestAutoServer();
    // Per frame in play.
    void UpdataAutoServer();
    // One pass: seated customers order, then the first money pile is collected.
    void DoAutoServer();
    // Passes made so far (for play statistics).
    int AutoServerPasses() const { return autoServerPasses_; }

    // --- decorations ---
    // Shows every non-table decoration at its current level; follows the change notice.
    void RefreshProp(SyncManager& sync);
    // Sets a decoration's client level; the change notice brings the map up to date.
    void UseProp(int type, int level);

    // --- income ---
    void CalcIncomeValue();

    // --- map queries for characters ---
    engine::Vector3Int GetRandomPosInt(const engine::Component* role);
    bool IsRoleStandPosInt(const engine::Component* role, engine::Vector3Int posInt);

    // --- characters (bodies beside the characters and the role manager) ---
    // Walks a character to a cell along the map's path, first step first; queueing customers
    // stop slightly scattered inside the goal cell. Nothing when the character may not move now
    // or already stands in the cell.
    void CtrlPlayerMove(BaseCharacter* role, engine::Vector3Int endPosInt);
    // Parks a customer that has left (role manager).
    void RecycleCustomer(CustomerController* customer);
    // The character's queue place; the queue's length when it does not queue.
    int GetQueueIndex(const BaseCharacter* character) const;

    // --- customers and orders ---
    // The next customer look, cycling through the templates (the first customer uses the second).
    const engine::TemplateRef* GetCustomerTemplate();
    // A dish drawn by the weights of the unlocked dishes; 0 when none is unlocked.
    int GetRandomOrderId();
    // Adds the order to the open orders, records the dish in the customer cache, refreshes the
    // order papers. Nothing for none.
    void PlaceOrder(const Order* order);
    // The dish's configuration at the player's level of it; nullptr (logged) when there is none.
    const LevelConfigItem* GetMenuItem(int id);
    // The customer has eaten: the order leaves the open orders, the table is paid, the customer
    // is marked finished in the customer cache.
    void FinishOrderAndLeave(const Order& order);

    // --- cooking (bodies beside the chefs) ---
    // Seconds of cooking of a dish at the player's level of it, before the chef's speed.
    float FoodCookTime(int id);
    void PlayCookProcess(int index, float time);
    void StopCookProcess(int index);
    // Idle talk of one chef, never two at once.
    void TryToShowChefDialog(int index);
    // The oldest open order no chef has taken (nullptr when there is none). The pointer is
    // valid until the open orders change.
    Order* ChefGetOrder();
    void ChefServingOrder(const Order& order);
    // The serving cell of the table where the order's customer sits; the zero cell when it is
    // not seated.
    engine::Vector3Int GetOrderPos(const Order& order);
    // Empties the open orders and refreshes the order papers.
    void CleanOrder();
    // One paper per open order that no chef has started, as far as papers go.
    void RefreshOrderPaper();
    // Adds the order to the order cache (unless an equal order is there) and stores the cache.
    void SaveOrder(const Order& order);

    // --- state ---
    GameMapStatus mainStatus = GameMapStatus::Idle;
    bool isPlaySfx = false;
    std::unique_ptr<SyncManager> mgr_syncData;
    std::unique_ptr<ConfigsManager> mgr_configs;
    std::unique_ptr<RoleManager> mgr_role;
    std::unique_ptr<TableManager> mgr_table;

    // Scene-set.
    engine::Ref<MapController> ctrl_map;
    engine::Ref<engine::Transform> trans_objs_parent;
    engine::Ref<engine::Transform> trans_recycle_parent;
    std::vector<engine::TemplateRef> template_chef;                      // chef i from template i
    std::vector<engine::TemplateRef> template_customer;                  // customer looks, in rotation
    std::vector<engine::TemplateRef> template_star;                      // the three special characters
    std::vector<engine::Ref<engine::GameObject>> process_chef_cook;      // cooking bar of chef i
    std::vector<engine::Ref<engine::GameObject>> arr_chef_idle_dialogs;  // speech bubble of chef i
    engine::TemplateRef template_table;
    std::string atls_table;  // sprite atlas names in the World's sprite library
    engine::Ref<engine::GameObject> obj_cat;
    engine::Ref<engine::Image> prop_sign, prop_foodbowl, prop_speaker, prop_drinks, prop_freezer, prop_fan,
        prop_billboard, prop_water;
    std::vector<engine::Ref<engine::Image>> prop_lamp, prop_fence;
    std::string atls_prop;
    std::string atls_food;
    std::vector<engine::Ref<engine::Image>> img_order_paper;

    int customer_template_index = 0;
    float star_creat_delay_timer = 0;
    std::vector<Order> list_orders;
    std::optional<OrderSaveData> order_cache;
    // Unlocked dishes as (menu id, draw weight), in the order they were first seen unlocked.
    std::vector<std::pair<int, int>> dic_unlockMenu;
    bool bDoAutoServer = false;
    float serverDelayTimer = 0;  // real seconds
    bool HasServerRequest = false;
    int guideAmount = 0;

    SIZZLE_FIELDS(GameMapManager, mainStatus, ctrl_map, trans_objs_parent, trans_recycle_parent,
                  template_chef, template_customer, template_star, process_chef_cook, arr_chef_idle_dialogs,
                  template_table, atls_table, obj_cat, prop_sign, prop_foodbowl, prop_speaker, prop_drinks,
                  prop_freezer, prop_fan, prop_billboard, prop_water, prop_lamp, prop_fence, atls_prop,
                  atls_food, img_order_paper, customer_template_index, star_creat_delay_timer, bDoAutoServer,
                  serverDelayTimer, HasServerRequest, guideAmount)

    // In play at the stopped game clock: a spawn whose countdown ran out, the automatic service's
    // next pass (real seconds); taps come through the World's input.
    double NextUpdateDue() const override;

protected:
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    void ShowProp(engine::Image* img, int type, SyncManager& sync);
    std::shared_ptr<engine::SpriteAtlas> FindAtlas(const std::string& name) const;

    engine::TimerHandle incomeTimer_;
    uint64_t serverDataHandle_ = 0;  // the subscription to the client's "server data arrived"
    int autoServerPasses_ = 0;
};

// Registers the map's component types (map controller, map manager, draw-order sorters) with the
// component registry, for scenes and templates. Idempotent.
void RegisterMapComponents();

}  // namespace sizzle
