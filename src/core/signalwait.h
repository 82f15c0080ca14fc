#pragma once

#include <QObject>

#include <coroutine>
#include <utility>

// How a wait for a signal ended.
enum class SignalWaitEnd {
    Emitted,
    // The sender is gone; when it was the flow's own object, the flow must not touch it again.
    SenderDestroyed,
};

// `co_await signalEmitted(sender, &Sender::signal)` resumes the flow once, at the next emission
// of the signal or at the sender's end, and tells which. QCoro 0.8's signal awaiter resumes
// through a queued call and stays connected, so a signal emitted twice in one turn resumes a
// frame that is already gone. This one connects directly, through a guard that lives in the
// waiting frame (so a frame that goes takes its connections along), and lets go of the sender
// before it resumes the flow. The sender emits on the flow's thread.
template<typename Sender, typename Signal>
class SignalWait {
public:
    SignalWait(Sender *sender, Signal signal)
        : _sender(sender)
        , _signal(signal)
    {
    }
    // Moved only before it waits (g++ moves the operand of co_await into the frame); the guard
    // and the connections belong to the wait itself.
    SignalWait(SignalWait &&before) noexcept
        : _sender(before._sender)
        , _signal(before._signal)
    {
    }
    SignalWait(const SignalWait &) = delete;
    SignalWait &operator=(const SignalWait &) = delete;

    bool await_ready() const noexcept { return _sender == nullptr; }

    void await_suspend(std::coroutine_handle<> flow)
    {
        _flow = flow;
        _emitted = QObject::connect(
            _sender, _signal, &_guard, [this] { end(SignalWaitEnd::Emitted); }, Qt::DirectConnection);
        _senderGone = QObject::connect(
            _sender, &QObject::destroyed, &_guard, [this] { end(SignalWaitEnd::SenderDestroyed); },
            Qt::DirectConnection);
    }

    SignalWaitEnd await_resume() const noexcept { return _end; }

private:
    void end(SignalWaitEnd how)
    {
        // Disconnected first, so nothing reaches this wait again; the resumed flow may free it,
        // so resuming is the last thing done here.
        QObject::disconnect(_emitted);
        QObject::disconnect(_senderGone);
        _end = how;
        std::exchange(_flow, {}).resume();
    }

    Sender *_sender;
    Signal _signal;
    QObject _guard;
    QMetaObject::Connection _emitted;
    QMetaObject::Connection _senderGone;
    std::coroutine_handle<> _flow;
    SignalWaitEnd _end = SignalWaitEnd::SenderDestroyed;
};

template<typename Sender, typename Signal>
[[nodiscard]] SignalWait<Sender, Signal> signalEmitted(Sender *sender, Signal signal)
{
    return SignalWait<Sender, Signal>(sender, signal);
}
