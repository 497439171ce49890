// Fixed values and names of the script framework: the framework constants (AppConst), the script
// folders (LuaConst), the message names (NotiConst), the manager names (ManagerName) and the
// device locations every boot step agrees on (data folder, package content folder).
#pragma once
#include <optional>
#include <string>

namespace sizzle {

struct AppConst {
    static constexpr bool DebugMode = false;
    static constexpr bool ExampleMode = false;
    static constexpr bool UpdateMode = true;
    static constexpr bool LuaByteMode = false;
    static constexpr bool LuaBundleMode = true;
    static constexpr int TimerInterval = 1;  // seconds
    static constexpr int GameFrameRate = 60;
    static constexpr const char* LuaTempDir = "Lua/";
    static constexpr const char* ExtName = ".vexa3d";
    static constexpr const char* AssetDir = "StreamingAssets";
    static constexpr bool SyncWebUrl = true;  // the update address comes from the version check

    // The application's short name (setting "AppName"); lower-cased it names the data folder.
    static std::string AppName();
    // The short name followed by "_".
    static std::string AppPrefix();
    // The default update base address (setting "WebUrl"; its path ends in "HotUpdate/1/").
    static std::string WebUrl();
    // The application data folder plus "/" and the short name (development only).
    static std::string FrameworkRoot();

    // Changeable values of the current World (empty / 0 until set).
    static std::string UserId();
    static void UserId(std::string v);
    static std::string SocketAddress();
    static void SocketAddress(std::string v);
    static int SocketPort();
    static void SocketPort(int v);
};

struct LuaConst {
    static constexpr const char* osFolder = "Android";
    static constexpr bool socketLibraryOn = true;
    static constexpr bool debuggerOn = false;
    static std::string scriptDir();            // framework root + "/Lua"
    static std::string runtimeDir();           // the binding runtime's own script folder
    static std::string downloadedScriptDir();  // persistent data folder + "/Android/Lua"
    static std::string debuggerDir();          // downloadedScriptDir() + "/mobdebug/"
};

struct NotiConst {
    static constexpr const char* UpgradeCheck = "UpgradeCheck";
    static constexpr const char* StartUp = "StartUp";
    static constexpr const char* DispatchMessage = "DispatchMessage";
    static constexpr const char* UpdateMessage = "UpdateMessage";
    static constexpr const char* UpdateExtract = "UpdateExtract";
    static constexpr const char* UpdateDownload = "UpdateDownload";
    static constexpr const char* UpdateProgress = "UpdateProgress";
};

struct ManagerName {
    static constexpr const char* Lua = "LuaManager";
    static constexpr const char* Game = "GameManager";
    static constexpr const char* Timer = "TimeManager";
    static constexpr const char* Sound = "SoundManager";
    static constexpr const char* Panel = "PanelManager";
    static constexpr const char* Network = "NetworkManager";
    static constexpr const char* Resource = "ResourceManager";
    static constexpr const char* Thread = "ThreadManager";
    static constexpr const char* ObjectPool = "ObjectPoolManager";
    static constexpr const char* HttpApi = "HttpAPIManager";
};

// Device locations of the current World.
struct AppPaths {
    // The data folder, ending in "/": persistent data folder + "/" + short name lower-cased + "/"
    // on the device and on desktop builds; in the editor the parent of the application data
    // folder + "/" + short name + "/". Nothing when the short name is not a plain folder name
    // (empty, with a separator or ".."): the boot deletes and rebuilds this folder, and such a
    // name would point it at the persistent folder itself or beyond.
    static std::optional<std::string> DataPath();
    // The installed package's content folder (the streaming assets), ending in "/".
    static std::string AppContentPath();
    // True when the package content is read through web requests ("file://" addresses), as on
    // Android where it sits inside the package archive.
    static bool ContentThroughWeb();
};

}  // namespace sizzle
