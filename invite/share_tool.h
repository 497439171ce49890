// ShareTool: the thin bridge to the native Android share class "com.share.tool.ShareTools"
// (clipboard, storage permission, media scan, opening the two chat apps). Every method is called
// with the current activity first. Off Android there is no such class and the calls do nothing.
#pragma once
#include <string>

namespace sizzle {

class ShareTool {
public:
    static constexpr const char* kShareClass = "com.share.tool.ShareTools";

    static void SetClipText(const std::string& text);
    // "Y" from the native side; always true off Android.
    static bool IsFilePermission();
    // Announces a saved file to the media library, so it shows up in the gallery.
    static void ScanFile(const std::string& path);
    static void OpenQQ();
    static void OpenWx();
};

}  // namespace sizzle
