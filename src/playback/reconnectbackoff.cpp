/*
 * Computes the doubling, capped and jittered wait before a reconnect, and keeps the attempt count
 * it is based on.
 */
#include "playback/reconnectbackoff.h"

#include <algorithm>

using namespace std::chrono_literals;

namespace {
constexpr auto firstDelay = 1s;
constexpr auto longestDelay = 30s;
constexpr double jitterShare = 0.1;
} // namespace

std::chrono::milliseconds reconnectDelay(int attempt, double jitter)
{
    // Past the sixth attempt the doubling would only ever be capped.
    const int doublings = std::clamp(attempt - 1, 0, 5);
    // Attempt 4 gives three doublings, 8 s; attempt 6 gives 32 s, cut to 30 s.
    const std::chrono::milliseconds base =
        std::min<std::chrono::milliseconds>(firstDelay * (1 << doublings), longestDelay);
    // Applied after the cap, so the longest wait is 33 s, not 30 s.
    const double lengthening = 1.0 + jitterShare * std::clamp(jitter, 0.0, 1.0);
    return std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(base.count() * lengthening));
}

std::chrono::milliseconds ReconnectBackoff::nextDelay(double jitter)
{
    ++_attempts;
    return reconnectDelay(_attempts, jitter);
}

void ReconnectBackoff::played(std::chrono::milliseconds duration)
{
    if (duration >= resetAfter) {
        _attempts = 0;
    }
}
