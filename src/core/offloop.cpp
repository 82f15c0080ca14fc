#include "core/offloop.h"

#include <QCoreApplication>

QThreadPool &offLoopPool()
{
    // Never destroyed, so the program's end never waits for work: by then its owners have
    // cancelled it, and it gets a moment to see that at its next piece. What still runs after
    // that ends with the process.
    static QThreadPool *const pool = [] {
        auto *made = new QThreadPool;
        made->setMaxThreadCount(1);
        qAddPostRoutine([] { offLoopPool().waitForDone(250); });
        return made;
    }();
    return *pool;
}

OffLoopWait::OffLoopWait(QFutureWatcherBase *watcher, RequestScope &scope, std::coroutine_handle<> flow,
                         bool &cancelled)
    : _watcher(watcher)
    , _flow(flow)
    , _cancelled(cancelled)
{
    watcher->setParent(this);
    _finished = connect(watcher, &QFutureWatcherBase::finished, this, [this] { resume(false); });
    _scopeCancelled = connect(&scope, &RequestScope::cancelRequested, this, [this] { resume(true); });
}

void OffLoopWait::resume(bool cancelled)
{
    if (std::exchange(_resumed, true)) {
        return;
    }
    disconnect(_finished);
    disconnect(_scopeCancelled);
    if (cancelled) {
        _watcher->cancel();
    }
    _cancelled = cancelled;
    // Not deleted here: it may be inside its watcher's signal, and the flow may end the scope.
    deleteLater();
    _flow.resume();
}
