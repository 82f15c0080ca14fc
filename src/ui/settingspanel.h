#pragma once

#include <QWidget>

class OptionRow;
class PlayerSettings;

// The panel under the window's two columns with the program's options: toasts, closing,
// playing at start, starting with the login and toasts of new titles. Where the width allows,
// the two older options stay under the left column and the newer ones stand under the right
// column's content, so the panel is about as high as with two options; otherwise they form one
// column. All but one are settings, shown as they are and changed when the listener flips one;
// the autostart entry is not: the panel asks for it and shows what it is told.
class SettingsPanel final : public QWidget {
    Q_OBJECT

public:
    SettingsPanel(PlayerSettings &prefs, QWidget *parent = nullptr);

    OptionRow &notificationRow() { return *_notificationRow; }
    OptionRow &minimizeRow() { return *_minimizeRow; }
    OptionRow &playOnStartRow() { return *_playOnStartRow; }
    OptionRow &autostartRow() { return *_autostartRow; }
    OptionRow &titleToastsRow() { return *_titleToastsRow; }

    // Whether the program starts with the login, as the desktop's autostart folder says.
    void showAutostart(bool enabled);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

    static const QString notificationText;
    static const QString minimizeText;
    static const QString playOnStartText;
    static const QString autostartText;
    static const QString titleToastsText;

signals:
    // The listener flipped "Mit der Anmeldung starten"; the row shows the outcome once told.
    void autostartRequested(bool enabled);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // Where each row goes in a width, in reading order, and the height they take.
    QList<QRect> arrange(int width) const;
    QList<OptionRow *> rows() const;

    OptionRow *_notificationRow;
    OptionRow *_minimizeRow;
    OptionRow *_playOnStartRow;
    OptionRow *_autostartRow;
    OptionRow *_titleToastsRow;
};
