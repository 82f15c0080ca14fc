#include "desktop/unixsignalwatcher.h"

#include "core/logging.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int signalSockets[2] = {-1, -1};
// Which signals are watched, by number, for the handler: it may use nothing but plain memory.
bool watched[NSIG] = {};

void restoreDefaultActions()
{
    struct sigaction action { };
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) {
        if (watched[signalNumber]) {
            ::sigaction(signalNumber, &action, nullptr);
        }
    }
}

void writeSignalNumber(int signalNumber)
{
    const int savedErrno = errno;
    // The first signal asks the program to end in order; a second one, while that is still
    // under way or the event loop is stuck, ends the process at once by the default action.
    restoreDefaultActions();
    const unsigned char number = static_cast<unsigned char>(signalNumber);
    // Nothing to do when it fails: the pipe is full of signals that are still to be read.
    [[maybe_unused]] const ssize_t written = ::write(signalSockets[0], &number, 1);
    errno = savedErrno;
}
} // namespace

UnixSignalWatcher::UnixSignalWatcher(std::initializer_list<int> signalNumbers, QObject *parent)
    : QObject(parent)
    , _signalNumbers(signalNumbers)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalSockets) != 0) {
        qCWarning(lcUi) << "Cannot watch for signals from the session:" << strerror(errno);
        return;
    }
    _notifier = new QSocketNotifier(signalSockets[1], QSocketNotifier::Read, this);
    connect(_notifier, &QSocketNotifier::activated, this, &UnixSignalWatcher::readSignal);

    struct sigaction action { };
    action.sa_handler = writeSignalNumber;
    sigemptyset(&action.sa_mask);
    for (const int signalNumber : _signalNumbers) {
        watched[signalNumber] = true;
        // Each watched signal waits while the handler runs for another.
        sigaddset(&action.sa_mask, signalNumber);
    }
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : _signalNumbers) {
        ::sigaction(signalNumber, &action, nullptr);
    }
}

UnixSignalWatcher::~UnixSignalWatcher()
{
    if (!_notifier) {
        return;
    }
    // Back to the default, so a signal after the watcher went still ends the process.
    restoreDefaultActions();
    for (const int signalNumber : _signalNumbers) {
        watched[signalNumber] = false;
    }
    delete _notifier;
    ::close(signalSockets[0]);
    ::close(signalSockets[1]);
    signalSockets[0] = signalSockets[1] = -1;
}

void UnixSignalWatcher::readSignal()
{
    unsigned char number = 0;
    while (::read(signalSockets[1], &number, 1) == 1) {
        emit received(number);
    }
}
