/*
 * Escapes only text Qt would detect as rich; other text passes unchanged.
 */
#include "panels/plaintooltip.h"

#include <QTextDocument>

QString plainToolTip(const QString &text)
{
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text;
}
