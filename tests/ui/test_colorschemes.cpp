/*
 * Checks the light and the dark theme by number, without opening a window: the contrast of colours
 * painted on each other, the palette role each theme colour lands in, and the blend between two
 * palettes. The two checks that take a theme run once for each, from a data function that supplies
 * the dark flag. Colours are read back from the QPalette that paletteFor builds, so the contrast
 * check measures the palette's roles instead of the theme's own fields. The tests share no state
 * and can run in any order.
 */
#include "ui/colorschemes.h"

#include <QTest>

#include <algorithm>
#include <cmath>

namespace {
// Relative luminance and contrast ratio as WCAG 2 defines them.
double luminance(const QColor &color)
{
    // Undoes the sRGB curve for one channel in 0..1: a straight line near black, a power curve
    // above it. 0x1C is 28 / 255 = 0.110, above the threshold, and comes out near 0.0116.
    const auto linear = [](double channel) {
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    // The weights add up to 1, so white has luminance 1 and a grey has the linear value of its one
    // channel level.
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
}

// Sorting by luminance makes the ratio independent of the argument order and never less than 1.
// Black and white give (1 + 0.05) / (0 + 0.05) = 21, two equal colours give 1.
double contrast(const QColor &a, const QColor &b)
{
    const double lighter = std::max(luminance(a), luminance(b));
    const double darker = std::min(luminance(a), luminance(b));
    return (lighter + 0.05) / (darker + 0.05);
}
} // namespace

class TestColorSchemes : public QObject {
    Q_OBJECT

private slots:
    // What each theme must do for the listener: text readable on what it is painted on
    // (WCAG 2 AA: 4.5:1 for text, 3:1 for large text, icons and controls' shapes).
    void everyPaintedPairIsReadable_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void everyPaintedPairIsReadable()
    {
        QFETCH(bool, dark);
        const ThemeData &theme = dark ? darkTheme() : lightTheme();
        const QPalette palette = paletteFor(theme);
        // Reading the Active group is enough: the role test below holds Inactive to the same
        // colours for every role used here.
        const auto color = [&palette](QPalette::ColorRole role) { return palette.color(QPalette::Active, role); };
        const struct {
            const char *what;
            QColor front, back;
            double least;
        } pairs[] = {
            {"text on the window", color(QPalette::WindowText), color(QPalette::Window), 4.5},
            {"text in a field", color(QPalette::Text), color(QPalette::Base), 4.5},
            {"a hint in an empty field", color(QPalette::PlaceholderText), color(QPalette::Base), 4.5},
            {"a raised button's label", color(QPalette::ButtonText), color(QPalette::Button), 4.5},
            {"a snackbar's text", color(QPalette::ToolTipText), color(QPalette::ToolTipBase), 4.5},
            {"the play button's icon on the station red", color(QPalette::HighlightedText), color(QPalette::Highlight),
             3.0},
            {"the station red of a switch or slider on the window", color(QPalette::Highlight), color(QPalette::Window),
             3.0},
            {"an error message on the window", color(QPalette::BrightText), color(QPalette::Window), 3.0},
            {"a field's outline on the window", color(QPalette::Mid), color(QPalette::Window), 3.0},
            {"a snackbar against the window", color(QPalette::ToolTipBase), color(QPalette::Window), 3.0},
        };
        for (const auto &pair : pairs) {
            const double ratio = contrast(pair.front, pair.back);
            // The unrounded ratio is compared, so 4.496 fails a limit of 4.5 although the message
            // prints 4.50. The first failing pair ends the run for this theme, and later pairs go
            // unreported.
            QVERIFY2(ratio >= pair.least,
                     qPrintable(QStringLiteral("%1: %2 on %3 is %4:1, below %5:1")
                                    .arg(QLatin1StringView(pair.what), pair.front.name(), pair.back.name())
                                    .arg(ratio, 0, 'f', 2)
                                    .arg(pair.least)));
        }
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
            // Disabled is left out because its text has an opacity of its own, checked after the
            // loop.
            for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
                QCOMPARE(palette.color(group, row.role), row.expected);
            }
        }
        // Disabled text is onSurface at 38 %.
        const QColor disabled = palette.color(QPalette::Disabled, QPalette::WindowText);
        // rgb() leaves the alpha out, so this line compares the colour alone and the next one the
        // opacity: 0.38 * 255 = 96.9, rounded to 97.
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
        // 0x1C is 28 and 0xEE is 238; their mean is 133, or 0x85. One step either way is allowed
        // for rounding.
        QVERIFY(qAbs(half.red() - 0x85) <= 1);
        QCOMPARE(half.red(), half.green());
        // Out-of-range fractions stay at the ends.
        QCOMPARE(mixPalettes(dark, light, 1.7).color(QPalette::Window), light.color(QPalette::Window));
        QCOMPARE(mixPalettes(dark, light, -1).color(QPalette::Text), dark.color(QPalette::Text));
    }
};

QTEST_MAIN(TestColorSchemes)
#include "test_colorschemes.moc"
