#include "app/commandline.h"

#include <QCommandLineParser>

#include <cstdio>

namespace {
using CommandLine::programName;

struct ToolkitOption {
    const char *name;
    bool takesValue;
};

// What Qt 6.4 takes out of the arguments itself: QGuiApplication, QApplication, the XCB platform
// and the QML debugger (its value only after "=").
constexpr ToolkitOption toolkitOptions[] = {
    {"platform", true},
    {"platformpluginpath", true},
    {"platformtheme", true},
    {"plugin", true},
    {"qwindowgeometry", true},
    {"geometry", true},
    {"qwindowtitle", true},
    {"title", true},
    {"qwindowicon", true},
    {"icon", true},
    {"session", true},
    {"style", true},
    {"stylesheet", true},
    {"display", true},
    {"name", true},
    {"visual", true},
    {"qmljsdebugger", true},
    {"reverse", false},
    {"testability", false},
    {"widgetcount", false},
    {"nograb", false},
    {"dograb", false},
    {"qdevel", false},
    {"qdebug", false},
};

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
        // The toolkit's own options pass, unlisted: they are checked before the toolkit starts,
        // which without a display would end the program before any message.
        for (const auto &[name, takesValue] : toolkitOptions) {
            QCommandLineOption option(QString::fromLatin1(name));
            if (takesValue) {
                option.setValueName(QStringLiteral("value"));
            }
            option.setFlags(QCommandLineOption::HiddenFromHelp);
            parser.addOption(option);
        }
    }

    // Qt names the program with a placeholder before the application object exists; the usage
    // names it as it is installed.
    QString usage() const
    {
        QString text = parser.helpText();
        text.replace(QStringLiteral("<executable_name>"), programName);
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
    // An unknown option does not keep back the answer; without --help or --version it is
    // refuseUnknown's to refuse.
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
