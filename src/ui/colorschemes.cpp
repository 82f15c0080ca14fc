/*
 * Turns the base colours of a light and a dark scheme into Qt palettes and blends two such
 * palettes. A scheme goes through themeFrom(), which fills in the remaining roles, and then
 * through paletteFor(), which spreads both over Qt's colour roles and groups. Schemes and themes
 * are built once, on the first call, and handed out as references that stay valid while the
 * program runs; palettes are built anew on each call. mixPalettes() works on palettes alone, so
 * its start can itself be a blend.
 */
#include "ui/colorschemes.h"

#include "ui/material/materialpainting.h"

#include <algorithm>
#include <array>

namespace {
// With the dark scheme, onSurfaceVariant, both outlines and inverseSurface become white and
// onInverseSurface becomes 0xFF1C1C1C; the shadow is opaque black whatever the scheme.
ThemeData themeFrom(const ColorScheme &scheme)
{
    ThemeData theme{};
    theme.scheme = scheme;
    theme.onSurfaceVariant = scheme.onSurface;
    theme.outline = scheme.onSurface;
    theme.outlineVariant = scheme.onSurface;
    theme.inverseSurface = scheme.onSurface;
    theme.onInverseSurface = scheme.surface;
    theme.shadow = QColor::fromRgba(0xFF000000);
    return theme;
}

QColor withAlpha(QColor color, double opacity)
{
    // Sets the alpha of the by-value copy outright instead of scaling what it had; the scheme's
    // own colour stays opaque.
    color.setAlphaF(float(opacity));
    return color;
}

constexpr std::array allGroups{QPalette::Active, QPalette::Inactive, QPalette::Disabled};
} // namespace

const ColorScheme &lightScheme()
{
    static const ColorScheme scheme{
        .primary = QColor::fromRgba(0xFFD60036),
        .onPrimary = QColor::fromRgba(0xFF000000),
        .secondary = QColor::fromRgba(0xFF370617),
        .onSecondary = QColor::fromRgba(0xFF000000),
        .error = QColor::fromRgba(0xFFFF0000),
        .surface = QColor::fromRgba(0xFFEEEEEE),
        .onSurface = QColor::fromRgba(0xFF000000),
        .surfaceContainer = QColor::fromRgba(0xFFCFCFCF),
    };
    return scheme;
}

const ColorScheme &darkScheme()
{
    static const ColorScheme scheme{
        .primary = QColor::fromRgba(0xFFD60036),
        .onPrimary = QColor::fromRgba(0xFFFFFFFF),
        .secondary = QColor::fromRgba(0xFF370617),
        .onSecondary = QColor::fromRgba(0xFFFFFFFF),
        .error = QColor::fromRgba(0xFFFF0000),
        .surface = QColor::fromRgba(0xFF1C1C1C),
        .onSurface = QColor::fromRgba(0xFFFFFFFF),
        .surfaceContainer = QColor::fromRgba(0xFF313131),
    };
    return scheme;
}

const ThemeData &lightTheme()
{
    static const ThemeData theme = themeFrom(lightScheme());
    return theme;
}

const ThemeData &darkTheme()
{
    static const ThemeData theme = themeFrom(darkScheme());
    return theme;
}

QPalette paletteFor(const ThemeData &theme)
{
    const ColorScheme &s = theme.scheme;
    QPalette palette;
    // Disabled gets the full set here too, so a role that the steps after the loop leave alone,
    // such as Window or Base, looks the same in a disabled control.
    for (const QPalette::ColorGroup group : allGroups) {
        palette.setColor(group, QPalette::Window, s.surface);
        palette.setColor(group, QPalette::WindowText, s.onSurface);
        palette.setColor(group, QPalette::Text, s.onSurface);
        palette.setColor(group, QPalette::ButtonText, s.onSurface);
        palette.setColor(group, QPalette::Base, s.surface);
        palette.setColor(group, QPalette::AlternateBase, s.surfaceContainer);
        palette.setColor(group, QPalette::Button, s.surfaceContainer);
        palette.setColor(group, QPalette::Highlight, s.primary);
        palette.setColor(group, QPalette::HighlightedText, s.onPrimary);
        palette.setColor(group, QPalette::BrightText, s.error);
        palette.setColor(group, QPalette::Mid, theme.outline);
        palette.setColor(group, QPalette::Midlight, theme.outlineVariant);
        palette.setColor(group, QPalette::PlaceholderText, theme.onSurfaceVariant);
        palette.setColor(group, QPalette::ToolTipBase, theme.inverseSurface);
        palette.setColor(group, QPalette::ToolTipText, theme.onInverseSurface);
        palette.setColor(group, QPalette::Light, s.secondary);
        palette.setColor(group, QPalette::Dark, s.onSecondary);
        palette.setColor(group, QPalette::Shadow, theme.shadow);
        palette.setColor(group, QPalette::Link, s.primary);
        palette.setColor(group, QPalette::LinkVisited, s.primary);
    }
    // Material 3 draws disabled content in onSurface at 38 % and disabled containers at 12 %.
    const QColor disabledContent = withAlpha(s.onSurface, 0.38);
    const QColor disabledContainer = withAlpha(s.onSurface, 0.12);
    // Has to follow the loop above, which would otherwise put the opaque colours back. In the
    // light theme disabled text becomes black with an alpha of about 97 out of 255.
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText,
                                           QPalette::HighlightedText, QPalette::PlaceholderText, QPalette::Mid}) {
        palette.setColor(QPalette::Disabled, role, disabledContent);
    }
    palette.setColor(QPalette::Disabled, QPalette::Button, disabledContainer);
    palette.setColor(QPalette::Disabled, QPalette::Highlight, disabledContainer);
    return palette;
}

QPalette mixPalettes(const QPalette &from, const QPalette &to, double t)
{
    // A fraction outside the range, such as 1.2, gives the end palette's colours and none beyond
    // them.
    t = std::clamp(t, 0.0, 1.0);
    // Starting from the target leaves whatever the loop does not set as the target has it.
    QPalette mixed = to;
    for (const QPalette::ColorGroup group : allGroups) {
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const auto colorRole = static_cast<QPalette::ColorRole>(role);
            // NoRole lies within the range that NColorRoles bounds but names no colour to mix.
            if (colorRole == QPalette::NoRole) {
                continue;
            }
            mixed.setColor(group, colorRole,
                           MaterialPaint::mix(from.color(group, colorRole), to.color(group, colorRole), t));
        }
    }
    return mixed;
}
