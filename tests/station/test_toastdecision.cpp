/*
 * Checks the choice of toast after a station update with two table-driven tests. Each test pairs a
 * data slot with a slot of the same name: Qt Test calls the data slot first, then runs the other
 * once per row. That slot builds a status and its change flags from the row and compares the
 * result of decideToast or decideTitleToast. The second function also takes a ToastAction, which
 * the table supplies directly, so the two decisions are tested independently.
 */
#include "station/toastdecision.h"

#include <QTest>

// Makes the enum known to Qt's meta-type system, through which addColumn and QFETCH store and
// return cells of this type.
Q_DECLARE_METATYPE(ToastAction)

class TestToastDecision : public QObject {
    Q_OBJECT

private slots:
    void followsTheDecisionTable_data()
    {
        // Cells are streamed in this column order. Three columns are bool, so swapping two of
        // their values in a row would still be accepted and test another case.
        QTest::addColumn<bool>("moderatorChanged");
        QTest::addColumn<QString>("moderator");
        QTest::addColumn<bool>("wunschboxChanged");
        QTest::addColumn<bool>("wunschboxOpen");
        QTest::addColumn<ToastAction>("expected");

        const QString live = QStringLiteral("Anna");
        const QString automatic = QStringLiteral("Autostream");
        QTest::newRow("1: to Autostream") << true << automatic << false << false << ToastAction::WithdrawOnAir;
        // A change to Autostream outranks whatever the box does in the same update: opening or
        // closing, the result stays WithdrawOnAir.
        QTest::newRow("1: to Autostream while the box opens")
            << true << automatic << true << true << ToastAction::WithdrawOnAir;
        QTest::newRow("1: to Autostream while the box closes")
            << true << automatic << true << false << ToastAction::WithdrawOnAir;
        // An open box that did not change adds nothing: the result is OnAir, and OnAirWunschbox
        // needs the box to open in this same update.
        QTest::newRow("2: moderator, box unchanged open") << true << live << false << true << ToastAction::OnAir;
        QTest::newRow("2: moderator, box unchanged closed") << true << live << false << false << ToastAction::OnAir;
        QTest::newRow("3: moderator and box opens") << true << live << true << true << ToastAction::OnAirWunschbox;
        QTest::newRow("4: moderator and box closes") << true << live << true << false << ToastAction::OnAir;
        QTest::newRow("5: only the box opens") << false << live << true << true << ToastAction::Wunschbox;
        // The moderator's name counts only when its flag is set, so Autostream already in force
        // does not hold back the box's toast.
        QTest::newRow("5: box opens under Autostream") << false << automatic << true << true << ToastAction::Wunschbox;
        QTest::newRow("6: only the box closes") << false << live << true << false << ToastAction::WithdrawWunschbox;
        QTest::newRow("7: nothing relevant") << false << live << false << true << ToastAction::None;
        QTest::newRow("Autostream compared exactly")
            << true << QStringLiteral("autostream") << false << false << ToastAction::OnAir;
        QTest::newRow("blank-padded Autostream is a name")
            << true << QStringLiteral("Autostream ") << false << false << ToastAction::OnAir;
    }

    void followsTheDecisionTable()
    {
        QFETCH(bool, moderatorChanged);
        QFETCH(QString, moderator);
        QFETCH(bool, wunschboxChanged);
        QFETCH(bool, wunschboxOpen);
        QFETCH(ToastAction, expected);

        StationStatus status;
        status.setData(QStringLiteral("Song"), moderator, QStringLiteral("p"), wunschboxOpen);
        ChangeFlags changes;
        // Title and picture are flagged as changed in every row, so row 7 also shows that they
        // alone lead to None.
        changes.flags[ChangeFlags::Text] = true;
        changes.flags[ChangeFlags::ImageUrl] = true;
        changes.flags[ChangeFlags::Moderator] = moderatorChanged;
        changes.flags[ChangeFlags::Wunschbox] = wunschboxChanged;
        QCOMPARE(decideToast(status, changes), expected);
    }

    // "Titelwechsel anzeigen": a new title, unless it is none or this answer's toast names it.
    void aNewTitleRaisesItsOwnToast_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("titleChanged");
        QTest::addColumn<ToastAction>("action");
        QTest::addColumn<bool>("expected");
        QTest::newRow("new title") << QStringLiteral("Lied") << true << ToastAction::None << true;
        QTest::newRow("same title") << QStringLiteral("Lied") << false << ToastAction::None << false;
        // A lone dash counts as no title, as do blanks in the next row.
        QTest::newRow("no title") << QStringLiteral("-") << true << ToastAction::None << false;
        QTest::newRow("blank title") << QStringLiteral("  ") << true << ToastAction::None << false;
        QTest::newRow("the moderator's toast names it")
            << QStringLiteral("Lied") << true << ToastAction::OnAir << false;
        QTest::newRow("the moderator's toast with the box names it")
            << QStringLiteral("Lied") << true << ToastAction::OnAirWunschbox << false;
        // This toast does not name the title, so the title still gets its own.
        QTest::newRow("the box's toast does not") << QStringLiteral("Lied") << true << ToastAction::Wunschbox << true;
        QTest::newRow("a withdrawal does not") << QStringLiteral("Lied") << true << ToastAction::WithdrawOnAir << true;
    }

    void aNewTitleRaisesItsOwnToast()
    {
        QFETCH(QString, title);
        QFETCH(bool, titleChanged);
        QFETCH(ToastAction, action);
        QFETCH(bool, expected);
        StationStatus status;
        status.setData(title, QStringLiteral("Anna"), QStringLiteral("p"), false);
        ChangeFlags changes;
        changes.flags[ChangeFlags::Text] = titleChanged;
        QCOMPARE(decideTitleToast(status, changes, action), expected);
    }
};

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestToastDecision)
#include "test_toastdecision.moc"
