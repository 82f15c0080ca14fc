/*
 * Checks validateWunschField() against a table of field, text and expected message, where an empty
 * message means the text is accepted. The rows pin the limits of each rule and also which
 * complaint wins when a text breaks two rules. The function is called directly, without widgets or
 * an event loop.
 */
#include "panels/wunschvalidation.h"

#include <QTest>

// Needed so that the enum can be a column type and be fetched by the test.
Q_DECLARE_METATYPE(WunschField)

class TestWunschValidation : public QObject {
    Q_OBJECT

private slots:
    void messages_data()
    {
        QTest::addColumn<WunschField>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected"); // empty: passes

        const QString letters = QStringLiteral("Bitte gib nur Buchstaben ein!");
        const QString tooShort = QStringLiteral("Bitte gib mindestens 3 Zeichen ein!");
        const auto name = WunschField::Name;
        // An empty text gets the field's own message, ahead of the letter and length rules it
        // would also fail.
        QTest::newRow("name empty") << name << ""
                                    << "Bitte gib deinen Namen ein!";
        QTest::newRow("name of three letters") << name << "Jan"
                                               << "";
        QTest::newRow("name with umlauts") << name << "Jörg"
                                           << "";
        QTest::newRow("name of three umlauts") << name << "ÄÖü"
                                               << "";
        QTest::newRow("name of two letters") << name << "Jo" << tooShort;
        QTest::newRow("name with a space") << name << "Anna Lena" << letters;
        // Two characters, one of them a space, break both rules: the complaint about letters comes
        // before the one about length. The next row shows the same with a digit.
        QTest::newRow("short name with a space") << name << "A " << letters;
        QTest::newRow("short name with a digit") << name << "a1" << letters;
        // Umlauts pass as letters, but sharp s and accented letters do not.
        QTest::newRow("name with sharp s") << name << "Weiß" << letters;
        QTest::newRow("name with a hyphen") << name << "Jo-Anne" << letters;
        QTest::newRow("name with an apostrophe") << name << "O'Neill" << letters;
        QTest::newRow("name with an accent") << name << "André" << letters;
        // In many regular expression dialects a dollar sign also matches before a final line
        // break, so a loosely anchored pattern would let this through.
        QTest::newRow("name with a trailing line break") << name << "Anna\n" << letters;
        QTest::newRow("name of one space") << name << " " << letters;

        const auto wunsch = WunschField::Wunsch;
        QTest::newRow("wish empty") << wunsch << ""
                                    << "Bitte gib einen Song-Wunsch ein!";
        QTest::newRow("wish of two") << wunsch << "ab" << tooShort;
        // Spaces count as characters and are not trimmed, so three of them are enough. The letter
        // rule applies to the name, not here.
        QTest::newRow("wish of three spaces") << wunsch << "   "
                                              << "";
        QTest::newRow("wish with digits and signs") << wunsch << "99 Luftballons - Nena"
                                                    << "";
        // QString counts UTF-16 units, and this emoji takes two of them. Alone it falls short of
        // three; with one letter added it reaches 2 + 1 = 3.
        QTest::newRow("wish of one emoji counts two") << wunsch << "🎵" << tooShort;
        QTest::newRow("wish of emoji and a letter counts three") << wunsch << "🎵a"
                                                                 << "";

        const auto alternative = WunschField::Alternative;
        QTest::newRow("alternative empty") << alternative << ""
                                           << "Bitte gib einen alternativen Song-Wunsch ein!";
        QTest::newRow("alternative of two") << alternative << "xy" << tooShort;
        QTest::newRow("alternative of three") << alternative << "xyz"
                                              << "";

        const auto gruss = WunschField::Gruss;
        QTest::newRow("greeting empty") << gruss << ""
                                        << "Gib bitte ein paar Grüße ein!";
        QTest::newRow("greeting of two") << gruss << "Hi" << tooShort;
        // A line break is allowed in the greeting, while in the name it is refused.
        QTest::newRow("greeting over lines") << gruss << "Hi\nihr"
                                             << "";
    }

    void messages()
    {
        QFETCH(WunschField, field);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(validateWunschField(field, text), expected);
    }
};

QTEST_APPLESS_MAIN(TestWunschValidation)
#include "test_wunschvalidation.moc"
