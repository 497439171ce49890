// CommonServerAPI: the five calls of the general back-end made through CommonServerClient: an
// install login and a device record when the game map starts, advert revenue and advert clicks as
// the advert manager reports them, and a configuration fetch. Each call builds its parameters from
// device and build identifiers and turns the answer into a small result for its caller. One
// instance per World, on the persistent object "[TIKO_CommonServerAPI]". Nothing is retried and no
// prompt is shown: the game goes on whatever this server answers.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "engine/object.h"
#include "net/common_server_client.h"

namespace sizzle {

// The answer of the configuration call.
struct CommonServerData {
    std::string info;
    int32_t status = 0;
    std::map<std::string, std::string> data;
};

class CommonServerAPI : public engine::Component {
public:
    // (HTTP status, the answer's "status", the answer's "info").
    using Complete = std::function<void(int64_t, int32_t, const std::string&)>;
    // (HTTP status, the answer's "status", the answer or none).
    using ConfigComplete = std::function<void(int64_t, int32_t, const CommonServerData*)>;

    static constexpr const char* kHostName = "[TIKO_CommonServerAPI]";
    static constexpr const char* kConfigKey = "zorn_compete";

    static CommonServerAPI* Instance();

    void login(Complete complete = {});
    void device(Complete complete = {});
    void commonServerConfig(ConfigComplete complete = {});
    void adWordthUpload(const std::string& type, const std::string& ad_id, const std::string& ad_source,
                        const std::string& revenue = "0");
    void adClickUpLoad(const std::string& type, const std::string& ad_id, const std::string& ad_source,
                       const std::string& revenue = "0");

    // The answer of a login or device call as its caller's result.
    static void ToResult(const Complete& complete, int64_t status, const std::string& message,
                         const CommonServerClient::Json* object);
    // The configuration answer mapped by member names (tolerant reads; absent members stay empty).
    static CommonServerData ToConfigData(const CommonServerClient::Json& object);

    const char* TypeName() const override { return "CommonServerAPI"; }

private:
    static std::string Url(const char* path);
    static CommonParams AdParams(const std::string& type, const std::string& ad_id,
                                 const std::string& ad_source, const std::string& revenue);
};

}  // namespace sizzle
