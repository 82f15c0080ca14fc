/*
 * Checks the waits between reconnect attempts, first as a pure function of attempt number and
 * jitter, then through the object that counts the attempts. Jitter is passed in as a number, so
 * the expected milliseconds are exact and nothing here really waits. Qt Test runs each test once
 * per row of the `_data` slot that shares its name.
 */
#include "playback/reconnectbackoff.h"

#include <QTest>

using namespace std::chrono_literals;

class TestReconnectBackoff : public QObject {
    Q_OBJECT

private slots:
    void delayDoublesUpToHalfAMinuteWithATenthOfJitter_data()
    {
        QTest::addColumn<int>("attempt");
        QTest::addColumn<int>("shortestMs");
        QTest::addColumn<int>("longestMs");
        QTest::newRow("1") << 1 << 1000 << 1100;
        QTest::newRow("2") << 2 << 2000 << 2200;
        QTest::newRow("3") << 3 << 4000 << 4400;
        QTest::newRow("4") << 4 << 8000 << 8800;
        QTest::newRow("5") << 5 << 16000 << 17600;
        // Doubling would give 32000 here, so this is the first row the cap decides; the jitter
        // goes on top of the cap, hence 33000.
        QTest::newRow("6") << 6 << 30000 << 33000;
        QTest::newRow("7") << 7 << 30000 << 33000;
        // A count this high would overflow if the doubling went on unchecked.
        QTest::newRow("500") << 500 << 30000 << 33000;
    }

    void delayDoublesUpToHalfAMinuteWithATenthOfJitter()
    {
        QFETCH(int, attempt);
        QFETCH(int, shortestMs);
        QFETCH(int, longestMs);
        QCOMPARE(reconnectDelay(attempt, 0.0).count(), shortestMs);
        QCOMPARE(reconnectDelay(attempt, 1.0).count(), longestMs);
        // Strictly between the ends, so the jitter has to scale the wait, not merely switch
        // between two values.
        const auto middle = reconnectDelay(attempt, 0.5).count();
        QVERIFY(middle > shortestMs && middle < longestMs);
        // A jitter out of range cannot make the wait shorter or much longer.
        QCOMPARE(reconnectDelay(attempt, -3.0).count(), shortestMs);
        QCOMPARE(reconnectDelay(attempt, 7.0).count(), longestMs);
    }

    // Each call counts one attempt; thirty seconds of playing start the count over, less does not.
    void playingLongEnoughStartsOver_data()
    {
        QTest::addColumn<int>("playedMs");
        QTest::addColumn<int>("nextMs");
        // Three attempts come before the spell of playing, so a kept count makes the next wait the
        // fourth: 1000 doubled three times.
        QTest::newRow("a moment") << 2000 << 8000;
        QTest::newRow("just short of half a minute") << 29999 << 8000;
        QTest::newRow("half a minute") << 30000 << 1000;
        QTest::newRow("an hour") << 3600000 << 1000;
    }

    void playingLongEnoughStartsOver()
    {
        QFETCH(int, playedMs);
        QFETCH(int, nextMs);
        ReconnectBackoff backoff;
        QCOMPARE(backoff.nextDelay(0.0), 1000ms);
        QCOMPARE(backoff.nextDelay(0.0), 2000ms);
        QCOMPARE(backoff.nextDelay(0.0), 4000ms);
        backoff.played(std::chrono::milliseconds(playedMs));
        QCOMPARE(backoff.nextDelay(0.0).count(), nextMs);
        // The call above has just counted an attempt, so the reset has a count to clear in every
        // row.
        backoff.reset();
        QCOMPARE(backoff.attempts(), 0);
        QCOMPARE(backoff.nextDelay(0.0), 1000ms);
    }
};

QTEST_GUILESS_MAIN(TestReconnectBackoff)
#include "test_reconnectbackoff.moc"
