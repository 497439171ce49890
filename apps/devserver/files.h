// The hot-update file server's path rule.
#pragma once
#include <optional>
#include <string>

namespace devserver {

// Maps a request path ("/HotUpdate/1/files.txt", percent-escapes allowed, no query) to a
// regular file inside `root`. None for anything that would leave the root (".." segments,
// back slashes, NUL bytes, symbolic links pointing out), for folders and for missing files.
std::optional<std::string> ResolveFile(const std::string& root, const std::string& request_path);
// Content type by file extension.
const char* ContentTypeFor(const std::string& path);

}  // namespace devserver
