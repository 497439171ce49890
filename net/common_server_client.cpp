/*
 * Signs parameter sets for the general back-end, sends them as a JSON POST or a GET query, and
 * downloads files, pictures, asset bundles and audio clips. Post and Get let Stamp add the time
 * and the signature, then start SendRoutine, which waits for the transfer and gives the callback
 * its outcome. The download calls share DownloadRoutine; bundles and clips start from SignedGet,
 * while plain files and pictures go out unsigned. Stamp has to be the last step that touches the
 * parameters, because the signature covers their values.
 */
#include "net/common_server_client.h"

#include <cctype>
#include <cmath>
#include <nlohmann/json.hpp>

#include "base/constants_tool.h"
#include "base/json_tool.h"
#include "engine/audio.h"
#include "engine/bundle.h"
#include "engine/hash.h"
#include "engine/log.h"
#include "engine/sprite.h"
#include "engine/text.h"
#include "engine/web.h"
#include "engine/world.h"
#include "net/api_request.h"
#include "net/log_redact.h"

namespace sizzle {

namespace {
using engine::Lower;
using engine::Upper;

using Json = nlohmann::ordered_json;

// The sorted "key=value" items without the app key.
std::string ParamText(const CommonParams& params) {
    // The order comes from the std::map, so nothing is sorted here: {"b": 2, "a": "x y"} gives
    // "a=x+y&b=2". The server can only arrive at the same signature from the same order.
    std::string text;
    for (auto& [key, value] : params) {
        if (!text.empty()) text += '&';
        text += key + "=" + CommonServerClient::UrlEncode(CommonServerClient::ValueText(value));
    }
    return text;
}

// With no parameters the text starts at "app_key=", without a leading "&". The app key is appended
// as it is, not URL-encoded.
std::string WithAppKey(std::string text, const std::string& appKey) {
    if (!text.empty()) text += '&';
    return text + "app_key=" + appKey;
}

}  // namespace

// Looks in the World's slot first, then for an instance already in the World, and only then
// creates the host object. Null without a current World, so callers have to check.
CommonServerClient* CommonServerClient::Instance() {
    engine::World* w = engine::World::Current();
    if (!w) return nullptr;
    auto& slot = w->Slot<engine::Ref<CommonServerClient>>();
    if (!slot) slot = w->FindObjectOfType<CommonServerClient>(true);
    if (!slot) {
        engine::GameObject* host = engine::GameObject::Create(kHostName);
        engine::DontDestroyOnLoad(host);
        slot = host->AddComponent<CommonServerClient>();
    }
    return slot.get();
}

// The variant has two alternatives, so what is not a text is the integer and std::get finds it.
std::string CommonServerClient::ValueText(const CommonParam& value) {
    if (auto* s = std::get_if<std::string>(&value)) return *s;
    return std::to_string(std::get<int64_t>(value));
}

// Works byte by byte, so a multi-byte UTF-8 character becomes several "%xx" groups: "a/b c" gives
// "a%2fb+c". This form is used for the signed text; the query itself is encoded by GETParameter.
std::string CommonServerClient::UrlEncode(std::string_view text) {
    static const char* kHex = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    // The bytes are read as unsigned: a negative char would be undefined for std::isalnum and
    // would give a wrong index into kHex.
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '!' || c == '*' || c == '(' ||
            c == ')') {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// An empty set gives an empty string, without "?". Keys go in unencoded, so they have to be plain
// query names.
std::string CommonServerClient::GETParameter(const CommonParams& params) {
    std::string q;
    // Values percent-encoded (RFC 3986): a space, "&" or "#" would otherwise cut the query.
    for (auto& [key, value] : params)
        q += (q.empty() ? "?" : "&") + key + "=" + HttpModule::APIRequest::EncodeQueryValue(ValueText(value));
    return q;
}

// Without a World the clock reads 0. A clock of 1700000000.6 gives 1700000001 in seconds and
// 1700000000600 in milliseconds.
int64_t CommonServerClient::GetTimeStamp(bool seconds) {
    engine::World* w = engine::World::Current();
    double now = w ? w->WallClock() : 0;
    return static_cast<int64_t>(std::llround(seconds ? now : now * 1000.0));
}

// The secret key follows the app key directly, with no "&" between them, and the lower-casing
// covers both keys too. {"a": "X"} gives "a=x&app_key=", the app key and the secret key.
std::string CommonServerClient::SignatureText(const CommonParams& params) {
    return Lower(WithAppKey(ParamText(params), ConstantsTool::GenaralAppKey()) +
                 ConstantsTool::GenaralSecretKey());
}

// The first argument is not read; Stamp passes an empty text. `params` must not hold a "signature"
// entry, or it would become part of the text being signed.
std::string CommonServerClient::Signature(std::string_view, const CommonParams& params) {
    // The logged form names the app key but never shows it; the secret is not part of it.
    Debuger::Log(">>>>>通用后台请求签名参数: " + WithAppKey(ParamText(params), "***"));
    return Upper(engine::Md5Hex(SignatureText(params)));
}

// The time is set before signing because it is signed with the rest. A signature left from an
// earlier stamping is removed first, so that stamping the same set twice does not sign the old
// signature.
void CommonServerClient::Stamp(CommonParams& params) const {
    params["timestamp"] = GetTimeStamp(true);
    params.erase("signature");
    params["signature"] = Signature("", params);
}

// `params` is a copy, so the caller's set stays without the timestamp and signature added here.
void CommonServerClient::Post(const std::string& url, CommonParams params, ResultCallback callback,
                              std::optional<std::string> authorization) {
    Stamp(params);
    Json body = Json::object();
    // Integers stay JSON numbers in the body, although the signed text holds them as digits.
    for (auto& [key, value] : params) {
        if (auto* s = std::get_if<std::string>(&value))
            body[key] = *s;
        else
            body[key] = std::get<int64_t>(value);
    }
    auto transfer = std::make_shared<engine::WebRequest>();
    transfer->method = "POST";
    transfer->url = url;
    // With the replace handler, bytes that are not valid UTF-8 become the replacement character;
    // the default handler would throw.
    transfer->body = body.dump(-1, ' ', false, Json::error_handler_t::replace);
    transfer->headers["Content-Type"] = "application/json;charset=utf-8";
    if (authorization) transfer->headers["Authorization"] = *authorization;
    transfer->timeout = kTimeout;
    // Copied now, because the next line moves `transfer` into the routine.
    std::string logged = transfer->body;
    StartCoroutine(SendRoutine(std::move(transfer), std::move(logged), std::move(callback)));
}

void CommonServerClient::Get(const std::string& url, CommonParams params, ResultCallback callback,
                             std::optional<std::string> authorization) {
    Stamp(params);
    auto transfer = std::make_shared<engine::WebRequest>();
    transfer->method = "GET";
    // GETParameter starts with "?", so `url` has to come without a query of its own.
    transfer->url = url + GETParameter(params);
    transfer->headers["Content-Type"] = "application/json;charset=utf-8";
    if (authorization) transfer->headers["Authorization"] = *authorization;
    transfer->timeout = kTimeout;
    // The body is empty because SendRoutine logs one only for a POST.
    StartCoroutine(SendRoutine(std::move(transfer), {}, std::move(callback)));
}

// The parameters are taken by value so that they live in the coroutine's frame; references to the
// caller's locals would dangle after the first co_await.
engine::Routine CommonServerClient::SendRoutine(std::shared_ptr<engine::WebRequest> transfer,
                                                std::string body, ResultCallback callback) {
    // The address without the query: a GET query carries the signature.
    const std::string address = transfer->url.substr(0, transfer->url.find('?'));
    co_await transfer->Send();
    const int64_t status = transfer->responseCode();
    if (transfer->result() != engine::WebResult::Success || transfer->isHttpError()) {
        Debuger::Log("请求失败: " + address);
        Debuger::Log("错误描述: " + transfer->error());
        if (callback) callback(status, transfer->error(), nullptr, nullptr);
        co_return;
    }
    const std::string text = transfer->text();
    Json parsed;
    // An answer that is JSON but not an object, such as "[1]", still counts as a success: the
    // callback gets its text and a null object.
    const bool isObject = JsonTool::TryParse(text, parsed) && parsed.is_object();
    Debuger::Log("请求成功: " + address);
    // The signed body without its signature: a logged signature could be replayed.
    if (transfer->method == "POST") Debuger::Log("请求参数: " + RedactForLog(body));
    Debuger::Log("返回结果: " + RedactForLog(text));
    // Both pointers refer to locals of this routine, so a callback has to copy what it wants to
    // keep.
    if (callback) callback(status, "success", &text, isObject ? &parsed : nullptr);
}

// Sent without stamp, signature or "Authorization" header, and kTimeout is not set on it.
void CommonServerClient::DownloadFile(const std::string& url, const std::string& filePath,
                                      std::function<void(engine::WebRequest&)> callback) {
    auto transfer = std::make_shared<engine::WebRequest>();
    transfer->url = url;
    transfer->downloadToFile = filePath;
    StartCoroutine(DownloadRoutine(std::move(transfer), std::move(callback)));
}

void CommonServerClient::GetTexture(const std::string& url,
                                    std::function<void(std::shared_ptr<engine::Texture2D>)> callback) {
    auto transfer = std::make_shared<engine::WebRequest>();
    transfer->url = url;
    StartCoroutine(
        DownloadRoutine(std::move(transfer), [callback = std::move(callback)](engine::WebRequest& done) {
            // Tested first, so nothing is decoded when nobody takes the result.
            if (!callback) return;
            if (done.result() != engine::WebResult::Success || done.isHttpError()) return callback(nullptr);
            auto texture = engine::Texture2D::Create(2, 2);
            callback(texture->LoadImage(done.bytes()) ? texture : nullptr);
        }));
}

// The parameter set starts empty, so the query carries just "timestamp" and "signature". The
// request is returned unsent; DownloadRoutine sends it.
std::shared_ptr<engine::WebRequest> CommonServerClient::SignedGet(const std::string& url) const {
    CommonParams params;
    Stamp(params);
    auto transfer = std::make_shared<engine::WebRequest>();
    transfer->method = "GET";
    transfer->url = url + GETParameter(params);
    transfer->headers["Authorization"] = "token";
    transfer->timeout = kTimeout;
    return transfer;
}

namespace {
// The last path segment of an address, without its query and extension.
std::string NameOf(const std::string& url) {
    // The name ends at the first dot: "/a/ui.main.bin?v=2" gives "ui". Without a slash
    // find_last_of returns npos, and adding 1 wraps to 0, which keeps the whole text.
    std::string path = url.substr(0, url.find_first_of("?#"));
    path = path.substr(path.find_last_of('/') + 1);
    return path.substr(0, path.find('.'));
}

bool Failed(const engine::WebRequest& done) {
    return done.result() != engine::WebResult::Success || done.isHttpError();
}

// Reads a little-endian number of up to four bytes: 44 AC 00 00 is 0xAC44, or 44100. The caller
// has to make sure that `at + n` lies within `b`.
uint32_t Le(std::string_view b, size_t at, size_t n) {
    uint32_t v = 0;
    for (size_t i = 0; i < n; ++i)
        v |= static_cast<uint32_t>(static_cast<unsigned char>(b[at + i])) << (8 * i);
    return v;
}
}  // namespace

void CommonServerClient::GetAssetBundle(const std::string& url,
                                        std::function<void(std::shared_ptr<engine::AssetBundle>)> callback) {
    // Taken before the transfer and captured by value with `url`, because the callback runs after
    // this method has returned.
    const std::string name = NameOf(url);
    StartCoroutine(DownloadRoutine(
        SignedGet(url), [callback = std::move(callback), url, name](engine::WebRequest& done) {
            if (!callback) return;
            if (Failed(done)) {
                Debuger::Log("请求失败: " + url.substr(0, url.find('?')));
                return callback(nullptr);
            }
            std::string error;
            auto bundle = engine::AssetBundle::LoadFromMemory(done.bytes(), name, &error);
            if (!bundle) Debuger::Log("asset bundle " + name + " from the back-end does not open: " + error);
            callback(bundle);
        }));
}

void CommonServerClient::GetAudioClip(const std::string& url,
                                      std::function<void(std::shared_ptr<engine::AudioClip>)> callback,
                                      int audioType) {
    const std::string name = NameOf(url);
    StartCoroutine(DownloadRoutine(
        SignedGet(url), [callback = std::move(callback), url, name, audioType](engine::WebRequest& done) {
            if (!callback) return;
            if (Failed(done)) {
                Debuger::Log("请求失败: " + url.substr(0, url.find('?')));
                return callback(nullptr);
            }
            // The type is checked after the transfer, so a network or HTTP error is reported ahead
            // of an unsupported type.
            if (audioType != kAudioTypeWav) {
                Debuger::Log("audio clip " + name + ": audio type " + std::to_string(audioType) +
                             " is not decoded in this build");
                return callback(nullptr);
            }
            std::string error;
            auto clip = DecodeWav(done.bytes(), name, &error);
            if (!clip) Debuger::Log("audio clip " + name + " from the back-end does not decode: " + error);
            callback(clip);
        }));
}

// Walks the chunks and reads just the header fields and the size of the data; the clip is created
// from its name, length, rate and channel count, and the samples are not passed on.
std::shared_ptr<engine::AudioClip> CommonServerClient::DecodeWav(std::string_view b, std::string name,
                                                                 std::string* error) {
    auto fail = [&](const char* why) -> std::shared_ptr<engine::AudioClip> {
        if (error) *error = why;
        return nullptr;
    };
    if (b.size() < 12 || b.substr(0, 4) != "RIFF" || b.substr(8, 4) != "WAVE")
        return fail("not a RIFF WAVE file");
    uint32_t channels = 0, rate = 0, bits = 0, format = 0;
    // An optional tells a missing data chunk, which is an error, from an empty one, which gives a
    // clip of length 0.
    std::optional<uint64_t> dataBytes;
    size_t at = 12;
    while (at + 8 <= b.size()) {
        const std::string_view id = b.substr(at, 4);
        const uint64_t size = Le(b, at + 4, 4);
        const size_t body = at + 8;
        // Compared by subtraction, which cannot wrap because the loop condition keeps `body`
        // within the file.
        if (size > b.size() - body) return fail("a chunk runs past the end of the file");
        if (id == "fmt ") {
            if (size < 16) return fail("the format chunk is too short");
            format = Le(b, body, 2);
            channels = Le(b, body + 2, 2);
            rate = Le(b, body + 4, 4);
            bits = Le(b, body + 14, 2);
        } else if (id == "data") {
            dataBytes = size;
        }
        // RIFF pads chunks to an even length: a chunk of 5 bytes is followed by one pad byte, so
        // the step is 6.
        at = body + static_cast<size_t>(size) + (size & 1);
    }
    if (format == 0) return fail("no format chunk");
    // 1 is PCM, 3 is IEEE float and 0xFFFE is the extensible format, whose subformat is not looked
    // at.
    if (format != 1 && format != 3 && format != 0xFFFE) return fail("samples are neither PCM nor float");
    if (!dataBytes) return fail("no data chunk");
    // Keeps the divisions below defined: a non-zero multiple of 8 bits makes `bits / 8` at least
    // 1.
    if (channels == 0 || rate == 0 || bits == 0 || bits % 8 != 0)
        return fail("the format chunk is inconsistent");
    // The clip keeps its rate as an int; no player plays above 384 kHz.
    if (rate > 384000) return fail("a sample rate above 384000 Hz");
    // For example 176400 bytes with 2 channels of 16 bits are 176400 / 4 = 44100 frames, which is
    // one second at 44100 Hz.
    const double frames = static_cast<double>(*dataBytes) / (static_cast<double>(channels) * (bits / 8));
    return engine::AudioClip::Create(std::move(name), static_cast<float>(frames / rate),
                                     static_cast<int>(rate), static_cast<int>(channels));
}

// Hands on failures as well, so each callback has to test the result itself before it uses the
// bytes.
engine::Routine CommonServerClient::DownloadRoutine(std::shared_ptr<engine::WebRequest> transfer,
                                                    std::function<void(engine::WebRequest&)> callback) {
    co_await transfer->Send();
    if (callback) callback(*transfer);
}

}  // namespace sizzle
