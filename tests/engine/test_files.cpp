// File helpers: atomic writes, listings and the inside-the-folder path check.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "engine/files.h"
#include "tests/support/test_world.h"

using namespace engine;
using sizzle::testing::TempDir;
namespace fs = std::filesystem;

// Runs ResolveInside over accepted and refused names against a base folder holding four links, two
// of which lead into another temporary folder.
TEST(Files, ResolveInsideRefusesEscapes) {
    TempDir tmp;
    std::string base = tmp.path() + "/data";
    ASSERT_TRUE(EnsureDir(base + "/lua/sub"));
    TempDir outside;
    fs::create_directory_symlink(outside.path(), base + "/out");            // leads outside
    fs::create_directory_symlink(base + "/lua/sub", base + "/short");       // stays inside
    fs::create_symlink(outside.path() + "/missing", base + "/dangling");    // points nowhere
    fs::create_symlink(outside.path() + "/f.txt", base + "/lua/file-out");  // a file link outside

    struct Case {
        std::string rel;
        bool ok;
        std::string resolved;
    };
    // Accepted names come back under base with "." parts and doubled slashes dropped, and their
    // files need not exist. A link that stays inside keeps its own name: short/x.lua is not
    // rewritten to lua/sub/x.lua. A ".." part is refused even where the result would stay inside,
    // as in lua/../main.lua, while a..b is an ordinary name.
    const Case cases[] = {
        {"lua/main.lua", true, base + "/lua/main.lua"},
        {"./lua//main.lua", true, base + "/lua/main.lua"},
        {"new/dir/file.txt", true, base + "/new/dir/file.txt"},
        {"short/x.lua", true, base + "/short/x.lua"},
        {"a..b/c", true, base + "/a..b/c"},
        {"", false, ""},
        {".", false, ""},
        {"/etc/passwd", false, ""},
        {"../secret", false, ""},
        {"lua/../../secret", false, ""},
        {"lua/../main.lua", false, ""},
        {"lua\\..\\..\\x", false, ""},
        {std::string("lua/a\0b", 7), false, ""},
        {"out/x.txt", false, ""},
        {"out", false, ""},
        {"dangling", false, ""},
        {"dangling/x", false, ""},
        {"lua/file-out", false, ""},
    };
    for (const auto& c : cases) {
        // The marker shows that a refusal leaves the output string unwritten.
        std::string out = "untouched";
        EXPECT_EQ(ResolveInside(base, c.rel, &out), c.ok) << "'" << c.rel << "'";
        EXPECT_EQ(out, c.ok ? c.resolved : "untouched") << "'" << c.rel << "'";
    }
}

TEST(Files, WriteFileAtomicReplacesWholeFileAndLeavesNoTemporaries) {
    // Flushed or not, a write replaces the whole file and a failed one keeps the old content.
    for (Flush flush : {Flush::Durable, Flush::Replace}) {
        SCOPED_TRACE(flush == Flush::Durable ? "durable" : "replace");
        TempDir tmp;
        std::string path = tmp.path() + "/a/b/state.json";
        ASSERT_TRUE(WriteFileAtomic(path, "first", nullptr, flush));
        // The length of 4 keeps the zero byte and what follows it; without it the string would end
        // after "x".
        std::string binary("x\0y\xff", 4);
        ASSERT_TRUE(WriteFileAtomic(path, binary, nullptr, flush));
        auto back = ReadFile(path);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, binary);
        // The listing covers the whole temporary folder, so a leftover temporary file would show
        // up here.
        EXPECT_EQ(ListFiles(tmp.path()), std::vector<std::string>{"a/b/state.json"});

        // A target that cannot be written keeps what it had and reports why.
        ASSERT_TRUE(EnsureDir(tmp.path() + "/a/b/dir-in-the-way"));
        std::string err;
        EXPECT_FALSE(WriteFileAtomic(tmp.path() + "/a/b/dir-in-the-way", "data", &err, flush));
        EXPECT_FALSE(err.empty());
        // The parent in this path is a regular file, so no folder can be made there.
        EXPECT_FALSE(WriteFileAtomic(path + "/below-a-file", "data", &err, flush));
        EXPECT_EQ(*ReadFile(path), binary);
        // Neither failed write left a file behind, and the folder dir-in-the-way is not listed
        // because it holds no files.
        EXPECT_EQ(ListFiles(tmp.path()), std::vector<std::string>{"a/b/state.json"});

        EXPECT_FALSE(ReadFile(tmp.path() + "/missing", &err));
        EXPECT_NE(err.find("missing"), std::string::npos);
    }
}

TEST(Files, ListFilesIsRecursiveSortedAndSkipsFolderLinks) {
    TempDir tmp;
    // Written out of order, so the sorted result cannot come from creation order.
    for (const char* f : {"z.txt", "a/2.lua", "a/1.lua", "a/deep/x.bin"})
        ASSERT_TRUE(WriteFileAtomic(tmp.path() + "/" + f, f));
    ASSERT_TRUE(EnsureDir(tmp.path() + "/empty"));
    // Following this link would list the files of a/ a second time, as loop/1.lua and so on.
    fs::create_directory_symlink(tmp.path() + "/a", tmp.path() + "/loop");
    EXPECT_EQ(ListFiles(tmp.path()),
              (std::vector<std::string>{"a/1.lua", "a/2.lua", "a/deep/x.bin", "z.txt"}));
    EXPECT_TRUE(ListFiles(tmp.path() + "/nothing-here").empty());
}
