#pragma once

#include <QFont>
#include <QString>

// The Material icon font and Roboto, loaded from the system's font packages on first use.
QFont materialIconFont(int pixelSize);

// The glyph that draws the named Material icon in materialIconFont(); empty for an unknown name.
QString materialIcon(const QString &name);

QFont robotoFont(int pixelSize, int weight = QFont::Normal);

// Material 3 label text: Roboto medium at the given size, 0.1 px letter spacing.
QFont labelFont(int pixelSize);
