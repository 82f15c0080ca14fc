/*
 * Checks StationText::clean() against pairs of raw and expected text, and parseStatusAnswer() for
 * handing out text that is already cleaned. The data method feeds its rows to the test of the same
 * name, which compares the result and then checks two properties on each row: no half surrogate
 * pair, and a bounded number of grapheme clusters. The helpers at the top build the long inputs
 * and measure the results.
 */
#include "station/stationtext.h"
#include "station/statusanswer.h"

#include <QTest>
#include <QTextBoundaryFinder>

namespace {
QString repeated(const QString &part, int times)
{
    QString text;
    for (int i = 0; i < times; ++i) {
        text += part;
    }
    return text;
}

// The finder starts at position 0, and each step moves to the end of the next cluster until -1
// says there is none, so the steps taken are the clusters. An empty text gives 0.
int clusterCount(const QString &text)
{
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (clusters.toNextBoundary() != -1) {
        ++count;
    }
    return count;
}

bool hasLoneSurrogate(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate()) {
            if (i + 1 == text.size() || !text.at(i + 1).isLowSurrogate()) {
                return true;
            }
            // Steps over the low half of a valid pair, so a low surrogate that the loop itself
            // meets has no partner.
            ++i;
        } else if (text.at(i).isLowSurrogate()) {
            return true;
        }
    }
    return false;
}

const QString ellipsis(QChar(0x2026));
const QString acute(QChar(0x0301));
} // namespace

class TestStationText : public QObject {
    Q_OBJECT

private slots:
    void cleansWhatTheStationSends_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("shown");
        const QString germanFlag = QString::fromUtf8("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA");
        const QString coder = QString::fromUtf8("\xF0\x9F\x91\xA9\xF0\x9F\x8F\xBD\xE2\x80\x8D\xF0\x9F\x92\xBB");
        const QString family = QString::fromUtf8(
            "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7\xE2\x80\x8D\xF0\x9F\x91\xA6");
        QTest::newRow("plain") << QStringLiteral("Sommerhit") << QStringLiteral("Sommerhit");
        QTest::newRow("accents, dashes and emoji stay")
            << QString::fromUtf8("Caf\xC3\xA9 \xE2\x80\x93 Gr\xC3\xB6\xC3\x9F"
                                 "e \xF0\x9F\x8E\xB6 ")
                + coder + family + germanFlag
            << QString::fromUtf8("Caf\xC3\xA9 \xE2\x80\x93 Gr\xC3\xB6\xC3\x9F"
                                 "e \xF0\x9F\x8E\xB6 ")
                + coder + family + germanFlag;
        QTest::newRow("right-to-left text and its marks stay")
            << QString::fromUtf8("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xE2\x80\x8F!")
            << QString::fromUtf8("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xE2\x80\x8F!");
        QTest::newRow("NUL in a name") << QStringLiteral("Lena") + QChar(0) + QStringLiteral(" M\u00fcller")
                                       << QStringLiteral("Lena M\u00fcller");
        // Only the control characters go. The "[31m" after ESC is ordinary text and stays.
        QTest::newRow("ESC, BEL, DEL and C1 controls")
            << QStringLiteral("\x1b[31mRot\a\x7f") + QChar(0x85) + QChar(0x9b) + "!" << QStringLiteral("[31mRot!");
        // Each character is replaced on its own and runs are not merged, so "\r\n" leaves two
        // spaces.
        QTest::newRow("line breaks and tabs are spaces") << QStringLiteral("Eins\nZwei\r\nDrei\tVier") + QChar(0x2028)
                + "F\u00fcnf" << QStringLiteral("Eins Zwei  Drei Vier F\u00fcnf");
        // Unlike line breaks, these leave no space behind. The mark in the right-to-left row above
        // is kept.
        QTest::newRow("bidi overrides, embeddings and isolates go") << QChar(0x202E) + QStringLiteral("gpj.exe")
                + QChar(0x202C) + QChar(0x2067) + "x" + QChar(0x2069) + QChar(0x202A)
                + "y" << QStringLiteral("gpj.exexy");
        // The cluster limit counts the base letter too, hence maxClusterLength - 1 accents. What
        // is too much is dropped without an ellipsis, and the text after the cluster goes on.
        QTest::newRow("stacked accents keep what fits a cluster")
            << QStringLiteral("a") + repeated(acute, 30000) + QStringLiteral(" b")
            << QStringLiteral("a") + repeated(acute, StationText::maxClusterLength - 1) + QStringLiteral(" b");
        // U+1D167, a combining mark outside the basic plane, lands on the cluster's last unit.
        QTest::newRow("a cluster is not cut inside a surrogate pair")
            << QStringLiteral("a") + repeated(acute, 30) + QString::fromUtf8("\xF0\x9D\x85\xA7") + QStringLiteral("b")
            << QStringLiteral("a") + repeated(acute, 30) + QStringLiteral("b");
        // "ab " is three clusters, so 100 repetitions make 300. The cut falls behind a space,
        // which stays in front of the ellipsis.
        QTest::newRow("a long title ends in an ellipsis")
            << repeated(QStringLiteral("ab "), 1000) << repeated(QStringLiteral("ab "), 100) + ellipsis;
        // A flag is one cluster made of several UTF-16 units, so this row fails if the limit
        // counts units.
        QTest::newRow("a long row of flags ends in an ellipsis")
            << repeated(germanFlag, 1000) << repeated(germanFlag, StationText::maxClusters) + ellipsis;
        QTest::newRow("exactly the limit is kept whole") << repeated(QStringLiteral("x"), StationText::maxClusters)
                                                         << repeated(QStringLiteral("x"), StationText::maxClusters);
        // QString compares null and empty as equal, so either result passes.
        QTest::newRow("empty") << QString() << QString();
    }

    void cleansWhatTheStationSends()
    {
        QFETCH(QString, raw);
        QFETCH(QString, shown);
        const QString cleaned = StationText::clean(raw);
        QCOMPARE(cleaned, shown);
        QVERIFY(!hasLoneSurrogate(cleaned));
        // The one extra cluster is the ellipsis that a shortened text gets.
        QVERIFY(clusterCount(cleaned) <= StationText::maxClusters + 1);
    }

    // The answer's reader cleans the title and the name once, for every place that shows them.
    void theStatusAnswerCarriesCleanText()
    {
        const QByteArray body =
            R"({"text":"Abend\u0007lied\u202e","aktivermod":"Lena\u0000 M\u00fcller","bildurl":"lena.png","wunschbox":true})";
        const std::optional<StatusAnswer> answer =
            parseStatusAnswer(body, "application/json", QStringLiteral("https://station.example/bilder/"));
        QVERIFY(answer);
        QCOMPARE(answer->text, QStringLiteral("Abendlied"));
        QCOMPARE(answer->aktivermod, QStringLiteral("Lena M\u00fcller"));
    }
};

// The moc include that follows is needed because the Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestStationText)
#include "test_stationtext.moc"
