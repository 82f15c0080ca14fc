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

        QTest::qWait(100);
        QCOMPARE(runs, 0);

        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(runs, 1);

        window.repaint();
        QTest::qWait(100);
        QCOMPARE(runs, 1);
    }
};

QTEST_MAIN(TestFirstFrame)
#include "test_firstframe.moc"
