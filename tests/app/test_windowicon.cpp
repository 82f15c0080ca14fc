#include "commandoutput.h"

#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QTest>

namespace {
// The program itself on the X display, with its output kept for the test.
struct ProgramRun {
    ProgramRun()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(PLAYER_EXECUTABLE), {});
    }
    ~ProgramRun()
    {
        process.terminate();
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished();
        }
    }

    QProcess process;
};

// The program's mapped top-level window, as a window manager finds it by _NET_WM_PID.
QString windowOf(qint64 pid)
{
    return commandOutput(QStringLiteral("xdotool"),
                         {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                          QString::number(pid)})
        .section(QLatin1Char('\n'), 0, 0)
        .trimmed();
}

QString windowProperty(const QString &window, const QString &name)
{
    return commandOutput(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("-notype"), name})
        .trimmed();
}

// _NET_WM_ICON as the window manager reads it: width, height and that many ARGB pixels, one
// picture after the other. xprop draws the property as ASCII art unless told its format, and
// reads no more than 250000 bytes unless told more.
QList<QImage> windowIcons(const QString &window)
{
    const QString text =
        commandOutput(QStringLiteral("xprop"),
                      {QStringLiteral("-id"), window, QStringLiteral("-notype"), QStringLiteral("-len"),
                       QStringLiteral("16000000"), QStringLiteral("-f"), QStringLiteral("_NET_WM_ICON"),
                       QStringLiteral("32c"), QStringLiteral("=$0+\\n"), QStringLiteral("_NET_WM_ICON")});
    const qsizetype equals = text.indexOf(QLatin1Char('='));
    if (equals < 0) {
        return {};
    }
    QList<quint32> values;
    for (const QString &value : text.mid(equals + 1).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        values.append(value.trimmed().toUInt(&ok));
        if (!ok) {
            return {};
        }
    }
    QList<QImage> icons;
    qsizetype at = 0;
    while (at + 2 <= values.size()) {
        const int width = int(values.at(at));
        const int height = int(values.at(at + 1));
        at += 2;
        if (width <= 0 || height <= 0 || at + qsizetype(width) * height > values.size()) {
            return {};
        }
        QImage icon(width, height, QImage::Format_ARGB32);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                icon.setPixel(x, y, values.at(at++));
            }
        }
        icons.append(icon);
    }
    return icons;
}

QList<QImage> programIcons()
{
    QList<QImage> icons;
    QImageReader reader(QStringLiteral(APP_ICON));
    QImage image;
    while (reader.read(&image)) {
        icons.append(image.convertToFormat(QImage::Format_ARGB32));
        if (!reader.jumpToNextImage()) {
            break;
        }
    }
    return icons;
}

// The largest difference of one channel between two pictures of one size, compared
// premultiplied: the window's copy went through a premultiplied pixmap, which keeps no colour
// under a transparent pixel.
int largestDifference(const QImage &a, const QImage &b)
{
    const QImage left = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage right = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int largest = 0;
    for (int y = 0; y < left.height(); ++y) {
        for (int x = 0; x < left.width(); ++x) {
            const QRgb l = left.pixel(x, y);
            const QRgb r = right.pixel(x, y);
            largest = std::max({largest, std::abs(qAlpha(l) - qAlpha(r)), std::abs(qRed(l) - qRed(r)),
                                std::abs(qGreen(l) - qGreen(r)), std::abs(qBlue(l) - qBlue(r))});
        }
    }
    return largest;
}
} // namespace

// The program's window carries the program's own icon on X11, also when it runs from the
// build folder where no icon theme knows it.
class TestWindowIcon : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(qEnvironmentVariableIsSet("DISPLAY"), "runs on an X display"); }

    void theWindowCarriesTheProgramIcon()
    {
        const QList<QImage> expected = programIcons();
        QVERIFY(expected.size() > 1);

        ProgramRun program;
        QVERIFY(program.process.waitForStarted());
        QString window;
        QTRY_VERIFY_WITH_TIMEOUT(!(window = windowOf(program.process.processId())).isEmpty(), 30000);

        // Set right after the window's first frame; the window manager follows the property.
        QList<QImage> icons;
        QTRY_VERIFY_WITH_TIMEOUT(!(icons = windowIcons(window)).isEmpty(), 30000);
        QCOMPARE(icons.size(), expected.size());
        for (const QImage &want : expected) {
            const auto found = std::find_if(icons.begin(), icons.end(),
                                            [&](const QImage &icon) { return icon.size() == want.size(); });
            QVERIFY2(found != icons.end(), qPrintable(QStringLiteral("no %1 px icon").arg(want.width())));
            QVERIFY2(largestDifference(*found, want) <= 1,
                     qPrintable(QStringLiteral("the %1 px icon differs").arg(want.width())));
        }

        // The desktop finds the program's entry by the window class's instance part, which the
        // entry names as StartupWMClass (Qt 6.4 tells X11 no desktop file name).
        QVERIFY2(
            windowProperty(window, QStringLiteral("WM_CLASS")).contains(QStringLiteral("= \"varnel-radio-player\", ")),
            qPrintable(windowProperty(window, QStringLiteral("WM_CLASS"))));
    }
};

QTEST_MAIN(TestWindowIcon)
#include "test_windowicon.moc"
