#pragma once

#include <QList>
#include <QObject>

#include <initializer_list>

class QSocketNotifier;

// Turns Unix signals (a logout's SIGTERM, a Ctrl+C's SIGINT) into a Qt signal on the event loop,
// where the program can end in order. The handler itself only writes the signal's number into a
// socket pair, the one thing that is safe inside a signal handler.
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
