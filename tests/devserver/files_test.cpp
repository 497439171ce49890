// The hot-update file server serves its folder as-is and nothing outside it.
#include "apps/devserver/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "dev_client.h"

namespace fs = std::filesystem;

namespace {

// An ofstream does not create folders, so they are made first. Binary mode and the string's own
// length keep NUL bytes and line ends as given.
void Write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

class Files : public ::testing::Test {
protected:
    // The process id keeps test programs running side by side apart. Tests within one process
    // share the path, so Make empties it first.
    static fs::path Base() {
        return fs::temp_directory_path() / ("devserver-files-" + std::to_string(::getpid()));
    }
    static devserver::Options Make() {
        fs::path base = Base();
        fs::remove_all(base);
        Write(base / "root/HotUpdate/1/files.txt", "lua/lua.vexa3d|0123456789abcdef0123456789abcdef\n");
        // The length 6 is needed: from the literal alone, std::string would stop at the NUL after
        // four bytes.
        Write(base / "root/HotUpdate/1/lua/lua.vexa3d", std::string("PK\x03\x04\0\xff", 6));
        Write(base / "secret.txt", "outside");
        // The link's own path lies inside the root, so only following it shows that the target is
        // outside.
        fs::create_symlink(base / "secret.txt", base / "root/HotUpdate/1/link.txt");
        devserver::Options o;
        o.files_root = (base / "root").string();
        return o;
    }
    void TearDown() override { fs::remove_all(Base()); }
    // Make runs before Started is constructed, so the files are there when the server starts.
    devtest::Started s{Make()};
};

}  // namespace

TEST_F(Files, ServesTheFolderAsIs) {
    ASSERT_TRUE(s.ok) << s.error;
    httplib::Client http("127.0.0.1", s.server.FilesPort());
    auto list = http.Get("/HotUpdate/1/files.txt?v=20240101120000");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->status, 200);
    EXPECT_EQ(list->body, "lua/lua.vexa3d|0123456789abcdef0123456789abcdef\n");
    auto bundle = http.Get("/HotUpdate/1/lua/lua.vexa3d");
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->body, std::string("PK\x03\x04\0\xff", 6));
    EXPECT_EQ(s.server.UpdateUrl(), s.server.FilesBaseUrl() + "HotUpdate/1/");
    // The request carried a query string, yet it is counted under the bare path without the
    // leading slash.
    EXPECT_EQ(s.server.RequestCount("HotUpdate/1/files.txt"), 1);
}

TEST_F(Files, NothingOutsideTheRoot) {
    ASSERT_TRUE(s.ok) << s.error;
    httplib::Client http("127.0.0.1", s.server.FilesPort());
    for (const char* path :
         {"/", "/HotUpdate/1/", "/missing.txt", "/../secret.txt", "/HotUpdate/../../secret.txt",
          "/%2e%2e/secret.txt", "/HotUpdate/1/..%2f..%2f..%2fsecret.txt", "/HotUpdate/1/link.txt",
          "/HotUpdate\\1\\files.txt", "/HotUpdate/1/files.txt%00", "/%zz"}) {
        auto r = http.Get(path);
        ASSERT_TRUE(r) << path;
        // The expected value follows the actual one: 400 and 404 both pass, and another status
        // fails.
        EXPECT_EQ(r->status, r->status == 400 ? 400 : 404) << path;
        // "outside" is the whole text of secret.txt, so finding it would mean that the file got
        // out.
        EXPECT_EQ(r->body.find("outside"), std::string::npos) << path;
    }
}

// Needs no server: the content type comes from the name alone, so those files need not exist.
TEST(FilesRule, ResolvesOnlyRegularFilesInsideTheRoot) {
    EXPECT_FALSE(devserver::ResolveFile("", "/a.txt"));
    EXPECT_FALSE(devserver::ResolveFile("/nonexistent-root", "/a.txt"));
    EXPECT_STREQ(devserver::ContentTypeFor("x/files.txt"), "text/plain; charset=utf-8");
    EXPECT_STREQ(devserver::ContentTypeFor("x/lua.vexa3d"), "application/octet-stream");
}
