#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// What a desktop tool (xprop, xdotool, xwininfo, ...) prints, as a test reads the desktop through
// it; empty when it fails or has not answered within 20 s.
inline QString commandOutput(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return process.exitCode() == 0 ? QString::fromUtf8(process.readAllStandardOutput()) : QString();
}
