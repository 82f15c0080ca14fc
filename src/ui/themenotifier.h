#pragma once

#include <QObject>

enum class ThemeMode { dark, light };

// The theme mode the window is in; the theme switch writes it and the window follows it.
class ThemeNotifier final : public QObject {
    Q_OBJECT

public:
    explicit ThemeNotifier(ThemeMode mode, QObject *parent = nullptr);

    ThemeMode mode() const { return _mode; }
    // Tells the listeners only when the mode really changes.
    void setMode(ThemeMode mode);

signals:
    void changed(ThemeMode mode);

private:
    ThemeMode _mode;
};
