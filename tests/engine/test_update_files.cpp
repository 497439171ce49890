// The engine's update inputs on their own: the resource list "files.txt" as built and as read
// (broken lists included), its Ed25519 signature, the relative paths bundles and lists may name,
// and a bundle's entries kept to those paths.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/bundle.h"
#include "engine/files.h"
#include "engine/hash.h"
#include "tests/support/test_world.h"

using namespace engine;
using sizzle::testing::TempDir;

namespace {

// Every file of a folder is listed once, sorted, with its own MD5, and the list reads back to
// the same entries; the list's own files are left out.
TEST(UpdateList, BuiltListsReadBackToEveryFileAndItsDigest) {
    TempDir dir;
    const std::vector<std::pair<std::string, std::string>> files = {
        {"z.txt", "last"},
        {"a/b/c.bin", std::string("\0\x01\xfe", 3)},
        {"lua/lua.vexa3d", ""},
        {"烧烤.png", "p"}};
    for (auto& [path, bytes] : files) ASSERT_TRUE(WriteFileAtomic(dir.path() + "/" + path, bytes));
    ASSERT_TRUE(WriteFileAtomic(dir.path() + "/files.txt", "stale"));
    ASSERT_TRUE(WriteFileAtomic(dir.path() + "/files.txt.sig", "stale"));

    const std::string list = BuildFileList(dir.path());
    std::vector<FileListEntry> entries;
    std::string error;
    ASSERT_TRUE(ParseFileList(list, entries, &error)) << error;
    ASSERT_EQ(entries.size(), files.size());
    for (size_t i = 1; i < entries.size(); ++i) EXPECT_LT(entries[i - 1].path, entries[i].path) << "sorted";
    for (auto& [path, bytes] : files) {
        auto it = std::find_if(entries.begin(), entries.end(), [&](auto& e) { return e.path == path; });
        ASSERT_NE(it, entries.end()) << path;
        EXPECT_EQ(it->md5, Md5Hex(bytes)) << path;
    }
    EXPECT_EQ(list.back(), '\n');
    EXPECT_EQ(BuildFileList(dir.path(), {"files.txt", "files.txt.sig", "z.txt"}).find("z.txt"),
              std::string::npos);
}

// Broken lists are refused at their first bad line, naming it, and keep the entries before it.
TEST(UpdateList, BrokenListsAreRefusedAtTheirFirstBadLine) {
    const std::string md5 = Md5Hex("x");
    struct Case {
        const char* what;
        std::string line;
    } cases[] = {
        {"no separator", "a.txt " + md5},
        {"no digest", "a.txt|"},
        {"short digest", "a.txt|" + md5.substr(0, 31)},
        {"long digest", "a.txt|" + md5 + "a"},
        {"not hexadecimal", "a.txt|" + std::string(32, 'x')},
        {"binary bytes", std::string("\x01\xff\x00|", 4)},
    };
    for (const Case& c : cases) {
        std::vector<FileListEntry> out;
        std::string error;
        EXPECT_FALSE(ParseFileList("one|" + md5 + "\r\n\n" + c.line + "\nthree|" + md5 + "\n", out, &error))
            << c.what;
        EXPECT_NE(error.find("line 3"), std::string::npos) << c.what << ": " << error;
        ASSERT_EQ(out.size(), 1u) << c.what;
        EXPECT_EQ(out[0].path, "one");
    }
    std::vector<FileListEntry> none;
    EXPECT_TRUE(ParseFileList("", none));
    EXPECT_TRUE(none.empty());
}

// The signature covers exactly the list's bytes: any changed byte of the list or of the
// signature, another key, or a malformed key or signature is refused.
TEST(UpdateList, TheSignatureHoldsForTheExactBytesAndKeyOnly) {
    const SigningKeyPair key = GenerateSigningKey();
    const std::string list = "a|" + Md5Hex("a") + "\nb|" + Md5Hex("b") + "\n";
    const std::string sig = SignDetached(list, key);
    ASSERT_TRUE(VerifyDetached(list, sig, key.publicKeyHex));
    for (size_t i = 0; i < list.size(); ++i) {
        std::string changed = list;
        changed[i] = static_cast<char>(changed[i] ^ 1);
        EXPECT_FALSE(VerifyDetached(changed, sig, key.publicKeyHex)) << "list byte " << i;
    }
    for (size_t i = 0; i < sig.size(); i += 7) {
        std::string changed = sig;
        changed[i] = changed[i] == '0' ? '1' : '0';
        EXPECT_FALSE(VerifyDetached(list, changed, key.publicKeyHex)) << "signature digit " << i;
    }
    EXPECT_FALSE(VerifyDetached(list, sig, GenerateSigningKey().publicKeyHex));
    EXPECT_FALSE(VerifyDetached(list, sig, key.secretKeyHex)) << "a secret key is no public key";
    EXPECT_EQ(SignDetached(list, SigningKeyPair{key.publicKeyHex, "not hex"}), "");
}

// Paths a list or bundle may name stay below their folder; a bundle refuses any other entry.
TEST(BundlePathsInTheEngine, OnlyPathsBelowTheFolderAreTaken) {
    struct Case {
        std::string path;
        bool safe;
    } cases[] = {
        {"a.png", true},  {"lua/lua.vexa3d", true}, {"烧烤/a.png", true}, {"a..b/c", true},
        {"", false},      {"/etc/passwd", false},   {"../up", false},     {"a/../../up", false},
        {"a/./b", false}, {"a//b", false},          {"a/", false},        {"a\\b", false},
        {"d:/x", false},  {"a?x", false},           {"a#x", false},       {std::string("a\0b", 3), false}};
    for (const Case& c : cases) {
        EXPECT_EQ(IsSafeRelativePath(c.path), c.safe) << c.path;
        BundleWriter w("b");
        EXPECT_EQ(w.AddEntry(c.path, "x"), c.safe) << c.path;
    }
}

}  // namespace
