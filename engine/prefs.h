// The key/value preference store: int, float and string values under text keys.
// The SQLite backend writes through on every set (WAL), so a value whose set call returned
// survives a crash; the memory backend serves tests and bots.
#pragma once
#include <memory>
#include <string>
#include <string_view>

namespace engine {

class PrefStore {
public:
    virtual ~PrefStore() = default;
    virtual int GetInt(std::string_view key, int def = 0) = 0;
    virtual float GetFloat(std::string_view key, float def = 0) = 0;
    virtual std::string GetString(std::string_view key, std::string_view def = "") = 0;
    virtual void SetInt(std::string_view key, int v) = 0;
    virtual void SetFloat(std::string_view key, float v) = 0;
    virtual void SetString(std::string_view key, std::string_view v) = 0;
    virtual bool HasKey(std::string_view key) = 0;
    virtual void DeleteKey(std::string_view key) = 0;
    virtual void DeleteAll() = 0;
    virtual void Save() = 0;
};

std::unique_ptr<PrefStore> MakeMemoryPrefs();
// Opens (creating) the SQLite store at `path`; nullptr and `error` set when it cannot.
std::unique_ptr<PrefStore> OpenSqlitePrefs(const std::string& path, std::string* error = nullptr);

// Static accessors on the current World's store, in the engine's usual vocabulary.
struct PlayerPrefs {
    static int GetInt(std::string_view key, int def = 0);
    static float GetFloat(std::string_view key, float def = 0);
    static std::string GetString(std::string_view key, std::string_view def = "");
    static void SetInt(std::string_view key, int v);
    static void SetFloat(std::string_view key, float v);
    static void SetString(std::string_view key, std::string_view v);
    static bool HasKey(std::string_view key);
    static void DeleteKey(std::string_view key);
    static void DeleteAll();
    static void Save();
};

}  // namespace engine
