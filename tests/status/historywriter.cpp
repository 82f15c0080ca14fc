// Stands in for a second player on the same history file: appends the titles "Kind 1" to
// "Kind <count>", one every five milliseconds, and fails when one could not be written.
#include "platform/historyfile.h"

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
        if (!file.append({QDateTime::currentDateTime(), QStringLiteral("Kind %1").arg(number), QStringLiteral("Mod")})) {
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return 0;
}
