#include "app/commandline.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

namespace {
using CommandLine::programName;

struct Parser {
    Parser()
    {
        // Qt's own options are words after one dash; "-stylesheet" must not read as "-h" among
        // other letters.
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        parser.setApplicationDescription(QStringLiteral("The VARNEL-RADIO web radio player."));
        parser.addOption(help);
        parser.addOption(version);
        parser.addOption(hidden);
    }

    // Qt names the program as it was called, or with a placeholder before the application
    // object exists; the usage names it the same way in both.
    QString usage() const
    {
        const QString called = QCoreApplication::instance() ? QCoreApplication::arguments().constFirst()
                                                            : QStringLiteral("<executable_name>");
        QString text = parser.helpText();
        if (const qsizetype at = text.indexOf(called); at >= 0) {
            text.replace(at, called.size(), programName);
        }
        return text;
    }

    QCommandLineParser parser;
    const QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Shows this help and ends.")};
    const QCommandLineOption version{{QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Shows the version and ends.")};
    const QCommandLineOption hidden{QStringLiteral("hidden"),
                                    QStringLiteral("Starts in the tray without showing the window (minimised "
                                                   "where there is no tray).")};
};

void print(FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}
} // namespace

namespace CommandLine {

QStringList fromArgv(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    return arguments;
}

std::optional<int> answerInformation(const QStringList &arguments, const QString &version)
{
    Parser parser;
    // Options this cannot tell apart yet from Qt's are left to refuseUnknown.
    parser.parser.parse(arguments);
    if (parser.parser.isSet(parser.help)) {
        print(stdout, parser.usage());
        return 0;
    }
    if (parser.parser.isSet(parser.version)) {
        print(stdout, programName + QLatin1Char(' ') + version + QLatin1Char('\n'));
        return 0;
    }
    return std::nullopt;
}

std::optional<int> refuseUnknown(const QStringList &arguments)
{
    Parser parser;
    if (parser.parser.parse(arguments)) {
        return std::nullopt;
    }
    print(stderr, parser.parser.errorText() + QLatin1String("\n\n") + parser.usage());
    return 2;
}

bool startsHidden(const QStringList &arguments)
{
    Parser parser;
    parser.parser.parse(arguments);
    return parser.parser.isSet(parser.hidden);
}

} // namespace CommandLine
