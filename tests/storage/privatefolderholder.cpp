// Stands in for another run of the player in the private folder's tests: makes its own folder
// under the name it is given, writes one file "1.png" into it, prints the folder's path and
// holds the folder until its input closes (when the test ends, however it ends) or it is killed.
#include "storage/privatefolder.h"

#include <QFile>

#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc != 2) {
        return 2;
    }
    PrivateFolder folder(QString::fromLocal8Bit(argv[1]));
    const std::optional<QString> path = folder.ensure();
    if (!path) {
        return 1;
    }
    QFile picture(*path + QStringLiteral("/1.png"));
    if (!picture.open(QIODevice::WriteOnly) || picture.write("x") != 1) {
        return 1;
    }
    picture.close();
    std::printf("%s\n", QFile::encodeName(*path).constData());
    std::fflush(stdout);
    char ignored = 0;
    while (::read(STDIN_FILENO, &ignored, 1) > 0) {
    }
    return 0;
}
