// The cause an error line names for an exchange with the game server: the server's own code and
// msg, the clock difference of a refused timestamp, and the shape, status and first bytes of an
// answer that is no envelope. Broken and hostile answers included.
#include "net/answer_cause.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "base/json_tool.h"

namespace {

using sizzle::AnswerCause;
using sizzle::Exchange;

// Feeds hand-made exchanges to AnswerCause and compares the resulting text word for word, so
// wording, order and punctuation all count. Ex fills in the exchange but sets no parsed answer,
// which makes the first call for each row work from the raw text; where that text parses, a second
// call gets the parsed JSON too and must agree. The last test turns to FirstBytes by itself and
// then bounds the length of a whole cause.
Exchange Ex(bool answered, int64_t status, std::string_view text, std::string_view error = {},
            std::string_view sent = {}) {
    Exchange e;
    e.answered = answered;
    e.status = status;
    e.text = text;
    e.error = error;
    e.sent = sent;
    return e;
}

TEST(AnswerCause, NamesTheServersCauseForEveryShapeOfAnswer) {
    // The stamp is a numeric text and still counts: the server's time 4600 minus 1000 gives "3600
    // s ahead". The GET row has its stamp in the query instead, and 400 minus 1000 gives "600 s
    // behind".
    const std::string sent = R"({"udid":"d","timestamp":"1000","signature":"ab"})";
    // Rows with code 1003 whose stamp is missing, too long for an int64_t or far below zero expect
    // the bare code. For the negative stamp the difference itself, 400 + 9223372036854775807,
    // would overflow an int64_t.
    struct Case {
        const char* what;
        Exchange e;
        // Empty means there is nothing to report, which takes code 0, data and status 200
        // together: the same envelope with status 502 has a cause.
        std::string cause;
    } cases[] = {
        {"success", Ex(true, 200, R"({"code":0,"data":{},"time":5})"), ""},
        {"maintenance", Ex(true, 200, R"({"code":1,"msg":"maintenance","time":5})"),
         R"(code 1 "maintenance")"},
        {"refused timestamp, server ahead",
         Ex(true, 200, R"({"code":1003,"msg":"stale","time":4600})", "", sent),
         R"(code 1003 "stale"; the server's clock is 3600 s ahead of the request's timestamp)"},
        {"refused timestamp of a GET, server behind",
         Ex(true, 200, R"({"code":1003,"time":400})", "", "http://h/api/upgrade/check?timestamp=1000&x=1"),
         "code 1003; the server's clock is 600 s behind the request's timestamp"},
        {"refused timestamp, nothing to compare", Ex(true, 200, R"({"code":1003})", "", "not json"),
         "code 1003"},
        {"refused timestamp, a query stamp of more digits than an int64 holds",
         Ex(true, 200, R"({"code":1003,"time":400})", "",
            "/api/game/collect?timestamp=17672233333333333333333"),
         "code 1003"},
        {"refused timestamp, a body stamp far below zero",
         Ex(true, 200, R"({"code":1003,"time":400})", "", R"({"timestamp":-9223372036854775807})"),
         "code 1003"},
        {"missing account", Ex(true, 200, R"({"code":1109,"msg":"account missing"})"),
         R"(code 1109 "account missing")"},
        {"code 0 without data", Ex(true, 200, R"({"code":0,"time":5})"), "code 0 without data"},
        {"code as text", Ex(true, 200, R"({"code":"1201","msg":"limit"})"), R"(code 1201 "limit")"},
        {"an envelope with an error status", Ex(true, 502, R"({"code":0,"data":{}})"), "code 0, status 502"},
        {"HTML with 200", Ex(true, 200, "  <html><body>Bad Gateway</body></html>"),
         "an HTML page, status 200:   <html><body>Bad Gateway</body></html>"},
        {"empty", Ex(true, 200, ""), "an empty answer, status 200"},
        {"truncated JSON", Ex(true, 200, R"({"code":0,"da)"),
         R"(an answer that is not JSON, status 200: {"code":0,"da)"},
        {"a top-level array", Ex(true, 200, "[1,2]"),
         "a JSON array instead of an envelope, status 200: [1,2]"},
        {"a bare number", Ex(true, 200, "7"), "a JSON value instead of an envelope, status 200: 7"},
        {"no code", Ex(true, 200, R"({"data":{}})"), R"(an answer without a code, status 200: {"data":{}})"},
        {"an error status without its body", Ex(true, 500, "", "HTTP/1.1 500 Internal Server Error"),
         "status 500 (HTTP/1.1 500 Internal Server Error)"},
        {"no answer", Ex(false, 0, "", "Connection refused"), "no answer (Connection refused)"},
        {"no answer, no text", Ex(false, 0, "", ""), "no answer (transfer failed)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AnswerCause(c.e), c.cause) << c.what;
        // Handed the answer already read, the cause is the same.
        nlohmann::ordered_json parsed;
        // Answers that are empty or do not parse have no JSON to hand over, so they are checked
        // only once.
        if (!c.e.text.empty() && sizzle::JsonTool::TryParse(c.e.text, parsed)) {
            Exchange read = c.e;
            // The pointer refers to a local of this loop pass, which outlives the call below.
            read.parsed = &parsed;
            EXPECT_EQ(AnswerCause(read), c.cause) << c.what << " (read before)";
        }
    }
}

// Long and binary answers are cut to a few printable bytes, never inside a character.
TEST(AnswerCause, FirstBytesAreShortPrintableAndWhole) {
    // Each control character turns into one space, the last one too, hence the space at the end.
    EXPECT_EQ(sizzle::FirstBytes("a\nb\tc\x01"), "a b c ");
    // The limit covers the kept bytes only; the ellipsis comes on top.
    EXPECT_EQ(sizzle::FirstBytes(std::string(100, 'x'), 10), std::string(10, 'x') + "…");
    // Each of these characters takes 3 bytes in UTF-8. A limit of 4 would keep one byte of the
    // second, so the cut moves back to 3.
    EXPECT_EQ(sizzle::FirstBytes("烧烤烧烤", 4), "烧…") << "cut before the second character";
    const std::string cause = AnswerCause(Ex(true, 200, "<" + std::string(5000, 'p')));
    // Bounds the whole cause, with its description and status, for an answer of 5001 bytes,
    // without fixing the exact length of the excerpt.
    EXPECT_LT(cause.size(), 120u);
}

}  // namespace
