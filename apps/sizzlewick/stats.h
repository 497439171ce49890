// What a play session counts: orders, customers served, piles collected, adverts, requests by
// endpoint, frame times, lost connections. Fed by the session after every frame (the map and the
// phone as they stand) and by the World's web client as each request ends.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "apps/sizzlewick/histogram.h"
#include "apps/sizzlewick/thresholds.h"

namespace engine {
class WebRequest;
}

namespace sizzle {
class GameMapManager;
}

namespace sizzle::player {

struct Balances {
    int64_t chips = 0;
    double money = 0;
    int64_t gold = 0;
    bool operator==(const Balances&) const = default;
};

struct EndpointStats {
    int count = 0;
    std::map<std::string, int> status;  // "200", "500", "connection error"
    std::map<std::string, int> codes;   // game server envelope codes
    Histogram latencyMs;                // wall time of each transfer (RecordMs)
    std::string lastError;              // the last transfer error or error status line
};

struct AdvertStats {
    int started = 0;
    int paidOut = 0;      // watched to the end and the server paid the reward
    int refused = 0;      // watched to the end, the server refused the reward
    int closedEarly = 0;  // closed before its reward
    int unanswered = 0;   // watched to the end, no reward request seen
};

// One request that has ended, as the statistics need it.
struct RequestOutcome {
    std::string method;  // "GET", "POST"
    std::string url, body;
    bool answered = false;  // an answer came (whatever its status)
    long status = 0;
    std::string text;   // the answer
    std::string error;  // the transfer's error, or the error status line
    double elapsedMs = 0;
    static RequestOutcome From(const engine::WebRequest& r);
};

// How OnRequest filed a request: its endpoint, status key ("200", "connection error") and
// envelope code key ("0", "no envelope"; "" for answers that carry none). Local file reads are
// not filed (`counted` false).
struct RequestKeys {
    bool counted = false;
    std::string endpoint, status, code;
};

// What a session lost: piles the player tapped that the server did not pay, and rewarded adverts
// watched to the end whose reward the server did not pay (refused, or never asked for). A pile
// whose every customer the server had paid already (a customer served twice) is no loss: the
// server answered it, paying nothing, and it is counted apart.
struct Unpaid {
    int pilesTapped = 0;
    int pilesPaid = 0;
    int pilesAlreadyPaid = 0;
    int piles = 0;    // tapped, not paid
    int adverts = 0;  // watched, not paid
    bool any() const { return piles > 0 || adverts > 0; }
};

// "3 tapped piles not paid; 1 watched advert's reward not paid" ("" when nothing was lost).
std::string UnpaidText(int piles, int adverts);

class Stats {
public:
    // The server addresses, to name endpoints: game requests by their path below the game
    // server base ("game/collect"), everything else by its path ("/api/login").
    void SetBases(std::string gameBase);

    // A request of the World's client has ended.
    RequestKeys OnRequest(const RequestOutcome& r);
    // After every frame of play: orders, meals, piles.
    void ObserveMap(GameMapManager& map);
    // After every frame: the rewarded video on the phone (playing or not) and the advert type
    // the game asked for; `timeRunning` is false while the game clock is stopped for a video.
    void ObserveAdverts(bool videoPlaying, int adType, bool rewardArrived, bool timeRunning);
    void OnFrame(double wallMs) { frameMs_.RecordMs(wallMs); }

    // The requests by endpoint as the thresholds read them: refused = an envelope code other
    // than 0, failed = no answer or a status other than 200.
    std::map<std::string, RequestFigures> Figures() const;

    // The request with this endpoint that failed last ("" when none failed).
    std::string LastFailure() const;

    // The piles and rewards lost so far.
    Unpaid Losses() const;

    // --- results ---
    int customersServed = 0;
    std::map<int, int> ordersByDish;  // menu id -> orders placed
    int ordersPlaced = 0;
    int pilesCollected = 0;  // emptied by a tap (or the automatic service), paid or not
    int pileCustomers = 0;
    int pilesPaid = 0;         // collections the server paid (code 0, at least one customer paid)
    int pilesAlreadyPaid = 0;  // collections answered with code 0 whose customers it had paid before
    std::map<int, AdvertStats> adverts;  // by ADType
    std::map<std::string, EndpointStats> requests;
    int lostConnections = 0;
    int specialGuests = 0;
    int rewardRequestsPaid = 0;

    const Histogram& frameMs() const { return frameMs_; }

private:
    std::string Endpoint(const std::string& url) const;
    void OnRewardAnswer(bool paid);

    std::string gameBase_;
    Histogram frameMs_;
    std::string lastFailedEndpoint_;

    // Orders and meals, as seen at the last frame: sorted lists (the map has a few dozen at most,
    // and a frame replaces each list with a scratch one of the same size, so nothing is allocated
    // once they have grown).
    std::vector<int> openOrders_;
    std::vector<const void*> eating_;
    std::vector<size_t> pileSizes_;  // [table * 2 + side] -> orders on the pile
    std::vector<const void*> guestsSeen_;
    std::vector<int> scratchIds_;
    std::vector<const void*> scratchObjects_;

    // Adverts: the video on screen, and the finished ones waiting for their reward answer.
    bool videoWasPlaying_ = false;
    bool closing_ = false;
    int currentType_ = 0;
    bool rewarded_ = false;
    std::vector<int> awaitingReward_;
};

// Percentile of a sample (nearest rank); 0 for none.
double Percentile(std::vector<double> values, double p);

// The process's peak resident memory in bytes (getrusage's maximum); 0 when unknown.
uint64_t PeakRssBytes();

}  // namespace sizzle::player
