/*
 * Turns one finished exchange into a short reason for error lines, or an empty string when it was
 * a success. AnswerCause tests from the outside in: no answer, empty body, text that does not
 * parse, JSON that is not an object, an object without a code, and last the code itself. The first
 * test that matches decides the wording, so their order matters. Quoted body text and the server's
 * msg pass through FirstBytes.
 */
#include "net/answer_cause.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

#include "base/json_tool.h"

namespace sizzle {

namespace {

using Json = nlohmann::ordered_json;

std::string Status(int64_t status) {
    return "status " + std::to_string(status);
}

// The "timestamp" the request was signed with: from a JSON body or a query.
std::optional<int64_t> SentTimestamp(std::string_view sent) {
    Json body;
    // A body that parses as an object decides alone: without the key there is no stamp, and the
    // query search below is not tried.
    if (JsonTool::TryParse(sent, body) && body.is_object()) {
        if (!JsonTool::ContainsKey(body, "timestamp")) return std::nullopt;
        return JsonTool::GetLong(body, "timestamp");
    }
    for (std::string_view key : {"?timestamp=", "&timestamp="}) {
        const size_t at = sent.find(key);
        if (at == std::string_view::npos) continue;
        int64_t v = 0;
        bool any = false;
        for (size_t i = at + key.size(); i < sent.size() && sent[i] >= '0' && sent[i] <= '9'; ++i) {
            // Stopping here keeps v * 10 + 9 within INT64_MAX, so the next step cannot overflow.
            if (v > (INT64_MAX - 9) / 10) return std::nullopt;  // no timestamp is that long
            v = v * 10 + (sent[i] - '0');
            any = true;
        }
        // A key with no digits after it falls through to the next one: "?timestamp=&timestamp=5"
        // gives 5.
        if (any) return v;
    }
    return std::nullopt;
}

bool LooksLikeHtml(std::string_view text) {
    const size_t at = text.find_first_not_of(" \t\r\n");
    return at != std::string_view::npos && text[at] == '<';
}

}  // namespace

std::string FirstBytes(std::string_view text, size_t max) {
    std::string out;
    size_t end = text.size();
    if (end > max) {
        // text[end] is the first byte left out. While it is a UTF-8 continuation byte the cut
        // would split a character, so end moves back: with max 60 and a three-byte character
        // starting at byte 59, end becomes 59.
        end = max;
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    }
    for (size_t i = 0; i < end; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        out += c < 0x20 || c == 0x7F ? ' ' : static_cast<char>(c);
    }
    if (end < text.size()) out += "…";
    return out;
}

std::string AnswerCause(const Exchange& e) {
    if (!e.answered) return "no answer (" + std::string(e.error.empty() ? "transfer failed" : e.error) + ")";
    if (e.text.empty() && e.status >= 400 && !e.error.empty())
        return Status(e.status) + " (" + std::string(e.error) + ")";
    if (e.text.empty()) return "an empty answer, " + Status(e.status);
    Json own;
    if (!e.parsed && !JsonTool::TryParse(e.text, own))
        return std::string(LooksLikeHtml(e.text) ? "an HTML page" : "an answer that is not JSON") + ", " +
               Status(e.status) + ": " + FirstBytes(e.text);
    const Json& j = e.parsed ? *e.parsed : own;
    if (!j.is_object())
        return std::string(j.is_array() ? "a JSON array" : "a JSON value") + " instead of an envelope, " +
               Status(e.status) + ": " + FirstBytes(e.text);
    if (!JsonTool::ContainsKey(j, "code"))
        return "an answer without a code, " + Status(e.status) + ": " + FirstBytes(e.text);
    const int64_t code = JsonTool::GetLong(j, "code");
    const bool hasData = JsonTool::ContainsKey(j, "data");
    if (code == 0 && hasData && e.status == 200) return "";
    std::string out = "code " + std::to_string(code);
    if (code == 0 && !hasData) out += " without data";
    const std::string msg = JsonTool::GetString(j, "msg");
    if (!msg.empty()) out += " \"" + FirstBytes(msg, 120) + "\"";
    if (code == 1003) {
        const int64_t serverTime = JsonTool::GetLong(j, "time");
        // A stamp far below zero would overflow the difference; no request is signed with one.
        if (std::optional<int64_t> stamp = SentTimestamp(e.sent); stamp && serverTime > 0 && *stamp >= 0) {
            // With server time 1000 and stamp 940, ahead is 60 and the text says "60 s ahead of";
            // with stamp 1060 it is -60, shown as "60 s behind".
            const int64_t ahead = serverTime - *stamp;
            out += "; the server's clock is " + std::to_string(ahead < 0 ? -ahead : ahead) + " s " +
                   (ahead < 0 ? "behind" : "ahead of") + " the request's timestamp";
        }
    }
    if (e.status != 200) out += ", " + Status(e.status);
    return out;
}

}  // namespace sizzle
