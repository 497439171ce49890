/*
 * Answers signed API calls with a small JSON envelope and stores each accepted call. HandleGeneral
 * gathers the parameters of a POST body or a GET query twice, as the texts the signature covers
 * and as the values to store, and writes the record only after the signature matches.
 * GeneralQuerySigned makes the same kind of check on a query string alone, without the store. Both
 * take the signature out before signing the rest.
 */
#include "apps/devserver/general_api.h"

#include <map>
#include <nlohmann/json.hpp>

#include "apps/devserver/signing.h"
#include "engine/text.h"

namespace devserver {

using json = nlohmann::ordered_json;

namespace {
std::string Answer(int status, const std::string& info, const json* data = nullptr) {
    json a{{"status", status}, {"info", info}};
    if (data) a["data"] = *data;
    // Bytes that are not valid UTF-8 are replaced; the default handler would throw on such text
    // copied from a request.
    return a.dump(-1, ' ', false, json::error_handler_t::replace);
}

GeneralReply Refuse(int http, const std::string& info) {
    return {http, Answer(0, info), 0};
}

// Splits "a=1&b=x y" into its pairs without decoding; false on a part without "=".
bool SplitQuery(const std::string& q, std::map<std::string, std::string>* out) {
    size_t start = 0;
    while (start < q.size()) {
        size_t amp = q.find('&', start);
        std::string part = q.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
        if (!part.empty()) {
            // Splitting at the first "=" keeps later ones in the value: "a=b=c" gives "b=c". A
            // repeated name keeps its last value.
            size_t eq = part.find('=');
            if (eq == std::string::npos) return false;
            (*out)[part.substr(0, eq)] = part.substr(eq + 1);
        }
        if (amp == std::string::npos) break;
        start = amp + 1;
    }
    return true;
}
}  // namespace

bool IsGeneralPath(const std::string& path) {
    return path == "/api/login" || path == "/api/device" || path == "/api/configuration" ||
           path == "/api/ad_worth" || path == "/api/ad_click";
}

bool GeneralQuerySigned(const Keys& keys, const std::string& raw_query) {
    std::map<std::string, std::string> texts;
    if (!SplitQuery(raw_query, &texts)) return false;
    auto sig = texts.find("signature");
    if (sig == texts.end() || !texts.count("timestamp")) return false;
    // Copied first, because the erase invalidates the iterator.
    std::string given = sig->second;
    texts.erase(sig);
    return SignatureEquals(given, GeneralSignature(texts, keys.general_app_key, keys.general_secret_key));
}

GeneralReply HandleGeneral(Store& store, const Keys& keys, const std::string& path, bool is_post,
                           const std::string& body, const std::string& raw_query, int64_t unix_now) {
    if (!IsGeneralPath(path)) return Refuse(404, "unknown path");
    std::map<std::string, std::string> texts;  // values as signed
    json record = json::object();              // values as received
    if (is_post) {
        json b = json::parse(body, nullptr, false);
        if (b.is_discarded() || !b.is_object()) return Refuse(400, "request body is not a JSON object");
        for (auto it = b.begin(); it != b.end(); ++it) {
            // An integer is signed as its JSON digits, 42 as "42", while the record keeps the
            // number itself. Booleans, fractions, null and nested values are refused below.
            if (it.value().is_string())
                texts[it.key()] = it.value().get<std::string>();
            else if (it.value().is_number_integer())
                texts[it.key()] = it.value().dump();
            else
                return Refuse(400, "parameter " + it.key() + " is neither a text nor an integer");
            if (it.key() != "signature") record[it.key()] = it.value();
        }
    } else {
        std::map<std::string, std::string> raw;
        if (!SplitQuery(raw_query, &raw)) return Refuse(400, "malformed query");
        // Values are signed before the client percent-encodes them for the address: checked
        // decoded, and as sent for a client that did not encode them.
        for (const auto& [k, v] : raw) texts[engine::PercentDecode(k)] = engine::PercentDecode(v);
        // When decoding changed nothing, the check further down covers both forms. Otherwise a
        // match on the undecoded form puts that form back in `texts`, so it is also what gets
        // stored.
        if (texts != raw) {
            auto given = raw.find("signature");
            auto without = raw;
            if (given != raw.end()) without.erase("signature");
            if (given != raw.end() &&
                SignatureEquals(given->second,
                                GeneralSignature(without, keys.general_app_key, keys.general_secret_key))) {
                texts = std::move(raw);
            }
        }
        for (const auto& [k, v] : texts) {
            if (k != "signature") record[k] = v;
        }
    }
    auto sig = texts.find("signature");
    if (sig == texts.end()) return Refuse(403, "missing signature");
    std::string given = sig->second;
    texts.erase(sig);
    if (!SignatureEquals(given, GeneralSignature(texts, keys.general_app_key, keys.general_secret_key))) {
        return Refuse(403, "invalid signature");
    }
    // The insert comes before any success answer, so a failed one is reported as 500 and not as
    // "ok".
    try {
        Stmt(store.db().handle(), "INSERT INTO general_records (path, params, at) VALUES (?, ?, ?)")
            .Bind(1, path)
            .Bind(2, record.dump(-1, ' ', false, json::error_handler_t::replace))
            .Bind(3, unix_now)
            .Run();
    } catch (const DbError&) {
        return Refuse(500, "store error");
    }
    if (path == "/api/configuration") {
        auto key = texts.find("key");
        json data = json::object();
        // For key "k1" the data is {"k1":"0"}; with a missing or empty key it stays {}.
        if (key != texts.end() && !key->second.empty()) data[key->second] = "0";
        return {200, Answer(1, "ok", &data), 1};
    }
    if (path == "/api/login") {
        // An integer user_id comes back as text, 7 as "7", and a missing one as "".
        json data{{"user_id", texts.count("user_id") ? texts["user_id"] : ""}};
        return {200, Answer(1, "ok", &data), 1};
    }
    return {200, Answer(1, "ok"), 1};
}

}  // namespace devserver
