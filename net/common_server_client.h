// CommonServerClient: the transport of the general back-end (installs, devices, advert revenue).
// It stamps and signs a sorted parameter set with the app key and the secret key (MD5), sends it
// as a JSON POST or a GET query, waits in a routine on its host object and hands the raw outcome
// and the answer's JSON object to a callback. No envelope, token or error policy: that is the
// game server's. One instance per World, on the persistent object "[TIKO_HTTPClient]".
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "engine/object.h"
#include "engine/routine.h"

namespace engine {
class WebRequest;
class Texture2D;
class AssetBundle;
class AudioClip;
}  // namespace engine

namespace sizzle {

struct CommonServerDefine {
    static constexpr const char* admin_login = "/api/login";
    static constexpr const char* admin_ad_worth = "/api/ad_worth";
    static constexpr const char* admin_getcommonconfig = "/api/configuration";
    static constexpr const char* admin_device = "/api/device";
    static constexpr const char* admin_ad_click = "/api/ad_click";
};

// Parameters in ascending key order; a value is a text or a 64-bit integer.
using CommonParam = std::variant<std::string, int64_t>;
using CommonParams = std::map<std::string, CommonParam>;

class CommonServerClient : public engine::Component {
public:
    using Json = nlohmann::ordered_json;
    // (HTTP status, "success" or the transfer's error text, the answer text or none, the answer
    // as a JSON object or none).
    using ResultCallback = std::function<void(int64_t status, const std::string& message,
                                              const std::string* text, const Json* object)>;

    static constexpr int kTimeout = 10;
    static constexpr const char* kHostName = "[TIKO_HTTPClient]";

    // The World's instance, created with its host object on first use.
    static CommonServerClient* Instance();

    // Stamp, sign and send as a JSON POST / as a GET query. `authorization` goes out as the
    // "Authorization" header unless none.
    void Post(const std::string& url, CommonParams params, ResultCallback callback,
              std::optional<std::string> authorization = std::string("token"));
    void Get(const std::string& url, CommonParams params, ResultCallback callback,
             std::optional<std::string> authorization = std::string("token"));

    // "?k1=v1&k2=v2…" in key order, values percent-encoded as RFC 3986 says (the signature
    // covers the values themselves).
    static std::string GETParameter(const CommonParams& params);
    // UTC seconds of the World's clock, rounded; milliseconds with the flag false.
    static int64_t GetTimeStamp(bool seconds = true);
    // The signature: 32 upper-case hexadecimal digits of MD5 over the signed text.
    static std::string Signature(std::string_view unused, const CommonParams& params);
    // The signed text: every "key=" + URL-encoded value in key order, then "app_key=" + the app
    // key, joined with "&", the secret key appended, all lower-cased.
    static std::string SignatureText(const CommonParams& params);
    // Letters, digits and "-_.!*()" kept, space as "+", every other byte as "%XX".
    static std::string UrlEncode(std::string_view text);
    static std::string ValueText(const CommonParam& value);

    // Plain downloads. The callback gets the finished transfer whatever its outcome.
    void DownloadFile(const std::string& url, const std::string& filePath,
                      std::function<void(engine::WebRequest&)> callback);
    // A picture, or none on a network or HTTP error or when the bytes are not a picture.
    void GetTexture(const std::string& url, std::function<void(std::shared_ptr<engine::Texture2D>)> callback);

    // An asset bundle or an audio clip from the back-end, fetched with GET through the same
    // stamping and signing as Get (the signed query and the "Authorization" header): the
    // callback gets it, or none on a network or HTTP error or when the bytes are not one.
    void GetAssetBundle(const std::string& url,
                        std::function<void(std::shared_ptr<engine::AssetBundle>)> callback);
    // `audioType`: the platform's audio type numbers; 20 (WAV, the default) is the one this
    // build decodes, any other gives none with a log line.
    static constexpr int kAudioTypeWav = 20;
    void GetAudioClip(const std::string& url,
                      std::function<void(std::shared_ptr<engine::AudioClip>)> callback,
                      int audioType = kAudioTypeWav);
    // A clip named `name` from the bytes of a WAV file (RIFF "WAVE" with "fmt " and "data"
    // chunks, PCM or float samples); none with `error` for anything else.
    static std::shared_ptr<engine::AudioClip> DecodeWav(std::string_view bytes, std::string name,
                                                        std::string* error = nullptr);

    const char* TypeName() const override { return "CommonServerClient"; }

private:
    void Stamp(CommonParams& params) const;
    // A signed GET of `url` (stamp and signature in the query) for the download operations.
    std::shared_ptr<engine::WebRequest> SignedGet(const std::string& url) const;
    engine::Routine SendRoutine(std::shared_ptr<engine::WebRequest> transfer, std::string body,
                                ResultCallback callback);
    engine::Routine DownloadRoutine(std::shared_ptr<engine::WebRequest> transfer,
                                    std::function<void(engine::WebRequest&)> callback);
};

}  // namespace sizzle
