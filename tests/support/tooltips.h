#pragma once

#include <QApplication>
#include <QHelpEvent>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>
#include <QWidget>

// The text a tool tip shows, read as Qt reads it: as markup when it looks like markup.
inline QString shownToolTip()
{
    if (!QToolTip::isVisible()) {
        return {};
    }
    const QString text = QToolTip::text();
    if (!Qt::mightBeRichText(text)) {
        return text;
    }
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

// What the pointer resting at pos in widget brings up: the help event Qt sends after the pause,
// with no tool tip from before still showing. Empty when no tool tip shows.
inline QString toolTipAt(QWidget *widget, QPoint pos)
{
    QToolTip::hideText();
    if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); })) {
        return QStringLiteral("(a tool tip from before stays)");
    }
    QHelpEvent help(QEvent::ToolTip, pos, widget->mapToGlobal(pos));
    QApplication::sendEvent(widget, &help);
    return shownToolTip();
}
