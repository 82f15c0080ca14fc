#pragma once

#include <QString>

// A title or a name as the station sends it, made fit for every place that shows it: no
// control characters (NUL cuts a toast's text, ESC and BEL reach terminals and peers), no bidi
// embeddings, overrides or isolates (they reorder the text around them), and no more than a
// listener can read. Ordinary text, accents and emoji stay as they are.
namespace StationText {
// At most this many grapheme clusters (what a reader sees as characters) are kept.
inline constexpr int maxClusters = 300;
// A cluster keeps at most this many UTF-16 code units: enough for an emoji of several joined
// people with their skin tones, not for thousands of stacked accents.
inline constexpr int maxClusterLength = 32;

// Line and paragraph breaks and tabs become spaces; other controls are dropped; what is cut off ends in "…".
QString clean(const QString &raw);
} // namespace StationText
