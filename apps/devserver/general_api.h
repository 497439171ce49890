// The general back-end: "/api/login", "/api/device", "/api/configuration", "/api/ad_worth" and
// "/api/ad_click", each checked against its MD5 signature and stored as received.
#pragma once
#include <cstdint>
#include <string>

#include "apps/devserver/devserver.h"
#include "apps/devserver/store.h"

namespace devserver {

struct GeneralReply {
    int http_status = 200;
    std::string body;  // JSON text
    int status = 0;    // the answer's "status"
};

// `body` is the POST body ("" for GET); `raw_query` the query text after "?" as sent.
GeneralReply HandleGeneral(Store& store, const Keys& keys, const std::string& path, bool is_post,
                           const std::string& body, const std::string& raw_query, int64_t unix_now);
bool IsGeneralPath(const std::string& path);

// Files the back-end hands out (a bundle, an audio clip): "/api/asset/" + a path below the
// served folder, fetched with GET and a signed query (at least "timestamp" and "signature").
constexpr const char* kGeneralAssetPrefix = "/api/asset/";
// True when `raw_query` carries a valid signature of its other parameters.
bool GeneralQuerySigned(const Keys& keys, const std::string& raw_query);

}  // namespace devserver
