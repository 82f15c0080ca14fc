#include "platform/offloop.h"

OffLoopWait::OffLoopWait(QFutureWatcherBase *watcher, RequestScope &scope, std::coroutine_handle<> flow,
                         bool &cancelled)
    : _flow(flow)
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
    _cancelled = cancelled;
    // Not deleted here: it may be inside its watcher's signal, and the flow may end the scope.
    deleteLater();
    _flow.resume();
}
