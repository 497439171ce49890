// Plain files under the device folders: whole-file reads, atomic writes, folder creation,
// recursive listings, and the path check that keeps outside-supplied relative paths (resource
// lists, bundle entries) inside the folder they are meant for.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// The whole file; nullopt (and `error` set) when it cannot be read.
std::optional<std::string> ReadFile(const std::string& path, std::string* error = nullptr);

// How far a write waits for the disk. `Durable`: the file and its rename are flushed before the
// call returns (a power cut after it keeps the new content). `Replace`: renamed into place
// without waiting for the disk (a crash of the process cannot tear the file; a power cut may
// leave the old content or an empty file) -- for files whose content is checked again before use.
enum class Flush { Durable, Replace };

// Writes `data` to a temporary file beside `path` and renames it over `path`, so readers see
// either the old or the new content, never a torn file; flushed to disk first unless told
// `Flush::Replace`. Creates missing parent folders. On failure the old file is left as it was.
bool WriteFileAtomic(const std::string& path, std::string_view data, std::string* error = nullptr,
                     Flush flush = Flush::Durable);

// Creates the folder and its missing parents; true when it exists afterwards.
bool EnsureDir(const std::string& path, std::string* error = nullptr);

// Every regular file below `dir`, as paths relative to it with "/" separators, sorted.
// Symbolic links to folders are not followed. Empty when `dir` is missing.
std::vector<std::string> ListFiles(const std::string& dir);

// Joins `relative` onto `base` when the result stays inside `base`. Refuses (returns false) an
// empty path, an absolute path, a path with a ".." segment, a back slash or a NUL byte, a path
// that names `base` itself, and a path whose existing part leads through a symbolic link to
// somewhere outside `base` (or through a link that points nowhere). On success `*out` is
// `base` + "/" + the relative path with "." and empty segments dropped.
bool ResolveInside(const std::string& base, const std::string& relative, std::string* out);

}  // namespace engine
