#pragma once

#include <QList>
#include <QObject>

#include <initializer_list>

class QSocketNotifier;

// Turns Unix signals (a logout's SIGTERM, a Ctrl+C's SIGINT) into a Qt signal on the event loop,
// where the program can end in order. The handler itself only sets the signals back to their
// default action and writes the signal's number into a socket pair, both safe inside a signal
// handler. So only the first signal is passed on: a second SIGTERM or Ctrl+C ends at once a
// program whose orderly end hangs or whose event loop is stuck.
class UnixSignalWatcher final : public QObject {
    Q_OBJECT

public:
    // One watcher per process: it owns the handlers of the signals it watches.
    explicit UnixSignalWatcher(std::initializer_list<int> signalNumbers, QObject *parent = nullptr);
    ~UnixSignalWatcher() override;

signals:
    void received(int signalNumber);

private:
    void readSignal();

    const QList<int> _signalNumbers;
    QSocketNotifier *_notifier = nullptr;
};
