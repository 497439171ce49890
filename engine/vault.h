// Credential vault: secrets encrypted at rest with a per-install key (key file mode 0600).
// Values never appear in clear in any file.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

class Vault {
public:
    virtual ~Vault() = default;
    virtual std::optional<std::string> Get(std::string_view key) = 0;
    virtual void Set(std::string_view key, std::string_view secret) = 0;
    virtual bool Has(std::string_view key) = 0;
    virtual void Delete(std::string_view key) = 0;
};

std::unique_ptr<Vault> MakeMemoryVault();
// Secrets in the SQLite file `dbPath` (its own table), key in `keyFile` (created 0600 if absent).
std::unique_ptr<Vault> OpenFileVault(const std::string& dbPath, const std::string& keyFile,
                                     std::string* error = nullptr);

}  // namespace engine
