/*
 * Feeds a body and its Content-Type value to decodeBody and checks whether a text comes back and
 * what it says. The rows fix how the charset is chosen: a known name in the header beats the media
 * type, JSON without one is read as UTF-8, and other types, a missing header or an unknown name
 * fall back to ISO-8859-1. Bytes that do not fit the chosen charset give no text at all, not one
 * with replacement characters.
 */
#include "station/bodydecoding.h"

#include <QTest>

class TestBodyDecoding : public QObject {
    Q_OBJECT

private slots:
    void decodesByCharset_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<bool>("decodes");
        QTest::addColumn<QString>("expected");

        // The literal is split because a hex escape swallows every hex digit after it: the final e
        // would otherwise become part of \x9f.
        const QByteArray utf8Umlaut = "Gr\xc3\xbc\xc3\x9f"
                                      "e";
        const QByteArray latin1Umlaut = "Gr\xfc\xdf"
                                        "e";
        const QString greeting = QStringLiteral("Grüße");

        QTest::newRow("json without charset is UTF-8")
            << utf8Umlaut << QByteArray("application/json") << true << greeting;
        QTest::newRow("json, malformed UTF-8 is rejected")
            << latin1Umlaut << QByteArray("application/json") << false << QString();
        QTest::newRow("explicit utf-8, any media type")
            << utf8Umlaut << QByteArray("text/html; charset=utf-8") << true << greeting;
        QTest::newRow("quoted charset, odd case")
            << utf8Umlaut << QByteArray("text/plain;CharSet=\"UTF-8\"") << true << greeting;
        // \xc3 opens a two-byte sequence, but the bracket after it is 0x28, not a continuation
        // byte (0x80 to 0xbf).
        QTest::newRow("explicit utf-8, malformed")
            << QByteArray("\xc3(") << QByteArray("text/plain; charset=utf-8") << false << QString();
        QTest::newRow("text without charset is ISO-8859-1")
            << latin1Umlaut << QByteArray("text/html") << true << greeting;
        QTest::newRow("no content type is ISO-8859-1") << latin1Umlaut << QByteArray() << true << greeting;
        QTest::newRow("explicit iso-8859-1 on json")
            << latin1Umlaut << QByteArray("application/json; charset=iso-8859-1") << true << greeting;
        QTest::newRow("unknown charset falls back to ISO-8859-1")
            << latin1Umlaut << QByteArray("application/json; charset=x-made-up") << true << greeting;
        QTest::newRow("us-ascii accepts plain bytes")
            << QByteArray("Erfolgreich") << QByteArray("text/plain; charset=us-ascii") << true
            << QStringLiteral("Erfolgreich");
        QTest::newRow("us-ascii rejects bytes above 127")
            << latin1Umlaut << QByteArray("text/plain; charset=US-ASCII") << false << QString();
        // The length is given because the text holds zero bytes: without it QByteArray would stop
        // at the first one and keep only G. Six bytes make three UTF-16 units.
        QTest::newRow("utf-16le") << QByteArray("G\0r\0\xfc\0", 6) << QByteArray("application/json; charset=utf-16le")
                                  << true << QStringLiteral("Grü");
        // An empty body decodes to an empty text, which is different from a failure.
        QTest::newRow("empty body") << QByteArray() << QByteArray("application/json") << true << QString();
    }

    void decodesByCharset()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(bool, decodes);
        QFETCH(QString, expected);

        const auto text = decodeBody(body, contentType);
        QCOMPARE(text.has_value(), decodes);
        if (decodes) {
            QCOMPARE(*text, expected);
        }
    }
};

QTEST_GUILESS_MAIN(TestBodyDecoding)
#include "test_bodydecoding.moc"
