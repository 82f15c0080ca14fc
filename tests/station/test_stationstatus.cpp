/*
 * Checks which changes a StationStatus reports for an answer, in which order its signals come, and
 * how empty and blank text is stored. Each data row gives two sets of values, the flags expected
 * for the second and the record afterwards as recordOf() prints it; the expected signals are
 * derived from the flags and that record. The first setData() only lays the ground, and what it
 * reported is cleared before the second. The remaining tests cover the first answer to a new
 * record and text made of blanks.
 */
#include "statusrecord.h"

#include "station/stationstatus.h"

#include <QTest>

#include <vector>

// One answer's values in the order setData() takes them, bundled so that a data row can hold a
// whole answer in one column.
struct StatusValues {
    QString text;
    QString moderator;
    QString imageUrl;
    bool wunschbox = false;
};
Q_DECLARE_METATYPE(StatusValues)

class TestStationStatus : public QObject {
    Q_OBJECT

private slots:
    void reportsExactlyWhatChanged_data()
    {
        QTest::addColumn<StatusValues>("first");
        QTest::addColumn<StatusValues>("second");
        // The flags stand in the order text, moderator, picture, request box, the same order as
        // the names and the record's parts in the test below.
        QTest::addColumn<QList<bool>>("expectedFlags"); // empty: no call expected
        QTest::addColumn<QString>("expectedRecord");

        const StatusValues base{"Song", "Anna", "http://p/a.png", false};
        QTest::newRow("same values again") << base << base << QList<bool>{} << "Song , Anna , http://p/a.png , false";
        QTest::newRow("only the request box opens")
            << base << StatusValues{"Song", "Anna", "http://p/a.png", true} << QList<bool>{false, false, false, true}
            << "Song , Anna , http://p/a.png , true";
        QTest::newRow("moderator and title in one answer")
            << base << StatusValues{"Other", "Ben", "http://p/a.png", false} << QList<bool>{true, true, false, false}
            << "Other , Ben , http://p/a.png , false";
        QTest::newRow("picture only") << base << StatusValues{"Song", "Anna", "http://p/b.png", false}
                                      << QList<bool>{false, false, true, false}
                                      << "Song , Anna , http://p/b.png , false";
        // An empty name is stored as "-". Comparing the raw empty string with the stored "-" would
        // report a change at every answer, so the comparison has to use the converted value.
        QTest::newRow("empty title and moderator stay unchanged")
            << StatusValues{"", "", "u", false} << StatusValues{"", "", "u", false} << QList<bool>{}
            << "- , - , u , false";
        // Names are stored and compared with their blanks; trimming on one side only would make
        // each repeat look like a change.
        QTest::newRow("blank-padded names stay unchanged")
            << StatusValues{" Song ", "  Anna", "u", false} << StatusValues{" Song ", "  Anna", "u", false}
            << QList<bool>{} << " Song  ,   Anna , u , false";
        QTest::newRow("empty after a real name is a change to -")
            << base << StatusValues{"", "", "http://p/a.png", false} << QList<bool>{true, true, false, false}
            << "- , - , http://p/a.png , false";
        QTest::newRow("a literal - after an empty one is no change")
            << StatusValues{"", "", "u", false} << StatusValues{"-", "-", "u", false} << QList<bool>{}
            << "- , - , u , false";
        QTest::newRow("case matters") << base << StatusValues{"song", "Anna", "http://p/a.png", false}
                                      << QList<bool>{true, false, false, false}
                                      << "song , Anna , http://p/a.png , false";
    }

    void reportsExactlyWhatChanged()
    {
        QFETCH(StatusValues, first);
        QFETCH(StatusValues, second);
        QFETCH(QList<bool>, expectedFlags);
        QFETCH(QString, expectedRecord);

        std::vector<ChangeFlags> calls;
        QString recordSeenByCallback;
        QStringList emitted;
        StationStatus record;
        // The connection has no context object, so the lambda runs inside setData(). It takes the
        // record's text there and then, because reading it afterwards could not show whether all
        // values were stored before the signal.
        QObject::connect(&record, &StationStatus::changed, [&](const StationStatus &changed, const ChangeFlags &flags) {
            calls.push_back(flags);
            recordSeenByCallback = recordOf(changed);
            emitted.append(QStringLiteral("changed"));
        });
        QObject::connect(&record, &StationStatus::answered, [&] { emitted.append(QStringLiteral("answered")); });
        // Each value's own signal carries its new value and comes once all four are stored.
        QStringList valueSignals;
        const auto noteValue = [&](const QString &name, const QString &value) {
            valueSignals.append(name + QLatin1Char('=') + value + QLatin1Char('|') + recordOf(record));
            emitted.append(name);
        };
        QObject::connect(&record, &StationStatus::textChanged, [&](const QString &value) { noteValue("text", value); });
        QObject::connect(&record, &StationStatus::aktivermodChanged,
                         [&](const QString &value) { noteValue("aktivermod", value); });
        QObject::connect(&record, &StationStatus::imageUrlChanged,
                         [&](const QString &value) { noteValue("imageUrl", value); });
        // Spells the bool as recordOf() does, so that it matches the last part of the expected
        // record.
        QObject::connect(&record, &StationStatus::wunschboxChanged,
                         [&](bool value) { noteValue("wunschbox", value ? "true" : "false"); });
        record.setData(first.text, first.moderator, first.imageUrl, first.wunschbox);
        // Holds for the rows with empty names too: a new record has empty strings, and the stored
        // "-" differs from them.
        QCOMPARE(calls.size(), 1u);
        // Without clearing, the signals of the first answer would be counted with those of the
        // second.
        calls.clear();
        emitted.clear();
        valueSignals.clear();

        record.setData(second.text, second.moderator, second.imageUrl, second.wunschbox);
        QCOMPARE(recordOf(record), expectedRecord);
        // The values' own signals, then the answer's changes together, then the answer itself.
        const QStringList names{QStringLiteral("text"), QStringLiteral("aktivermod"), QStringLiteral("imageUrl"),
                                QStringLiteral("wunschbox")};
        // Yields four parts whose index fits names and expectedFlags; this needs values that don't
        // contain the separator themselves.
        const QStringList stored = expectedRecord.split(QStringLiteral(" , "));
        QStringList expectedEmitted;
        QStringList expectedValueSignals;
        // For the flags true, true, false, false and the record "Other , Ben , ..." this expects
        // text and then aktivermod, with "Other" and "Ben" as their values. An empty flag list
        // skips the loop.
        for (qsizetype index = 0; index < expectedFlags.size(); ++index) {
            if (expectedFlags.at(index)) {
                expectedEmitted.append(names.at(index));
                expectedValueSignals.append(names.at(index) + QLatin1Char('=') + stored.at(index) + QLatin1Char('|')
                                            + expectedRecord);
            }
        }
        if (!expectedFlags.isEmpty()) {
            expectedEmitted.append(QStringLiteral("changed"));
        }
        // Expected in each row, also when nothing changed.
        expectedEmitted.append(QStringLiteral("answered"));
        QCOMPARE(emitted, expectedEmitted);
        QCOMPARE(valueSignals, expectedValueSignals);
        // Has to return here, as calls.front() below must not be used on an empty vector.
        if (expectedFlags.isEmpty()) {
            QVERIFY(calls.empty());
            return;
        }
        QCOMPARE(calls.size(), 1u);
        const ChangeFlags &flags = calls.front();
        QCOMPARE((QList<bool>{flags[ChangeFlags::Text], flags[ChangeFlags::Moderator], flags[ChangeFlags::ImageUrl],
                              flags[ChangeFlags::Wunschbox]}),
                 expectedFlags);
        // The signal comes after all four values are stored.
        QCOMPARE(recordSeenByCallback, expectedRecord);
    }

    void firstStatusAlwaysReportsThePicture()
    {
        std::vector<ChangeFlags> calls;
        StationStatus record;
        QObject::connect(&record, &StationStatus::changed,
                         [&](const StationStatus &, const ChangeFlags &flags) { calls.push_back(flags); });
        // Before the first answer the names are empty, not "-", which is why even an answer
        // without names reports them as changed below.
        QCOMPARE(recordOf(record), QStringLiteral(" ,  ,  , false"));
        record.setData(QString(), QString(), QStringLiteral("http://p/null"), false);
        QCOMPARE(calls.size(), 1u);
        QVERIFY(calls.front()[ChangeFlags::ImageUrl]);
        QVERIFY(calls.front()[ChangeFlags::Text]);
        QVERIFY(calls.front()[ChangeFlags::Moderator]);
        // The request box starts as false, so a first answer with false is no change for it.
        QVERIFY(!calls.front()[ChangeFlags::Wunschbox]);
        QCOMPARE(record.text(), QStringLiteral("-"));
        QCOMPARE(record.aktivermod(), QStringLiteral("-"));
    }

    // Only an empty text becomes "-"; one made of blanks is kept as it is, blank for blank.
    void blankTextIsStoredAsItCame()
    {
        StationStatus record;
        record.setData(QStringLiteral("   "), QStringLiteral(" "), QStringLiteral("u"), true);
        QCOMPARE(record.text(), QStringLiteral("   "));
        QCOMPARE(record.aktivermod(), QStringLiteral(" "));
        QCOMPARE(recordOf(record), QStringLiteral("    ,   , u , true"));
    }
};

QTEST_GUILESS_MAIN(TestStationStatus)
#include "test_stationstatus.moc"
