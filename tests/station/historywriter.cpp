// Stands in for a second player on the same history file: appends the titles "Kind 1" to
// "Kind <count>", one every five milliseconds, and fails when one could not be written. A title
// whose turn at the lock did not come within the lock's wait (a slow, sanitized build) is tried
// again, for up to half a minute: the test is about what a rewrite keeps, not about that wait.
#include "station/historyfile.h"

#include <chrono>
#include <cstdlib>
#include <thread>

int main(int argc, char **argv)
{
    if (argc != 3) {
        return 2;
    }
    HistoryFile file(QString::fromLocal8Bit(argv[1]));
    const int count = std::atoi(argv[2]);
    for (int number = 1; number <= count; ++number) {
        const PlayedTitle title{QDateTime::currentDateTime(), QStringLiteral("Kind %1").arg(number),
                                QStringLiteral("Mod")};
        int tries = 0;
        while (!file.append(title)) {
            if (++tries == 15) {
                return 1;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return 0;
}
