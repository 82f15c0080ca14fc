#pragma once

#include <QCache>
#include <QWidget>

#include <optional>

// Plain text in at most a given number of lines, wrapped at word boundaries and cut off with
// an ellipsis on the last line. It never interprets markup. Screen readers see it as text and
// read all of it, also what the ellipsis cuts off; so does the tool tip of a text cut off.
class ElidedText final : public QWidget {
    Q_OBJECT

public:
    ElidedText(int maxLines, int pixelSize, QWidget *parent = nullptr);

    QString text() const { return _text; }
    void setText(const QString &text);
    // Lets the keyboard reach the text: Tab stops on it, Return or Space acts as a click, and
    // a focus ring shows while it has the keyboard focus.
    void setActivatable(bool activatable);
    bool isActivatable() const { return focusPolicy() & Qt::TabFocus; }
    // The lines as they are drawn at the given width.
    QStringList visibleLines(int width) const { return layOut(width).lines; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void clicked();

protected:
    bool event(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    struct Lines {
        QStringList lines;
        // Text is left over: the last line ends with an ellipsis.
        bool cut = false;
    };
    Lines layOut(int width) const;
    Lines layOutAnew(int width) const;
    void forgetLayout();

    int _maxLines;
    QString _text;
    // Shaping is what painting a long title costs, so the lines are laid out once per text, font
    // and width (the last few widths a layout asked for), and the whole text's width once.
    mutable QCache<int, Lines> _laidOut{8};
    mutable std::optional<int> _naturalWidth;
    bool _keyboardFocus = false;
};
