// Why an exchange with the game server was not a success, in a few words that name the server's
// own cause: its code and "msg" (with the clock difference for a refused timestamp), or the shape
// of an answer that is no envelope (HTML, empty, a JSON array) with its status and first bytes.
// For error lines and run reports; the answer handling itself never reads it.
//
//   AnswerCause({true, 200, R"({"code":1,"msg":"maintenance"})"})  // "code 1 \"maintenance\""
#pragma once
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace sizzle {

struct Exchange {
    bool answered = false;  // an answer came (any status); false: the transfer failed
    int64_t status = 0;
    std::string_view text;   // the answer's body
    std::string_view error;  // the transfer's error text
    std::string_view sent;   // the request's body, or its address with the query (GET)
    // `text` already read by JsonTool::TryParse (nullptr: AnswerCause reads it itself).
    const nlohmann::ordered_json* parsed = nullptr;
};

// "" for a success envelope (code 0 with "data"); otherwise the cause.
std::string AnswerCause(const Exchange& e);
// The first bytes of `text` for an error line: at most `max` bytes, cut at a character's start,
// control characters as spaces, "…" when cut.
std::string FirstBytes(std::string_view text, size_t max = 60);

}  // namespace sizzle
