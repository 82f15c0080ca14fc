#pragma once

#include "recordingurllauncher.h"
#include "settingsfile.h"

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QList>
#include <QSettings>
#include <QTest>
#include <QVariantMap>
#include <QWidget>

namespace UiTest {

// Gives the test program a home and config folder of its own below the shared test home, so
// test programs that run in parallel never write the same settings file.
inline void isolateSettings(const char *programPath)
{
    const QString name = QFileInfo(QString::fromLocal8Bit(programPath)).fileName();
    const QString home = QDir(QString::fromLocal8Bit(qgetenv("HOME"))).filePath(name);
    QDir().mkpath(home + QStringLiteral("/config"));
    qputenv("HOME", home.toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/config")).toLocal8Bit());
}

inline bool near(const QColor &actual, const QColor &expected, int tolerance = 3)
{
    return qAbs(actual.red() - expected.red()) <= tolerance && qAbs(actual.green() - expected.green()) <= tolerance
        && qAbs(actual.blue() - expected.blue()) <= tolerance;
}

inline QByteArray describe(const QColor &color)
{
    return color.name(QColor::HexArgb).toLatin1();
}

inline QColor pixel(QWidget *widget, QPointF at)
{
    return widget->grab().toImage().pixelColor(at.toPoint());
}

// How many pixels of the widget (or of an area of it) are close to the colour.
inline int countNear(QWidget *widget, const QColor &color, const QRect &area = {})
{
    const QImage image = widget->grab().toImage();
    const QRect region = area.isNull() ? image.rect() : area & image.rect();
    int count = 0;
    for (int y = region.top(); y <= region.bottom(); ++y) {
        for (int x = region.left(); x <= region.right(); ++x) {
            count += near(image.pixelColor(x, y), color, 8) ? 1 : 0;
        }
    }
    return count;
}

// A click where the listener would click: on the top-level window, at a point of the widget,
// so whatever lies over the widget there gets it.
inline void clickAt(QWidget *widget, QPoint at)
{
    QWidget *window = widget->window();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, widget->mapTo(window, at));
}

// Puts the pointer into the window's bottom-left corner, so no control shows a hover layer.
inline void hoverAway(QWidget *window)
{
    QTest::mouseMove(window->windowHandle(), QPoint(0, window->height() - 1));
}

// Replaces the settings file's contents; values are written as the player writes them.
inline void storeSettings(const QVariantMap &values)
{
    SettingsFile::replace(values);
}

// A value as the settings file on disk holds it, as text; empty when absent.
inline QString storedValue(const QString &key)
{
    return SettingsFile::onDisk(key);
}

} // namespace UiTest

#define COMPARE_COLOR(actual, expected)                                                                                \
    do {                                                                                                               \
        const QColor actualColor = (actual);                                                                           \
        const QColor expectedColor = (expected);                                                                       \
        QVERIFY2(UiTest::near(actualColor, expectedColor),                                                             \
                 UiTest::describe(actualColor) + " instead of " + UiTest::describe(expectedColor));                    \
    } while (false)

// QTEST_MAIN with the settings isolated before anything can read them.
#define UI_TEST_MAIN(TestObject)                                                                                       \
    int main(int argc, char *argv[])                                                                                   \
    {                                                                                                                  \
        UiTest::isolateSettings(argv[0]);                                                                              \
        QApplication app(argc, argv);                                                                                  \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                                       \
        TestObject tc;                                                                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&tc, argc, argv);                                                                          \
    }
