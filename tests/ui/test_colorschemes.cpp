#include "ui/colorschemes.h"

#include <QTest>

class TestColorShemes : public QObject {
    Q_OBJECT

private slots:
    void schemesHoldTheStationColours()
    {
        const ColorScheme &light = lightScheme();
        const ColorScheme &dark = darkScheme();
        const struct {
            const char *role;
            QColor light, dark, expectedLight, expectedDark;
        } rows[] = {
            {"primary", light.primary, dark.primary, QColor::fromRgba(0xFFD60036), QColor::fromRgba(0xFFD60036)},
            {"onPrimary", light.onPrimary, dark.onPrimary, QColor::fromRgba(0xFF000000), QColor::fromRgba(0xFFFFFFFF)},
            {"secondary", light.secondary, dark.secondary, QColor::fromRgba(0xFF370617), QColor::fromRgba(0xFF370617)},
            {"onSecondary", light.onSecondary, dark.onSecondary, QColor::fromRgba(0xFF000000),
             QColor::fromRgba(0xFFFFFFFF)},
            {"error", light.error, dark.error, QColor::fromRgba(0xFFFF0000), QColor::fromRgba(0xFFFF0000)},
            {"surface", light.surface, dark.surface, QColor::fromRgba(0xFFEEEEEE), QColor::fromRgba(0xFF1C1C1C)},
            {"onSurface", light.onSurface, dark.onSurface, QColor::fromRgba(0xFF000000), QColor::fromRgba(0xFFFFFFFF)},
            {"surfaceContainer", light.surfaceContainer, dark.surfaceContainer, QColor::fromRgba(0xFFCFCFCF),
             QColor::fromRgba(0xFF313131)},
        };
        for (const auto &row : rows) {
            QVERIFY2(row.light == row.expectedLight, row.role);
            QVERIFY2(row.dark == row.expectedDark, row.role);
        }
    }

    void themesKeepTheirSchemeAndFillTheRest()
    {
        QCOMPARE(&lightTheme(), &lightTheme());
        QCOMPARE(lightTheme().scheme.surface, lightScheme().surface);
        QCOMPARE(darkTheme().scheme.primary, darkScheme().primary);
        // Unset roles fall back: inverse roles swap surface and onSurface, outlines are onSurface.
        QCOMPARE(darkTheme().inverseSurface, QColor::fromRgba(0xFFFFFFFF));
        QCOMPARE(darkTheme().onInverseSurface, QColor::fromRgba(0xFF1C1C1C));
        QCOMPARE(lightTheme().inverseSurface, QColor::fromRgba(0xFF000000));
        QCOMPARE(lightTheme().outline, QColor::fromRgba(0xFF000000));
    }

    void paletteCarriesTheRolesControlsPaintFrom_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void paletteCarriesTheRolesControlsPaintFrom()
    {
        QFETCH(bool, dark);
        const ThemeData &theme = dark ? darkTheme() : lightTheme();
        const ColorScheme &s = theme.scheme;
        const QPalette palette = paletteFor(theme);
        const struct {
            QPalette::ColorRole role;
            QColor expected;
        } rows[] = {
            {QPalette::Window, s.surface},
            {QPalette::WindowText, s.onSurface},
            {QPalette::Text, s.onSurface},
            {QPalette::ButtonText, s.onSurface},
            {QPalette::Base, s.surface},
            {QPalette::Button, s.surfaceContainer},
            {QPalette::Highlight, s.primary},
            {QPalette::HighlightedText, s.onPrimary},
            {QPalette::BrightText, s.error},
            {QPalette::Mid, theme.outline},
            {QPalette::PlaceholderText, theme.onSurfaceVariant},
            {QPalette::ToolTipBase, theme.inverseSurface},
            {QPalette::ToolTipText, theme.onInverseSurface},
            {QPalette::Light, s.secondary},
            {QPalette::Dark, s.onSecondary},
        };
        for (const auto &row : rows) {
            for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
                QCOMPARE(palette.color(group, row.role), row.expected);
            }
        }
        // Disabled text is onSurface at 38 %.
        const QColor disabled = palette.color(QPalette::Disabled, QPalette::WindowText);
        QCOMPARE(disabled.rgb(), s.onSurface.rgb());
        QCOMPARE(disabled.alpha(), qRound(0.38 * 255));
    }

    void mixedPaletteRunsFromOneThemeToTheOther()
    {
        const QPalette dark = paletteFor(darkTheme());
        const QPalette light = paletteFor(lightTheme());
        QCOMPARE(mixPalettes(dark, light, 0.0).color(QPalette::Window), dark.color(QPalette::Window));
        QCOMPARE(mixPalettes(dark, light, 1.0).color(QPalette::Window), light.color(QPalette::Window));
        QCOMPARE(mixPalettes(dark, light, 1.0).color(QPalette::Button), light.color(QPalette::Button));
        // Halfway from 0x1C1C1C to 0xEEEEEE.
        const QColor half = mixPalettes(dark, light, 0.5).color(QPalette::Window);
        QVERIFY(qAbs(half.red() - 0x85) <= 1);
        QCOMPARE(half.red(), half.green());
        // Out-of-range fractions stay at the ends.
        QCOMPARE(mixPalettes(dark, light, 1.7).color(QPalette::Window), light.color(QPalette::Window));
        QCOMPARE(mixPalettes(dark, light, -1).color(QPalette::Text), dark.color(QPalette::Text));
    }
};

QTEST_MAIN(TestColorShemes)
#include "test_colorschemes.moc"
