/*
 * Answers static Java-style calls on behalf of a simulated phone. Each of the four classes keeps a
 * weak pointer to its phone, locks it at the start of a call and throws when the phone is gone. A
 * call then takes its arguments, writes what was asked into the phone's record and either returns
 * a value or has an answer delivered later, through the phone's delays or the world's queue.
 * Errors are C++ exceptions whose text begins with a Java exception name. The classes are local to
 * this file, so outside code gets them through the Make functions as plain JavaClass pointers.
 */
#include "platform/native_classes.h"

#include <stdexcept>

#include "engine/records.h"
#include "engine/world.h"
#include "platform/simulated_phone.h"

namespace platform {
namespace {

using engine::native::Value;
using Args = std::vector<Value>;

// A missing argument and one of another type end in the same exception. get_if yields null on a
// type mismatch instead of throwing, which keeps the error text in the Java style.
int IntArg(const Args& args, size_t i) {
    if (i < args.size())
        if (auto* v = std::get_if<int>(&args[i])) return *v;
    throw std::invalid_argument("java.lang.IllegalArgumentException: argument " + std::to_string(i) +
                                " is not an int");
}

// Follows the same rule as IntArg, and returns a copy, so the text does not depend on the argument
// list staying around.
std::string StrArg(const Args& args, size_t i) {
    if (i < args.size())
        if (auto* v = std::get_if<std::string>(&args[i])) return *v;
    throw std::invalid_argument("java.lang.IllegalArgumentException: argument " + std::to_string(i) +
                                " is not a String");
}

// The noreturn mark lets a method that returns a Value end with this call, as SdkClass::CallStatic
// does, without a return statement after it.
[[noreturn]] void NoSuchMethod(const std::string& cls, const std::string& method) {
    throw std::runtime_error("java.lang.NoSuchMethodError: " + cls + "." + method);
}

const char* YN(bool b) {
    return b ? "Y" : "N";
}

// ------------------------------------------------------------------ the maker's SDK

class SdkClass final : public engine::native::JavaClass {
public:
    explicit SdkClass(std::weak_ptr<SimulatedPhone> p) : phone_(std::move(p)) {}

    // The three entry points differ in shape but share the same steps: read the arguments, Enter,
    // then Void, Answer or both. Arguments are read before Enter, so a call with a wrong argument
    // throws without being added to the recorded actions.
    Value CallStatic(const std::string& method, const Args& args) override {
        auto phone = phone_.lock();
        if (!phone) throw std::runtime_error("java.lang.IllegalStateException: SDK gone");
        if (method == "android_callaction_void") {
            int action = IntArg(args, 0);
            std::string param = StrArg(args, 1);
            Enter(*phone, action);
            Void(*phone, action, param);
            return std::monostate{};
        }
        if (method == "android_callaction_retstring") {
            int action = IntArg(args, 0);
            // Called only for its type check; the text has no influence on the answer.
            StrArg(args, 1);
            Enter(*phone, action);
            return Answer(*phone, action);
        }
        if (method == "android_callaction_void_callback") {
            int action = IntArg(args, 0);
            int tag = IntArg(args, 1);
            std::string param = StrArg(args, 2);
            Enter(*phone, action);
            Void(*phone, action, param);
            // The SDK answers a callback-shaped call with a message under the caller's tag.
            std::string value = Answer(*phone, action);
            // The answer was worked out when the call was made, so a profile change during
            // callback_latency does not reach this message. A raw pointer is enough because After
            // drops the function once the phone is gone, whereas a shared pointer held in the
            // queue would keep the phone alive.
            SimulatedPhone* raw = phone.get();
            phone->After(phone->profile().callback_latency,
                         [raw, tag, value, action] { raw->Post(tag, value, action); });
            return std::monostate{};
        }
        NoSuchMethod(SimulatedPhone::kSdkClass, method);
    }

private:
    // The action is recorded before failing_actions is consulted, so a failing call still appears
    // in the record. The throw then leaves before Void or Answer runs, and nothing else changes.
    static void Enter(SimulatedPhone& phone, int action) {
        engine::AppendRecent(phone.mutableRecord().actions, action, SimulatedPhone::kKeptRecords);
        if (phone.profile().failing_actions.count(action))
            throw std::runtime_error("java.lang.RuntimeException: action " + std::to_string(action) +
                                     " failed");
    }

    // Carries out an action's side effects on the live record and profile, so later Answer calls
    // see them. Requests are counted or stored here before the phone decides whether it can serve
    // them.
    static void Void(SimulatedPhone& phone, int action, const std::string& param) {
        auto& r = phone.mutableRecord();
        Profile& p = phone.profile();
        switch (action) {
            case 3:
                r.vibrations.push_back(param);
                break;
            case 4:
                r.mails.push_back(param);
                break;
            case 5:
                phone.StartGaid();
                break;
            case 18:
                r.marketOpens.push_back(param);
                break;
            case 19:
                r.clipboard = param;
                break;
            case 22:
                ++r.rateRequests;
                break;
            // The request is granted at once: this writes to the running profile, and the next
            // action 94 answers "Y" unless the profile's answers replace it.
            case 93:
                ++r.permissionRequests;
                p.notification_open = true;
                break;
            case 99:
                r.userId = param;
                break;
            // Splits the text at each semicolon and keeps empty pieces, because ImpressionJson
            // picks a unit by its position. "a;;c" gives "a", "" and "c"; an empty text gives one
            // empty entry. Clearing first makes a repeated call replace the list instead of
            // extending it.
            case 100: {
                r.adUnitIds.clear();
                size_t start = 0;
                while (true) {
                    size_t at = param.find(';', start);
                    r.adUnitIds.push_back(
                        param.substr(start, at == std::string::npos ? std::string::npos : at - start));
                    if (at == std::string::npos) break;
                    start = at + 1;
                }
                // Raising the count is what makes adsSetUp() true. Only the first call keeps the
                // user id and time and starts the splash; later calls just replace the unit ids
                // and raise the count. The list has to be filled before StartSplash, which reads
                // the splash unit from it.
                if (++r.adSdkInits == 1) {
                    r.userIdAtSetUp = r.userId;
                    r.setUpAt = phone.Now();
                    phone.StartSplash();
                }
                break;
            }
            // The tip is stored even when PlayRewarded then refuses or fails the show.
            case 102:
                r.rewardTips.push_back(param);
                phone.PlayRewarded();
                break;
            // Refused and failed plays are included in this count, as PlayInterstitial checks
            // readiness only afterwards.
            case 107:
                ++r.interPlays;
                phone.PlayInterstitial(false);
                break;
            case 111:
                ++r.bannerLoads;
                break;
            // Exactly "Y" shows the banner; any other text hides it.
            case 112:
                phone.ShowBanner(param == "Y");
                break;
            case 113:
                ++r.bannerDestroys;
                r.bannerShown = false;
                break;
            case 121:
                ++r.nativeLoads;
                break;
            case 122:
                ++r.nativeShows;
                r.nativePositions.push_back(param);
                phone.ShowNative();
                break;
            case 123:
                ++r.nativeDestroys;
                break;
            case 132:
                phone.StartWxLogin();
                break;
            case 134:
                engine::AppendRecent(r.events, param, SimulatedPhone::kKeptRecords);
                break;
            case 136:
                ++r.staticNotifications;
                break;
            case 142:
                ++r.halfInterPlays;
                phone.PlayInterstitial(true);
                break;
            default:
                break;  // unknown actions are ignored by the SDK
        }
    }

    // An entry in the profile's answers wins over everything below, including computed readiness.
    // With language "zh" and answers holding 17 = "en", action 17 gives "en". An action with
    // neither an entry nor a case gives an empty text.
    static std::string Answer(SimulatedPhone& phone, int action) {
        const Profile& p = phone.profile();
        if (auto it = p.answers.find(action); it != p.answers.end()) return it->second;
        switch (action) {
            case 1:
                return p.package_name;
            case 2:
                return YN(p.network_available);
            case 6:
                return YN(phone.gaidGot());
            // Stays empty until action 5 has been called and gaid_latency has passed.
            case 8:
                return phone.gaidGot() ? p.gaid : "";
            case 9:
                return p.appsflyer_id;
            case 10:
                return p.uuid;
            case 11:
                return p.device_info;
            case 12:
                return p.version_code;
            case 13:
                return p.version_name;
            case 15:
                return YN(p.has_notch);
            case 16:
                return p.time_zone;
            case 17:
                return p.language;
            case 21:
                return p.system_version;
            case 94:
                return YN(p.notification_open);
            case 95:
                return p.android_id;
            case 96:
                return p.imei;
            case 97:
                return p.mac;
            case 98:
                return p.oaid;
            case 101:
                return YN(phone.FormatReady(p.rewarded, phone.rewardedNotReadyUntil));
            case 106:
                return YN(phone.FormatReady(p.interstitial, phone.interNotReadyUntil));
            // Banners have no reload period, so set-up and the ready flag decide alone.
            case 115:
                return YN(phone.adsSetUp() && p.banner.ready);
            case 125:
                return YN(phone.FormatReady(p.native_ad, phone.nativeNotReadyUntil));
            case 131:
                return YN(p.wx_installed);
            // The delay counts from the phone's creation, not from time zero. Installed at 5 with
            // risk_token_after 30, the answer is empty before 35 and the token from 35 on.
            case 139:
                return phone.Now() - phone.installedAt() >= p.risk_token_after ? p.risk_token : "";
            case 141:
                return YN(phone.FormatReady(p.half_interstitial, phone.halfNotReadyUntil));
            default:
                return "";
        }
    }

    std::weak_ptr<SimulatedPhone> phone_;
};

// ------------------------------------------------------------------ share class

class ShareClass final : public engine::native::JavaClass {
public:
    explicit ShareClass(std::weak_ptr<SimulatedPhone> p) : phone_(std::move(p)) {}
    // Argument 0 is required but its type is not checked; the methods that need a text read it
    // from argument 1.
    Value CallStatic(const std::string& method, const Args& args) override {
        auto phone = phone_.lock();
        if (!phone) throw std::runtime_error("java.lang.IllegalStateException: share class gone");
        // Every method takes the current activity first.
        if (args.empty()) throw std::invalid_argument("java.lang.IllegalArgumentException: no activity");
        auto& r = phone->mutableRecord();
        // The permission answer is wrapped in a std::string so that the Value holds text; a bare
        // char pointer could be converted to another alternative, such as a bool.
        if (method == "setClipText")
            r.clipboard = StrArg(args, 1);
        else if (method == "isFilePermission")
            return std::string(YN(phone->profile().file_permission));
        else if (method == "scanFile")
            r.scannedFiles.push_back(StrArg(args, 1));
        else if (method == "jump2QQ")
            ++r.qqOpens;
        else if (method == "jump2Wx")
            ++r.wxOpens;
        else
            NoSuchMethod(SimulatedPhone::kShareClass, method);
        return std::monostate{};
    }

private:
    std::weak_ptr<SimulatedPhone> phone_;
};

// ------------------------------------------------------------------ persistent notification

class ImmortalClass final : public engine::native::JavaClass {
public:
    // Plays the part of an object reference: GetInstance hands out this text, and the other
    // methods must receive it back as argument 0.
    static constexpr const char* kHandle = "cn.vexa.zorn2.immortalNotification@1";
    explicit ImmortalClass(std::weak_ptr<SimulatedPhone> p) : phone_(std::move(p)) {}
    // Calls have to come in the order GetInstance, initialization, startSentNotification. Breaking
    // that order throws, as the two flags below keep track of it.
    Value CallStatic(const std::string& method, const Args& args) override {
        auto phone = phone_.lock();
        if (!phone) throw std::runtime_error("java.lang.IllegalStateException: notification library gone");
        auto& r = phone->mutableRecord();
        if (method == "GetInstance") {
            // Repeated calls return the same handle and leave the instance count at one for this
            // class object.
            if (!created_) {
                created_ = true;
                ++r.immortalInstances;
            }
            return std::string(kHandle);
        }
        // Instance methods: the handle first.
        if (StrArg(args, 0) != kHandle || !created_)
            throw std::runtime_error(
                "java.lang.NullPointerException: not an instance of immortalNotification");
        if (method == "initialization") {
            ++r.immortalInits;
            initialised_ = true;
        } else if (method == "startSentNotification") {
            if (!initialised_) throw std::runtime_error("java.lang.IllegalStateException: not initialised");
            ++r.immortalStarts;
        } else {
            NoSuchMethod(SimulatedPhone::kImmortalClass, method);
        }
        return std::monostate{};
    }

private:
    std::weak_ptr<SimulatedPhone> phone_;
    // Checked along with the handle, so passing the right text without having called GetInstance
    // is still rejected.
    bool created_ = false;
    // Nothing resets this, so one initialization allows any number of starts.
    bool initialised_ = false;
};

// ------------------------------------------------------------------ attribution

class AttributionClass final : public engine::native::JavaClass {
public:
    explicit AttributionClass(std::weak_ptr<SimulatedPhone> p) : phone_(std::move(p)) {}
    // Listeners are given as class names. The one from setApiResponseListener is remembered for
    // later API responses, while the one passed to init is used for that call alone.
    Value CallStatic(const std::string& method, const Args& args) override {
        auto phone = phone_.lock();
        if (!phone) throw std::runtime_error("java.lang.IllegalStateException: attribution SDK gone");
        // The call is logged before it is examined, so unknown methods and calls with bad
        // arguments are in the log too. Method m with two arguments is written as m(first,
        // second).
        std::string line = method + "(";
        for (size_t i = 0; i < args.size(); ++i) line += (i ? ", " : "") + engine::native::ToString(args[i]);
        phone->mutableRecord().attribution.push_back(line + ")");
        engine::World& w = phone->world();
        // Has to come before the reporting calls if their responses are wanted: with no listener
        // stored, Callback returns without posting anything.
        if (method == "setApiResponseListener") {
            responseListener_ = StrArg(args, 0);
        } else if (method == "init") {
            // The count must match exactly; the fifth argument names the listener class.
            if (args.size() != 5)
                throw std::invalid_argument("java.lang.IllegalArgumentException: init takes 5 arguments");
            std::string listener = StrArg(args, 4);
            Callback(w, listener, "onInitialized", {});
        } else if (method == "reportLogin" || method == "getConfiguration" || method == "reportImpression") {
            Callback(w, responseListener_, "onApiResponse", {method, true, std::string("{}")});
        } else {
            NoSuchMethod(SimulatedPhone::kAttributionClass, method);
        }
        return std::monostate{};
    }

private:
    // Listener calls come back on the main thread at the next frame.
    static void Callback(engine::World& w, const std::string& listener, const std::string& method,
                         Args args) {
        // An empty name means that no listener was given, which is not an error.
        if (listener.empty()) return;
        // The name and arguments are captured by value because the function runs after CallStatic
        // has returned. The listener class is looked up at delivery, so one registered in the
        // meantime is still reached and an unknown one is skipped. Unlike the phone's After, this
        // does not depend on the phone still existing.
        engine::World* wp = &w;
        w.Post([wp, listener, method, args] {
            if (wp->native().FindClass(listener)) wp->native().CallStatic(listener, method, args);
        });
    }

    std::weak_ptr<SimulatedPhone> phone_;
    std::string responseListener_;
};

}  // namespace

std::shared_ptr<engine::native::JavaClass> MakeSdkClass(std::weak_ptr<SimulatedPhone> phone) {
    return std::make_shared<SdkClass>(std::move(phone));
}
std::shared_ptr<engine::native::JavaClass> MakeShareClass(std::weak_ptr<SimulatedPhone> phone) {
    return std::make_shared<ShareClass>(std::move(phone));
}
// Each call makes a new class object with both flags false, so a newly installed phone starts
// again from GetInstance.
std::shared_ptr<engine::native::JavaClass> MakeImmortalClass(std::weak_ptr<SimulatedPhone> phone) {
    return std::make_shared<ImmortalClass>(std::move(phone));
}
std::shared_ptr<engine::native::JavaClass> MakeAttributionClass(std::weak_ptr<SimulatedPhone> phone) {
    return std::make_shared<AttributionClass>(std::move(phone));
}

}  // namespace platform
