#pragma once

#include <QColor>
#include <QPalette>

// The station's two colour schemes and the themes built from them.
//
// The theme in force reaches every control as the QPalette of the root view, which Qt hands
// down to all children. Controls paint only from these roles and repaint on PaletteChange:
//   Window                      surface
//   WindowText, Text, ButtonText onSurface
//   Base                        surface
//   Button                      surfaceContainer (raised buttons, inactive slider track)
//   Highlight                   primary
//   HighlightedText             onPrimary
//   BrightText                  error
//   Mid                         outline
//   PlaceholderText             onSurfaceVariant
//   ToolTipBase                 inverseSurface (snackbars)
//   ToolTipText                 onInverseSurface
//   Light                       secondary
//   Dark                        onSecondary
// The Disabled group carries onSurface at the Material 3 disabled opacities.

struct ColorScheme {
    QColor primary;
    QColor onPrimary;
    QColor secondary;
    QColor onSecondary;
    QColor error;
    QColor surface;
    QColor onSurface;
    QColor surfaceContainer;
};

const ColorScheme &lightScheme();
const ColorScheme &darkScheme();

// A scheme with the further roles the palette carries filled in by the Material 3 fallbacks:
// variants and outlines take onSurface, the inverse roles swap surface and onSurface.
struct ThemeData {
    ColorScheme scheme;
    QColor onSurfaceVariant;
    QColor outline;
    QColor outlineVariant;
    QColor inverseSurface;
    QColor onInverseSurface;
    QColor shadow;
};

const ThemeData &lightTheme();
const ThemeData &darkTheme();

QPalette paletteFor(const ThemeData &theme);

// The palette a fraction t (0..1) of the way from one theme's palette to the other's, every
// role of every group mixed linearly; used while the window changes theme.
QPalette mixPalettes(const QPalette &from, const QPalette &to, double t);
