#include "core/signalwait.h"

#include <QCoroTask>
#include <QMetaMethod>
#include <QTest>

#include <coroutine>
#include <exception>
#include <optional>

namespace {
// A sender that owns flows waiting on its own signal, the way a player's loads wait on it.
class Settler final : public QObject {
    Q_OBJECT

public:
    // Waits for `settled` until it has come `times` times; each wake is recorded.
    QCoro::Task<> waitForSettles(int times, QList<SignalWaitEnd> &wakes)
    {
        for (int seen = 0; seen < times; ++seen) {
            const SignalWaitEnd end = co_await signalEmitted(this, &Settler::settled);
            wakes.append(end);
            if (end == SignalWaitEnd::SenderDestroyed) {
                co_return; // this object is gone: not one member may be touched now
            }
            ++_settlesSeen;
        }
    }

    int settlesSeen() const { return _settlesSeen; }
    bool waitedOn() const { return isSignalConnected(QMetaMethod::fromSignal(&Settler::settled)); }

signals:
    void settled(int round);

private:
    int _settlesSeen = 0;
};

// A flow whose frame the test may destroy while it waits, which QCoro's tasks never do.
struct DestroyableFlow {
    struct promise_type {
        DestroyableFlow get_return_object() { return {std::coroutine_handle<promise_type>::from_promise(*this)}; }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() { }
        void unhandled_exception() { std::terminate(); }
    };
    std::coroutine_handle<promise_type> frame;
};

DestroyableFlow waitOnce(Settler &settler, int &resumes)
{
    co_await signalEmitted(&settler, &Settler::settled);
    ++resumes;
}
} // namespace

class TestSignalWait : public QObject {
    Q_OBJECT

private slots:
    // The flow ends at its first wake and its frame is freed there: a second emission in the
    // same turn must reach nothing, now or when the loop runs again.
    void aFlowIsResumedOnceHoweverOftenTheSignalComes_data()
    {
        QTest::addColumn<int>("emissions");
        QTest::newRow("once") << 1;
        QTest::newRow("twice in one turn") << 2;
        QTest::newRow("five times in one turn") << 5;
    }

    void aFlowIsResumedOnceHoweverOftenTheSignalComes()
    {
        QFETCH(int, emissions);
        Settler settler;
        QList<SignalWaitEnd> wakes;
        settler.waitForSettles(1, wakes);
        QVERIFY(settler.waitedOn());

        for (int round = 0; round < emissions; ++round) {
            emit settler.settled(round);
        }
        QCOMPARE(wakes, QList<SignalWaitEnd>{SignalWaitEnd::Emitted});
        QVERIFY(!settler.waitedOn());
        QCoreApplication::processEvents();
        QCOMPARE(wakes.size(), 1);
        QCOMPARE(settler.settlesSeen(), 1);
    }

    // A flow that waits again at once, like a load that was woken before its source opened,
    // hears each later emission, never the one that woke it.
    void aFlowThatWaitsAgainHearsEachEmissionOnce()
    {
        Settler settler;
        QList<SignalWaitEnd> wakes;
        settler.waitForSettles(3, wakes);

        emit settler.settled(1);
        emit settler.settled(2);
        QCOMPARE(settler.settlesSeen(), 2);
        QVERIFY(settler.waitedOn());
        QCoreApplication::processEvents();
        QCOMPARE(settler.settlesSeen(), 2);

        emit settler.settled(3);
        QCOMPARE(settler.settlesSeen(), 3);
        QCOMPARE(wakes.size(), 3);
        QVERIFY(!settler.waitedOn());
    }

    // The object that owns the flow and sends the signal goes while the flow waits: the flow
    // hears so at once, once, and whoever awaits the flow goes on.
    void theSendersEndWakesItsFlow()
    {
        auto settler = std::make_unique<Settler>();
        QList<SignalWaitEnd> wakes;
        bool callerWentOn = false;
        [](QCoro::Task<> flow, bool &wentOn) -> QCoro::Task<> {
            co_await std::move(flow);
            wentOn = true;
        }(settler->waitForSettles(2, wakes), callerWentOn);

        emit settler->settled(1);
        settler.reset();
        QCOMPARE(wakes, (QList<SignalWaitEnd>{SignalWaitEnd::Emitted, SignalWaitEnd::SenderDestroyed}));
        QVERIFY(callerWentOn);
        QCoreApplication::processEvents();
        QCOMPARE(wakes.size(), 2);
    }

    // A frame destroyed while it waits takes its connection along: the signal finds no one.
    void aFrameDestroyedWhileWaitingLeavesNothingConnected()
    {
        Settler settler;
        int resumes = 0;
        DestroyableFlow flow = waitOnce(settler, resumes);
        QVERIFY(settler.waitedOn());

        flow.frame.destroy();
        QVERIFY(!settler.waitedOn());
        emit settler.settled(1);
        emit settler.settled(2);
        QCoreApplication::processEvents();
        QCOMPARE(resumes, 0);
    }
};

QTEST_GUILESS_MAIN(TestSignalWait)
#include "test_signalwait.moc"
