#pragma once

#include <QStringList>

#include <optional>

// The program's own command line: --help and --version, nothing else. Each function gives the
// exit status when the program is to end there.
namespace CommandLine {

QStringList fromArgv(int argc, char *argv[]);

// Before anything starts, so both answer without a display, a bus or settings: --help or
// --version prints its answer to standard output and gives 0.
std::optional<int> answerInformation(const QStringList &arguments, const QString &version);

// Once the toolkit has taken its own options (-platform, -style, ...) out of the arguments, an
// option still there is unknown: prints the error and the usage to standard error and gives 2.
std::optional<int> refuseUnknown(const QStringList &arguments);

} // namespace CommandLine
