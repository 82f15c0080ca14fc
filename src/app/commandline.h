#pragma once

#include <QStringList>

#include <optional>

// The program's own command line: --help, --version and --hidden. The functions that answer
// give the exit status when the program is to end there.
namespace CommandLine {

// The program's name, as it is installed on PATH and as its usage calls it.
inline const QString programName = QStringLiteral("varnel-radio-player");

QStringList fromArgv(int argc, char *argv[]);

// Before anything starts, so both answer without a display, a bus or settings: --help or
// --version prints its answer to standard output and gives 0.
std::optional<int> answerInformation(const QStringList &arguments, const QString &version);

// Before the toolkit starts, so it needs no display either: an option that is neither the
// program's nor the toolkit's own (-platform, -style, ...) prints the error and the usage to
// standard error and gives 2.
std::optional<int> refuseUnknown(const QStringList &arguments);

// Whether the window is to wait in the tray (--hidden), as the autostart entry starts the
// program at login. Read once refuseUnknown has let the arguments through.
bool startsHidden(const QStringList &arguments);

} // namespace CommandLine
