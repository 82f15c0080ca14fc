/*
 * Builds the list of socket paths from the environment, without checking whether they exist.
 */
#include "socketlocator.h"

#include <QtGlobal>

namespace discordrpc {

QStringList candidateSocketPaths()
{
    QString base = QStringLiteral("/tmp");
    for (const char *variable : {"XDG_RUNTIME_DIR", "TMPDIR", "TMP", "TEMP"}) {
        const QString value = qEnvironmentVariable(variable);
        // A variable set to an empty text counts as unset.
        if (!value.isEmpty()) {
            base = value;
            break;
        }
    }
    // "/run/user/1000/" becomes "/run/user/1000"; a lone "/" is kept.
    while (base.size() > 1 && base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }

    QStringList paths;
    for (const QString &folder :
         {base, base + QStringLiteral("/app/com.discordapp.Discord"), base + QStringLiteral("/snap.discord")}) {
        // Ten names in each of three folders give 30 paths.
        for (int index = 0; index < 10; ++index) {
            paths.append(folder + QStringLiteral("/discord-ipc-") + QString::number(index));
        }
    }
    return paths;
}

} // namespace discordrpc
