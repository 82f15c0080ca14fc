/*
 * Runs the trayer program as a child process, so a test has a system tray for its icons. The
 * constructor launches it without waiting; started() waits until the process runs, which does not
 * yet mean that the tray has taken its place on the display.
 */
#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

// An XEmbed tray on the current X display, as a desktop panel gives one; it ends with the
// object, or earlier with end().
class XEmbedTray {
public:
    XEmbedTray()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
        _process.setProcessEnvironment(environment);
        _process.start(QStringLiteral("trayer"),
                       {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                        QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"),
                        QStringLiteral("--height"), QStringLiteral("32"), QStringLiteral("--SetDockType"),
                        QStringLiteral("false"), QStringLiteral("--SetPartialStrut"), QStringLiteral("false"),
                        QStringLiteral("--expand"), QStringLiteral("false")});
    }
    ~XEmbedTray() { end(); }
    XEmbedTray(const XEmbedTray &) = delete;
    XEmbedTray &operator=(const XEmbedTray &) = delete;

    bool started() { return _process.waitForStarted(); }
    void end()
    {
        // Does nothing once the process is gone, so the destructor may follow an earlier end().
        _process.terminate();
        _process.waitForFinished();
    }

private:
    QProcess _process;
};
