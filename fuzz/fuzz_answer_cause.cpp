// The cause line of a failed exchange with the game server: the answer's text, the transfer's
// error and the request that was sent (its "timestamp" read back for a refused clock) arrive as
// the input's parts, the status as the first part's leading bytes. The line never names a
// success, and its first-bytes excerpts stay short and free of control characters.
#include "fuzz/fuzz_support.h"
#include "net/answer_cause.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const bool answered = data[0] & 1;
    static constexpr int64_t kStatuses[] = {200, 0, 201, 204, 301, 400, 403, 404, 500, 502, 503, -1};
    const int64_t status = kStatuses[(data[0] >> 1) % (sizeof kStatuses / sizeof kStatuses[0])];
    const size_t max = data[1];
    auto parts = sizzle::fuzz::Parts(data + 2, size - 2, 3);
    sizzle::Exchange e;
    e.answered = answered;
    e.status = status;
    e.text = parts[0];
    e.error = parts[1];
    e.sent = parts[2];
    const std::string cause = sizzle::AnswerCause(e);
    if (!answered && cause.empty()) __builtin_trap();  // a failed transfer is never a success
    if (status != 200 && cause.empty()) __builtin_trap();
    const std::string first = sizzle::FirstBytes(parts[0], max);
    if (first.size() > max + 3) __builtin_trap();  // "…" is three bytes
    for (unsigned char c : first)
        if (c < 0x20 || c == 0x7F) __builtin_trap();
    return 0;
}
