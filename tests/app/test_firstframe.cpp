#include "app/firstframe.h"

#include <QTest>
#include <QWidget>

// Work put off until the window's first frame waits for that frame, and runs once.
class TestFirstFrame : public QObject {
    Q_OBJECT

private slots:
    void runsOnceAfterTheFirstPaint()
    {
        QWidget window;
        int runs = 0;
        afterFirstFrame(window, [&runs] { ++runs; });

        // Proving the action does not run before the first frame takes a real wait.
        QTest::qWait(100);
        QCOMPARE(runs, 0);

        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(runs, 1);

        window.repaint();
        // Proving a later frame does not run it again takes a real wait.
        QTest::qWait(100);
        QCOMPARE(runs, 1);
    }
};

QTEST_MAIN(TestFirstFrame)
#include "test_firstframe.moc"
