#pragma once

#include "core/httprequest.h"
#include "core/offlooppool.h"

#include <QCoroTask>
#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPromise>
#include <QUnhandledException>
#include <QtConcurrentRun>

#include <coroutine>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

// Asked by work between its pieces: false once nobody waits for its result any more.
using OffLoopWanted = std::function<bool()>;

// One flow's wait for work on the pool. It resumes the flow on this loop exactly once: when
// the work has finished, or when the owner's scope is cancelled or ends, whichever comes first;
// then the work is cancelled too. Lives until the loop next turns after that, so neither signal
// outlives it.
class OffLoopWait final : public QObject {
public:
    OffLoopWait(QFutureWatcherBase *watcher, RequestScope &scope, std::coroutine_handle<> flow, bool &cancelled);

private:
    void resume(bool cancelled);

    QFutureWatcherBase *_watcher;
    std::coroutine_handle<> _flow;
    bool &_cancelled;
    bool _resumed = false;
    QMetaObject::Connection _finished;
    QMetaObject::Connection _scopeCancelled;
};

template<typename Result>
class OffLoopAwaiter {
public:
    OffLoopAwaiter(QFuture<Result> future, RequestScope &scope)
        : _future(std::move(future))
        , _scope(scope)
    {
    }

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> flow)
    {
        auto *watcher = new QFutureWatcher<Result>;
        new OffLoopWait(watcher, _scope, flow, _cancelled);
        watcher->setFuture(_future);
    }

    std::optional<Result> await_resume()
    {
        if (_cancelled) {
            return std::nullopt;
        }
        try {
            return _future.result();
        } catch (const QUnhandledException &failure) {
            // Qt wraps what the work threw; the flow gets the original.
            if (failure.exception()) {
                std::rethrow_exception(failure.exception());
            }
            throw;
        }
    }

private:
    QFuture<Result> _future;
    RequestScope &_scope;
    bool _cancelled = false;
};

template<typename Work>
struct OffLoopResult {
    using Type = std::invoke_result_t<const Work &>;
};

template<typename Work>
requires std::is_invocable_v<const Work &, const OffLoopWanted &>
struct OffLoopResult<Work> {
    using Type = std::invoke_result_t<const Work &, const OffLoopWanted &>;
};

// Runs pure work on the program's pool (offLoopPool), so the event loop never waits for it:
//     const auto decode = [bytes](const OffLoopWanted &wanted) { return ...; };
//     const std::optional<QImage> image = co_await offLoop(_scope, decode);
// The flow resumes on this loop with the work's result, or with nothing once the owner's scope
// was cancelled or ended: the owner may be gone by then. The work is copied to the pool at once.
// Cancelled before it starts, it never runs; a work that takes an OffLoopWanted may stop early
// once that turns false, and what it returns then is dropped. A failure of the work is thrown
// where the flow resumes. Pass a named work, not a lambda written inside the co_await: GCC 12
// destroys some temporaries of a co_await expression twice.
template<typename Work, typename Result = typename OffLoopResult<Work>::Type>
QCoro::Task<std::optional<Result>> offLoop(RequestScope &scope, const Work &work)
{
    const auto run = [work](QPromise<Result> &promise) {
        if constexpr (std::is_invocable_v<const Work &, const OffLoopWanted &>) {
            const OffLoopWanted wanted = [&promise] { return !promise.isCanceled(); };
            promise.addResult(work(wanted));
        } else {
            promise.addResult(work());
        }
    };
    // A named awaiter, for the same reason: it lives in this frame for the whole wait.
    OffLoopAwaiter<Result> wait(QtConcurrent::run(&offLoopPool(), run), scope);
    co_return co_await wait;
}
