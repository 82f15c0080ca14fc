/*
 * Implements the window service by pairing a service object with the real top-level widget. The
 * service holds the window through a guarded pointer, and the window refers back to the service
 * while it overrides the change, resize and close handlers. The prevent-close flag is kept in the
 * window, where the close handler can read it.
 */
#pragma once

#include "platform/waylandactivation.h"
#include "platform/windowservice.h"

#include <QPointer>
#include <QWidget>

class MainWindow;

// The window service over a top-level QWidget.
class QtWindowService final : public WindowService {
    Q_OBJECT

public:
    explicit QtWindowService(QObject *parent = nullptr);
    ~QtWindowService() override;

    void readyToShow(const WindowOptions &options, std::function<void()> afterShow) override;
    void setContent(QWidget *content) override;
    void show() override;
    void focus() override;
    void activate(const LaunchActivation &launch) override;
    void maximize() override;
    void minimize() override;
    void hide() override;
    bool isHidden() const override;
    void destroy() override;
    QSizeF size() const override;
    QRect availableGeometry() const override;
    void setPreventClose(bool preventClose) override;

    QWidget *window() const;

private:
    // Turns null by itself when the window is deleted, so code has to test it before use.
    QPointer<MainWindow> _window;
    WaylandActivation _waylandActivation;
};

// The top-level window itself; it turns Qt's events into the service's signals.
class MainWindow final : public QWidget {
    Q_OBJECT

public:
    explicit MainWindow(QtWindowService &service);

    void setPreventClose(bool preventClose) { _preventClose = preventClose; }

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // A reference, so the service has to outlive any event handling that uses it.
    QtWindowService &_service;
    bool _preventClose = false;
};
