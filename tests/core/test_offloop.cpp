#include "core/httprequest.h"
#include "core/offloop.h"
#include "taskoutcome.h"

#include <QElapsedTimer>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <memory>
#include <optional>
#include <stdexcept>

namespace {
// Work that holds its thread until the test lets it go, and says where it ran.
struct HeldWork {
    std::shared_ptr<QSemaphore> release = std::make_shared<QSemaphore>();
    std::shared_ptr<QSemaphore> started = std::make_shared<QSemaphore>();

    auto work(int result) const
    {
        return [release = release, started = started, result] {
            started->release();
            release->acquire();
            return std::make_pair(result, QThread::currentThread());
        };
    }
    bool waitUntilStarted() const { return started->tryAcquire(1, 5000); }
};

struct Resumption {
    int times = 0;
    std::optional<std::pair<int, QThread *>> result;
    QThread *resumedOn = nullptr;
};

QCoro::Task<> awaitWork(RequestScope &scope, const HeldWork &held, std::shared_ptr<Resumption> resumption)
{
    const auto work = held.work(42);
    const auto result = co_await offLoop(scope, work);
    ++resumption->times;
    resumption->result = result;
    resumption->resumedOn = QThread::currentThread();
}
} // namespace

class TestOffLoop : public QObject {
    Q_OBJECT

private slots:
    // The work runs on the program's own pool, never on Qt's global one that painting waits for,
    // while this loop goes on turning; its result comes back to this thread.
    void theResultComesBackToTheLoop()
    {
        RequestScope scope;
        HeldWork held;
        auto resumption = std::make_shared<Resumption>();
        awaitWork(scope, held, resumption);
        QVERIFY(held.waitUntilStarted());

        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
        ticker.start(1);
        QTRY_VERIFY(ticks >= 5);
        QCOMPARE(resumption->times, 0);

        held.release->release();
        QTRY_COMPARE(resumption->times, 1);
        QCOMPARE(resumption->result->first, 42);
        QVERIFY(resumption->result->second != QThread::currentThread());
        QVERIFY(offLoopPool().contains(resumption->result->second));
        QVERIFY(!QThreadPool::globalInstance()->contains(resumption->result->second));
        QCOMPARE(resumption->resumedOn, QThread::currentThread());
    }

    // The owner's scope cancelled, or gone with its owner, while the work runs: the flow
    // resumes at once with nothing, and never again when the work ends afterwards.
    void aCancelledOrEndedScopeResumesOnceWithNothing_data()
    {
        QTest::addColumn<bool>("scopeEnds");
        QTest::newRow("cancelled") << false;
        QTest::newRow("owner gone") << true;
    }

    void aCancelledOrEndedScopeResumesOnceWithNothing()
    {
        QFETCH(bool, scopeEnds);
        auto scope = std::make_unique<RequestScope>();
        HeldWork held;
        auto resumption = std::make_shared<Resumption>();
        awaitWork(*scope, held, resumption);
        QVERIFY(held.waitUntilStarted());

        if (scopeEnds) {
            scope.reset();
        } else {
            scope->cancel();
        }
        QCOMPARE(resumption->times, 1);
        QVERIFY(!resumption->result);

        held.release->release();
        offLoopPool().waitForDone();
        // The result is posted to the loop, where nothing may be delivered: only a real wait shows that.
        QTest::qWait(50);
        QCOMPARE(resumption->times, 1);
        if (scope) {
            scope->cancel();
            QCOMPARE(resumption->times, 1);
        }
    }

    // Work nobody waits for any more learns so at its next piece and may stop there; work still
    // queued then never starts.
    void cancelledWorkStopsAtItsNextPieceOrNeverStarts()
    {
        auto running = std::make_unique<RequestScope>();
        auto stopped = std::make_shared<QSemaphore>();
        auto started = std::make_shared<QSemaphore>();
        const auto endless = [stopped, started](const OffLoopWanted &wanted) {
            started->release();
            while (wanted()) {
                QThread::msleep(1);
            }
            stopped->release();
            return 0;
        };
        auto runningDone = std::make_shared<bool>(false);
        [](RequestScope &scope, auto work, std::shared_ptr<bool> done) -> QCoro::Task<> {
            co_await offLoop(scope, work);
            *done = true;
        }(*running, endless, runningDone);
        QVERIFY(started->tryAcquire(1, 5000));

        RequestScope queued;
        auto ran = std::make_shared<bool>(false);
        const auto marks = [ran] {
            *ran = true;
            return 0;
        };
        auto queuedDone = std::make_shared<bool>(false);
        [](RequestScope &scope, auto work, std::shared_ptr<bool> done) -> QCoro::Task<> {
            co_await offLoop(scope, work);
            *done = true;
        }(queued, marks, queuedDone);
        queued.cancel();
        QVERIFY(*queuedDone);

        running.reset();
        QVERIFY(*runningDone);
        QVERIFY(stopped->tryAcquire(1, 5000));
        QVERIFY(offLoopPool().waitForDone(5000));
        QVERIFY(!*ran);
    }

    void aFailureOfTheWorkIsThrownWhereTheFlowResumes()
    {
        RequestScope scope;
        const TaskOutcome outcome = runToEnd([](RequestScope &scope) -> QCoro::Task<> {
            const auto failing = []() -> int { throw std::runtime_error("undecodable"); };
            co_await offLoop(scope, failing);
        }(scope));
        QVERIFY(outcome.finished);
        QCOMPARE(outcome.failureMessage(), std::optional<std::string>("undecodable"));
    }
};

QTEST_GUILESS_MAIN(TestOffLoop)
#include "test_offloop.moc"
