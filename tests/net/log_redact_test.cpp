// Server texts for the debug log: credential members masked at any depth, everything else as it
// came; the text and the answer already read give the same line.
#include "net/log_redact.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/json_tool.h"

namespace {

TEST(RedactForLog, MasksCredentialMembersAndKeepsOtherTexts) {
    struct Case {
        const char* what;
        std::string text, logged;
    } cases[] = {
        {"no credential", R"({"code":0,"data":{"chips":5}})", R"({"code":0,"data":{"chips":5}})"},
        {"a token deep inside", R"({"code":0,"data":{"user":{"Token":"t1","id":3}}})",
         R"({"code":0,"data":{"user":{"Token":"***","id":3}}})"},
        {"a credential object masked whole", R"({"auth":{"password":"p"},"n":[{"signature":"s"}]})",
         R"({"auth":"***","n":[{"signature":"***"}]})"},
        {"spacing kept without a credential", "{ \"a\" : 1 }", "{ \"a\" : 1 }"},
        {"not JSON", "<html>token</html>", "<html>token</html>"},
        {"truncated", R"({"token":"x)", R"({"token":"x)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sizzle::RedactForLog(c.text), c.logged) << c.what;
        nlohmann::ordered_json parsed;
        if (sizzle::JsonTool::TryParse(c.text, parsed)) {
            EXPECT_EQ(sizzle::RedactForLog(c.text, parsed), c.logged) << c.what << " (read before)";
        }
    }
}

}  // namespace
