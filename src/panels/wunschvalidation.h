#pragma once

#include <QString>

// The four fields of a song request, in the order they are shown and sent.
enum class WunschField { Name = 0, Wunsch = 1, Alternative = 2, Gruss = 3 };
inline constexpr int wunschFieldCount = 4;

// The message shown under a field for its text, or an empty text when the field passes.
// Lengths count UTF-16 code units of the text as typed, spaces included.
QString validateWunschField(WunschField field, const QString &text);
