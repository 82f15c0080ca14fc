#pragma once

#include <QString>

// A tool tip that shows the text as it stands: Qt reads a tool tip that looks like markup as
// markup, so such a text is handed over escaped.
QString plainToolTip(const QString &text);
