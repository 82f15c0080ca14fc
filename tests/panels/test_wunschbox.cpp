/*
 * Drives the request form of a Wunschbox from the outside: real mouse clicks and keys go to a
 * shown window, real HTTP goes to a local test server, and only the time is a fake clock. Box
 * bundles the window, message host, form and their dependencies for one test. A test first sets
 * the server's answer, then opens the box, fills the fields, presses the button and compares
 * messages, texts, errors and recorded requests. Sending runs through the event loop, so outcomes
 * are awaited with the QTRY macros, while effects of the click itself are checked at once.
 */
#include "fakeclock.h"
#include "panels/lockoverlay.h"
#include "panels/wunschbox.h"
#include "station/stationstatus.h"
#include "testhttpserver.h"
#include "ui/material/raisedbutton.h"
#include "ui/material/snackbarhost.h"
#include "ui/material/textfield.h"

#include <QApplication>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;

namespace {
const QString progress = QStringLiteral("Wunsch wird gesendet...");
const QString success = QStringLiteral("Wunsch erfolgreich gesendet!");
const QString failure = QStringLiteral("Wunsch konnte nicht gesendet werden!");
// The order carries meaning: texts() and errors() list the fields this way, and tests address them
// by index. So texts()[1] is the Wunsch field, and the indexes in the data rows count along this
// array.
constexpr std::array<WunschField, 4> allFields{WunschField::Name, WunschField::Wunsch, WunschField::Alternative,
                                               WunschField::Gruss};

// The box in a shown window with its message host, as in the program.
struct Box {
    // Tests that care about the time limit pass a short one; the others keep the program's
    // default. The window must be shown here already, since clickOn() needs the native window
    // handle that showing it creates.
    explicit Box(const QUrl &endpoint, std::chrono::milliseconds timeout = WunschboxState::defaultRequestTimeout)
        : messages(&window, clock)
        , view(new Wunschbox(status, messages, network, clock, endpoint, timeout, &window))
        , shown(&messages, &SnackbarHost::currentChanged)
    {
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
        window.resize(480, 720);
        window.show();
    }

    WunschboxState &state() const { return view->state(); }
    // The station opens or closes its request box.
    void setOpen(bool open) { status.setData(QStringLiteral("Titel"), QStringLiteral("Lena"), QString(), open); }
    TextField *field(WunschField which) const { return view->field(which); }
    // Sets the texts directly, without focus or key events, so it also works while the overlay
    // covers the form.
    void fill(const QString &name, const QString &wunsch, const QString &alternative, const QString &gruss) const
    {
        field(WunschField::Name)->setText(name);
        field(WunschField::Wunsch)->setText(wunsch);
        field(WunschField::Alternative)->setText(alternative);
        field(WunschField::Gruss)->setText(gruss);
    }
    // One text per field that passes validation. expectedBody() spells out the same four texts, so
    // the two must change together.
    void fillValid() const
    {
        fill(QStringLiteral("Jörg"), QStringLiteral("Bohemian Rhapsody"), QStringLiteral("Thunderstruck"),
             QStringLiteral("Grüße an alle!"));
    }
    QStringList texts() const
    {
        QStringList result;
        for (WunschField which : allFields) {
            result << field(which)->text();
        }
        return result;
    }
    // An empty string stands for a field without an error, so a form without complaints gives four
    // empty strings.
    QStringList errors() const
    {
        QStringList result;
        for (WunschField which : allFields) {
            result << field(which)->errorText();
        }
        return result;
    }
    // Clicks where the listener would: on the window, so whatever lies on top gets it.
    void clickOn(QWidget *target) const
    {
        // The target must lie inside the window, because mapTo() converts only to an ancestor's
        // coordinates. Sending the click to the window handle lets Qt choose the receiver; a click
        // sent straight to the widget would get past the lock overlay.
        const QPoint position = target->mapTo(&window, target->rect().center());
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, position);
    }
    void pressSend() const { clickOn(view->sendButton()); }
    // Every message text shown so far, in order.
    QStringList shownMessages() const
    {
        QStringList result;
        // The spy holds one argument list per signal, with the text first. Changes to an empty
        // text are skipped, so a test can compare just the real messages, such as progress
        // followed by success.
        for (const QList<QVariant> &signal : shown) {
            if (!signal.first().toString().isEmpty()) {
                result << signal.first().toString();
            }
        }
        return result;
    }
    QColor messageBackground() const
    {
        QWidget *bar = messages.currentWidget();
        // Reads one rendered pixel near the right edge at half height, as a spot for plain
        // background rather than text. A message must be showing, as the bar is used without a
        // check.
        const QImage image = bar->grab().toImage();
        return image.pixelColor(image.width() - 10, image.height() / 2);
    }

    // Members are built in the order of declaration, whatever the initializer list says. The
    // message host, the view and the spy are handed the members above them, so they have to come
    // later.
    StationStatus status;
    QNetworkAccessManager network;
    FakeClock clock;
    QWidget window;
    SnackbarHost messages;
    // Built with the window as its parent, so the window deletes it along with itself. A test that
    // deletes it earlier must not use state(), field() or pressSend() afterwards.
    Wunschbox *view;
    QSignalSpy shown;
};

// Compared byte for byte with the recorded body, so the key order, the lack of spaces and the
// UTF-8 encoding all count.
QByteArray expectedBody()
{
    return QStringLiteral("{\"name\":\"Jörg\",\"wunsch\":\"Bohemian Rhapsody\",\"alternative\":\"Thunderstruck\","
                          "\"gruss\":\"Grüße an alle!\"}")
        .toUtf8();
}
} // namespace

// Lets the type be a column of test data and be read with QFETCH. The macro has to stand at global
// scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(CannedResponse)

class TestWunschbox : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test function and each data row. Clearing the record lets every test count
    // its requests from zero.
    void init()
    {
        QVERIFY(_server.listen());
        _server.clearRequests();
    }

    void cleanup() { _server.close(); }

    void startsLockedAndTakesNoInputUntilOpened()
    {
        _server.respondWith(CannedResponse{.body = "Erfolgreich"});
        Box box(endpoint());
        box.fillValid();
        // Mouse and key events need a window that is on screen, and focus checks need it to be
        // active. Without these waits the lock could seem to work merely because no input arrived.
        QVERIFY(QTest::qWaitForWindowExposed(&box.window));
        box.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&box.window));
        QVERIFY(box.state().locked());
        QVERIFY(box.view->lockOverlay()->isVisible());

        // Neither clicks nor Tab and Space reach the form.
        box.clickOn(box.field(WunschField::Name));
        QVERIFY(!box.field(WunschField::Name)->editor()->hasFocus());
        box.pressSend();
        // Further down, four Tabs lead from the name field to the button. Eight rounds therefore
        // go further than one pass through the form, and a Space on a reachable button would send.
        for (int i = 0; i < 8; ++i) {
            QTest::keyClick(box.window.windowHandle(), Qt::Key_Tab);
            QTest::keyClick(box.window.windowHandle(), Qt::Key_Space);
        }
        // A request would reach the server in its own time: proving none comes takes a real wait.
        QTest::qWait(200);
        QVERIFY(_server.requests().isEmpty());
        QCOMPARE(box.shownMessages(), QStringList());
        QVERIFY(!box.state().sending());

        // The overlay shows the form blurred, rounded off, with the white lock in its centre.
        QTRY_VERIFY(!box.view->lockOverlay()->backdrop().isNull());
        // Only meaningful once the backdrop exists, which the wait above ensures. The centre pixel
        // must belong to the lock, so its drawing has to cover the exact middle.
        const QImage overlay = box.view->lockOverlay()->grab().toImage();
        QCOMPARE(overlay.pixelColor(overlay.width() / 2, overlay.height() / 2), QColor(Qt::white));

        box.setOpen(true);
        QVERIFY(!box.view->lockOverlay()->isVisible());
        QCOMPARE(box.texts()[0], QStringLiteral("Jörg"));

        // Open, the same keys send: Tab from the name field to the button, then Space.
        box.clickOn(box.field(WunschField::Name));
        QTRY_VERIFY(box.field(WunschField::Name)->editor()->hasFocus());
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(box.window.windowHandle(), Qt::Key_Tab);
        }
        QTRY_VERIFY(box.view->sendButton()->hasFocus());
        QTest::keyClick(box.window.windowHandle(), Qt::Key_Space);
        QTRY_COMPARE(_server.requests().size(), 1);
        // Index 0 is the progress message, index 1 the result. value(1) gives an empty string
        // while the second message is still due, so the polling can begin before it exists.
        QTRY_COMPARE(box.shownMessages().value(1), success);

        // Locked again mid-way, the texts stay.
        box.fill(QStringLiteral("Anna"), QStringLiteral("abc"), QStringLiteral("def"), QStringLiteral("ghi"));
        box.setOpen(false);
        QVERIFY(box.view->lockOverlay()->isVisible());
        QCOMPARE(box.texts(), (QStringList{"Anna", "abc", "def", "ghi"}));
        box.pressSend();
        // A request would reach the server in its own time: proving none comes takes a real wait.
        QTest::qWait(200);
        QCOMPARE(_server.requests().size(), 1);
    }

    void emptyFormShowsFourMessagesAndSendsNothing()
    {
        Box box(endpoint());
        box.setOpen(true);
        // The fields are empty and the box is open, so validation alone stops this press. All four
        // errors appear together, not just the first.
        box.pressSend();
        QCOMPARE(box.errors(),
                 (QStringList{"Bitte gib deinen Namen ein!", "Bitte gib einen Song-Wunsch ein!",
                              "Bitte gib einen alternativen Song-Wunsch ein!", "Gib bitte ein paar Grüße ein!"}));
        // Messages stay while typing and change only with the next press.
        box.field(WunschField::Name)->setText(QStringLiteral("Jo"));
        QCOMPARE(box.errors().first(), QStringLiteral("Bitte gib deinen Namen ein!"));
        box.pressSend();
        // "Jo" has two characters, so the complaint moves from the missing name to the minimum of
        // three.
        QCOMPARE(box.errors().first(), QStringLiteral("Bitte gib mindestens 3 Zeichen ein!"));
        // A request would reach the server in its own time: proving none comes takes a real wait.
        QTest::qWait(200);
        QVERIFY(_server.requests().isEmpty());
        QVERIFY(!box.state().sending());
        QCOMPARE(box.shownMessages(), QStringList());
    }

    void successEmptiesTheFields()
    {
        // The delay keeps the request under way long enough to see the sending state and the
        // progress message. The word sits in the middle of HTML, so the answer has to be searched
        // for it, not compared as a whole.
        _server.respondWith(CannedResponse{.contentType = "text/html; charset=UTF-8",
                                           .body = "<p>Wunsch Erfolgreich eingetragen</p>",
                                           .delay = 300ms});
        Box box(endpoint());
        box.setOpen(true);
        box.fillValid();
        box.pressSend();
        QVERIFY(box.state().sending());
        QCOMPARE(box.messages.currentText(), progress);

        QTRY_COMPARE(box.messages.currentText(), success);
        // The number reads as alpha, red, green, blue: FF is opaque, then 06, D6 and A0.
        QCOMPARE(box.messageBackground(), QColor::fromRgba(0xFF06D6A0));
        QCOMPARE(box.shownMessages(), (QStringList{progress, success}));
        QCOMPARE(box.texts(), (QStringList{"", "", "", ""}));
        QCOMPARE(box.errors(), (QStringList{"", "", "", ""}));
        QVERIFY(!box.state().sending());

        QCOMPARE(_server.requests().size(), 1);
        const RecordedRequest &request = _server.requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, QByteArray("/app/sendwunsch.php"));
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
        QCOMPARE(request.body, expectedBody());
    }

    // "Diesen Titel wünschen" from the history: the title goes into "Song-Wunsch" as the station
    // sent it, the keyboard into the first empty field, and nothing is sent until "Senden".
    void aWishedTitleFillsTheFormAndSendsNothing_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<int>("focused"); // the field's index; 4 for "Senden"
        QTest::newRow("empty form") << QStringList{"", "", "", ""} << 0;
        // The wish itself fills index 1, so with a name given the first field still empty is index
        // 2. With an empty form it is the name, index 0, and with no gap left the focus goes to
        // the button.
        QTest::newRow("name given") << QStringList{"Jörg", "", "", ""} << 2;
        QTest::newRow("another wish replaced") << QStringList{"Jörg", "Alter Wunsch", "", "Hallo"} << 2;
        QTest::newRow("all given") << QStringList{"Jörg", "Alter Wunsch", "Noch einer", "Hallo"} << 4;
    }

    void aWishedTitleFillsTheFormAndSendsNothing()
    {
        QFETCH(QStringList, before);
        QFETCH(int, focused);
        _server.respondWith(CannedResponse{.body = "Erfolgreich"});
        Box box(endpoint());
        box.setOpen(true);
        box.fill(before[0], before[1], before[2], before[3]);
        QVERIFY(QTest::qWaitForWindowActive(&box.window));
        // Leading spaces, an umlaut, a dash and markup would show any trimming, re-encoding or
        // reading as HTML.
        const QString title = QStringLiteral("  Ärzte – Schrei nach Liebe <b>live</b>");

        QVERIFY(box.view->wish(title));
        QStringList expected = before;
        expected[1] = title;
        QCOMPARE(box.texts(), expected);
        QWidget *target = focused < 4 ? static_cast<QWidget *>(box.field(allFields[focused])) : box.view->sendButton();
        // The focus may sit on the editor inside a TextField rather than on the field itself, so
        // an ancestor of the focused widget counts too.
        QVERIFY(target->hasFocus() || target->isAncestorOf(QApplication::focusWidget()));
        QCOMPARE(box.errors(), (QStringList{"", "", "", ""}));
        QTest::qWait(100); // a request would be on its way to the local server by now
        QCOMPARE(_server.requests().size(), 0);
    }

    void aLockedBoxTakesNoWish()
    {
        Box box(endpoint());
        // A new box is locked until the station opens it, so the wish is refused with false and
        // the fields stay as they were. The same call succeeds once the box is open.
        QVERIFY(!box.view->wish(QStringLiteral("Ein Lied")));
        QCOMPARE(box.texts(), (QStringList{"", "", "", ""}));
        box.setOpen(true);
        QVERIFY(box.view->wish(QStringLiteral("Ein Lied")));
        QCOMPARE(box.field(WunschField::Wunsch)->text(), QStringLiteral("Ein Lied"));
    }

    void textsAreSentAsTyped()
    {
        _server.respondWith(CannedResponse{.body = "Erfolgreich"});
        Box box(endpoint());
        box.setOpen(true);
        // Three spaces meet the minimum length and must arrive untrimmed. Quotes, the backslash,
        // the line break and the tab need JSON escapes, while the angle brackets and the umlaut go
        // through unchanged.
        box.fill(QStringLiteral("Änne"), QStringLiteral("   "), QStringLiteral("Say \"Hi\" \\ <b>"),
                 QStringLiteral("Zeile 1\nZeile\t2"));
        box.pressSend();
        QTRY_COMPARE(_server.requests().size(), 1);
        QCOMPARE(_server.requests().first().body,
                 QStringLiteral("{\"name\":\"Änne\",\"wunsch\":\"   \",\"alternative\":\"Say \\\"Hi\\\" \\\\ <b>\","
                                "\"gruss\":\"Zeile 1\\nZeile\\t2\"}")
                     .toUtf8());
    }

    void failuresKeepTheTexts_data()
    {
        QTest::addColumn<CannedResponse>("response");
        // Each answer misses one condition for success: the exact word with its capital E, a good
        // status, or a body that decodes. The status alone is not enough, and neither is the word.
        QTest::newRow("200 without the word") << CannedResponse{.contentType = "text/plain", .body = "Fehler: voll"};
        QTest::newRow("word in lower case") << CannedResponse{.contentType = "text/plain", .body = "erfolgreich"};
        QTest::newRow("500 with the word")
            << CannedResponse{.status = 500, .contentType = "text/plain", .body = "Erfolgreich"};
        // The bytes FF and FE never occur in valid UTF-8, so this body counts as a failure
        // although it begins with the right word.
        QTest::newRow("body that does not decode")
            << CannedResponse{.contentType = "application/json", .body = "Erfolgreich \xff\xfe"};
        // Status 0 is no HTTP status; the test takes it as the sign to close the server before
        // sending.
        QTest::newRow("no server") << CannedResponse{.status = 0, .body = {}};
    }

    void failuresKeepTheTexts()
    {
        QFETCH(CannedResponse, response);
        _server.respondWith(response);
        if (response.status == 0) {
            _server.close();
        }
        Box box(endpoint());
        box.setOpen(true);
        box.fillValid();
        const QStringList typed = box.texts();
        box.pressSend();
        QCOMPARE(box.messages.currentText(), progress);
        QTRY_COMPARE(box.messages.currentText(), failure);
        QCOMPARE(box.messageBackground(), QColor::fromRgba(0xFFEF476F));
        QCOMPARE(box.shownMessages(), (QStringList{progress, failure}));
        QCOMPARE(box.texts(), typed);
        QVERIFY(!box.state().sending());

        // The listener can send again at once.
        box.pressSend();
        QVERIFY(box.state().sending());
        QTRY_VERIFY(!box.state().sending());
        // Both presses reach a running server, which makes two requests. With the server closed
        // nothing can be recorded, yet the sending state must still end.
        QCOMPARE(_server.requests().size(), response.status == 0 ? 0 : 2);
    }

    void twoQuickPressesSendOneRequest()
    {
        // The delay holds the first request open while the second click arrives. That click must
        // neither send nor show a second progress message.
        _server.respondWith(CannedResponse{.body = "Erfolgreich", .delay = 500ms});
        Box box(endpoint());
        box.setOpen(true);
        box.fillValid();
        box.pressSend();
        box.pressSend();
        QTRY_COMPARE(box.messages.currentText(), success);
        QCOMPARE(_server.requests().size(), 1);
        QCOMPARE(box.shownMessages(), (QStringList{progress, success}));
    }

    void aServerThatNeverAnswersCountsAsFailure()
    {
        _server.respondWith(CannedResponse{.body = {}, .neverAnswer = true});
        Box box(endpoint(), 700ms);
        box.setOpen(true);
        box.fillValid();
        box.pressSend();
        // The network runs in real time and the limit on the fake clock. Waiting for the request
        // first makes sure it is under way before the clock moves.
        QTRY_COMPARE(_server.requests().size(), 1);
        // Stops at 699 ms, where the request must still be running; the next millisecond reaches
        // the limit of 700. This pins the limit from both sides without a real wait.
        box.clock.advance(700ms - 1ms);
        QVERIFY(box.state().sending());
        box.clock.advance(1ms);
        QTRY_COMPARE(box.messages.currentText(), failure);
        QVERIFY(!box.state().sending());
        QCOMPARE(box.texts()[1], QStringLiteral("Bohemian Rhapsody"));
    }

    void aRequestGoesOnWhileTheBoxLocks()
    {
        // The delay makes the answer arrive after the box has locked. The success is still
        // reported and the fields are emptied, though the box stays locked.
        _server.respondWith(CannedResponse{.body = "Erfolgreich", .delay = 400ms});
        Box box(endpoint());
        box.setOpen(true);
        box.fillValid();
        box.pressSend();
        box.setOpen(false);
        QTRY_COMPARE(box.messages.currentText(), success);
        QCOMPARE(box.texts(), (QStringList{"", "", "", ""}));
        QVERIFY(box.state().locked());
    }

    void aBoxThatGoesMidRequestReportsNothing()
    {
        _server.respondWith(CannedResponse{.body = {}, .neverAnswer = true});
        Box box(endpoint());
        box.setOpen(true);
        box.fillValid();
        box.pressSend();
        QTRY_COMPARE(_server.requests().size(), 1);
        // Deleting a child takes it out of its parent's list, so the window does not delete it a
        // second time. The pointer is cleared because it would dangle.
        delete box.view;
        box.view = nullptr;
        // The box's end aborts the request: the client hangs up, and the flow has ended.
        QTRY_COMPARE(_server.openConnections(), 0);
        // The wait above kept the event loop running, so a failure reported on the way out would
        // have been recorded by now.
        QVERIFY(!box.shownMessages().contains(failure));
    }

    void layout()
    {
        Box box(endpoint());
        box.setOpen(true);
        QVERIFY(QTest::qWaitForWindowExposed(&box.window));
        TextField *gruss = box.field(WunschField::Gruss);
        QCOMPARE(gruss->lines(), 4);
        for (WunschField which : {WunschField::Name, WunschField::Wunsch, WunschField::Alternative}) {
            QCOMPARE(box.field(which)->lines(), 1);
        }
        QCOMPARE(box.field(WunschField::Alternative)->label(), QStringLiteral("Alternativer Song-Wunsch"));
        QCOMPARE(gruss->label(), QStringLiteral("Grüße"));
        QCOMPARE(box.view->sendButton()->text(), QStringLiteral("Senden"));
        // Enter in a field does not send.
        box.fillValid();
        // Return goes straight to the editor of a form that is valid and open, so nothing but the
        // key handling keeps it from sending.
        box.field(WunschField::Name)->editor()->setFocus();
        QTest::keyClick(box.field(WunschField::Name)->editor(), Qt::Key_Return);
        // A request would reach the server in its own time: proving none comes takes a real wait.
        QTest::qWait(200);
        QVERIFY(_server.requests().isEmpty());
        QVERIFY(!box.state().sending());
    }

private:
    // The URL comes from the server rather than a constant; the path is the one
    // successEmptiesTheFields() expects in the recorded request.
    QUrl endpoint() const { return _server.url(QStringLiteral("/app/sendwunsch.php")); }

    TestHttpServer _server;
};

// Widgets need a QApplication, which this main function creates. The moc file is included below
// because the class with Q_OBJECT is defined in a source file.
QTEST_MAIN(TestWunschbox)
#include "test_wunschbox.moc"
