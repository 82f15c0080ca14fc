#pragma once

#include "ui/material/interactionstate.h"

#include <QVariantAnimation>
#include <QWidget>

class QLineEdit;
class QPlainTextEdit;

// A Material 3 outlined text field: a label that rests in the field and floats into the
// outline while the field has focus or text, and, while there is one, a line under the field
// with an error message in the error colour (QPalette::BrightText); the field then grows. With lines > 1 the field
// shows that many lines, Enter starts a new line and longer text scrolls inside.
class TextField final : public QWidget {
    Q_OBJECT

public:
    explicit TextField(const QString &label, int lines = 1, QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);

    QString errorText() const { return _errorText; }
    // Shows the message under the field; an empty text clears it.
    void setErrorText(const QString &text);

    QString label() const { return _label; }
    int lines() const { return _lines; }
    // The editing widget inside the field, which holds the keyboard focus.
    QWidget *editor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void textChanged(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QRectF outlineRect() const;
    int editorHeight() const;
    void placeEditor();
    void updateLabelPosition();

    QString _label;
    int _lines;
    QString _errorText;
    QLineEdit *_lineEdit = nullptr;
    QPlainTextEdit *_textEdit = nullptr;
    QVariantAnimation _labelFloat;
    // Repaints the outline as the pointer comes and goes and when the palette changes.
    InteractionState _interaction{this};
};
