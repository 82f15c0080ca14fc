#pragma once

#include <chrono>

// The wait before reconnect attempt number `attempt` (1 for the first): 1, 2, 4, 8, 16 s, then
// 30 s for every further attempt. `jitter` (0 to 1) lengthens it by up to a tenth, so that
// listeners who lost the stream together do not all come back in the same second.
std::chrono::milliseconds reconnectDelay(int attempt, double jitter);

// Counts the attempts of one run of losses. A stream that has played long enough starts the
// count over, so its next loss waits the shortest time again.
class ReconnectBackoff {
public:
    static constexpr std::chrono::seconds resetAfter{30};

    // Counts one more attempt and tells how long to wait before it.
    std::chrono::milliseconds nextDelay(double jitter);
    // The stream has played this long since it was last opened.
    void played(std::chrono::milliseconds duration);
    void reset() { _attempts = 0; }
    int attempts() const { return _attempts; }

private:
    int _attempts = 0;
};
