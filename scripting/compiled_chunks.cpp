#include "scripting/compiled_chunks.h"

#include <functional>
#include <lua.hpp>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace sizzle {
namespace {

struct Entry {
    std::string name, text;                    // what was compiled (compared in full on a lookup)
    std::shared_ptr<const std::string> bytes;  // the dump of the compiled function
};

// Kept for the life of the process, up to a bound on the texts and bytes held.
struct Chunks {
    static constexpr size_t kMaxBytes = size_t{32} << 20;
    std::mutex mu;
    std::unordered_multimap<size_t, Entry> byHash;
    size_t bytes = 0;
};

Chunks& TheChunks() {
    static Chunks* chunks = new Chunks();  // lives as long as the process
    return *chunks;
}

size_t HashOf(std::string_view name, std::string_view text) {
    return std::hash<std::string_view>{}(text)*31 + std::hash<std::string_view>{}(name);
}

int AppendBytes(lua_State*, const void* p, size_t size, void* out) {
    static_cast<std::string*>(out)->append(static_cast<const char*>(p), size);
    return 0;
}

// Compiles source text only; the interpreter's message on failure.
bool Compile(lua_State* L, std::string_view text, const std::string& chunkName, std::string* error) {
    if (luaL_loadbufferx(L, text.data(), text.size(), chunkName.c_str(), "t") == 0) return true;
    const char* msg = lua_tostring(L, -1);
    if (error) *error = msg ? msg : "cannot load " + chunkName;
    lua_pop(L, 1);
    return false;
}

}  // namespace

bool LoadSharedChunk(lua_State* L, std::string_view text, const std::string& chunkName, std::string* error) {
    // A binary chunk goes to the text-only compiler, which refuses it: only what was compiled here
    // from source text is ever loaded as bytes.
    if (text.empty() || text[0] == LUA_SIGNATURE[0]) return Compile(L, text, chunkName, error);
    Chunks& chunks = TheChunks();
    const size_t hash = HashOf(chunkName, text);
    std::shared_ptr<const std::string> bytes;
    {
        std::lock_guard lock(chunks.mu);
        auto [from, to] = chunks.byHash.equal_range(hash);
        for (auto it = from; it != to && !bytes; ++it)
            if (it->second.name == chunkName && it->second.text == text) bytes = it->second.bytes;
    }
    if (bytes && luaL_loadbufferx(L, bytes->data(), bytes->size(), chunkName.c_str(), "b") == 0) return true;
    if (bytes) lua_pop(L, 1);  // cannot happen with our own dump; compile the text instead
    if (!Compile(L, text, chunkName, error)) return false;
    auto dumped = std::make_shared<std::string>();
    if (lua_dump(L, AppendBytes, dumped.get()) != 0 || dumped->empty()) return true;  // not kept
    std::lock_guard lock(chunks.mu);
    const size_t size = text.size() + dumped->size();
    if (chunks.bytes + size > Chunks::kMaxBytes) return true;
    auto [from, to] = chunks.byHash.equal_range(hash);
    for (auto it = from; it != to; ++it)
        if (it->second.name == chunkName && it->second.text == text) return true;  // another thread's
    chunks.bytes += size;
    chunks.byHash.emplace(hash, Entry{chunkName, std::string(text), std::move(dumped)});
    return true;
}

size_t SharedChunkCount() {
    Chunks& chunks = TheChunks();
    std::lock_guard lock(chunks.mu);
    return chunks.byHash.size();
}

}  // namespace sizzle
