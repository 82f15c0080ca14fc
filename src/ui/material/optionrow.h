#pragma once

#include "ui/material/interactionstate.h"

#include <QWidget>

// An option: a Material 3 checkbox followed by its text on one line. The whole row is one
// click target with the hand cursor; each click (or Space) toggles the option exactly once.
class OptionRow final : public QWidget {
    Q_OBJECT

public:
    explicit OptionRow(const QString &text, QWidget *parent = nullptr);

    QString text() const { return _text; }
    bool isChecked() const { return _checked; }
    // Sets the box without emitting toggled.
    void setChecked(bool checked);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The listener toggled the option; carries the new value.
    void toggled(bool checked);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void toggleByListener();

    QString _text;
    bool _checked = false;
    InteractionState _interaction{this, InteractionState::Press::Tracked};
};
