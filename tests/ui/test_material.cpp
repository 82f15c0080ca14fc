/*
 * Drives the Material-style controls as a user would and checks painted pixels, signals, size
 * hints and accessibility state. A control is usually created as a child of a Host window, shown,
 * then clicked or typed at through real window events, and its picture is compared with the
 * colours of the dark or light scheme. Positions are mostly fixed pixel offsets worked out from a
 * control's geometry, so a change of layout in a control needs the matching numbers here changed
 * too. Slots ending in _data supply the rows for the slot of the same name without that ending.
 * Timed messages run on a fake clock, while animations are waited for with the QTRY macros.
 */
#include "fakeclock.h"
#include "ui/colorschemes.h"
#include "ui/material/iconbutton.h"
#include "ui/material/materialicons.h"
#include "ui/material/materialpainting.h"
#include "ui/material/materialslider.h"
#include "ui/material/optionrow.h"
#include "ui/material/raisedbutton.h"
#include "ui/material/snackbarhost.h"
#include "ui/material/switch.h"
#include "ui/material/textfield.h"
#include "uitestsupport.h"

#include <QAccessible>
#include <QFontInfo>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRawFont>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>

using namespace std::chrono_literals;

using namespace UiTest;

namespace {
// A window in one of the two themes that holds the control under test.
struct Host {
    // The palette is set on the window only. Controls made with this window as parent inherit it,
    // so a test picks the theme once, here.
    explicit Host(bool dark, QSize size = {400, 200})
    {
        window.setPalette(paletteFor(dark ? darkTheme() : lightTheme()));
        window.setAutoFillBackground(true);
        window.resize(size);
    }

    // Must run before click() or hoverAway(), because windowHandle() is null until the window has
    // been created natively. A failed QVERIFY in here records the failure but returns only from
    // show(), so the calling test carries on.
    void show()
    {
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        hoverAway();
    }

    // Puts the pointer in the window's corner, so no control shows its hover layer.
    void hoverAway() { QTest::mouseMove(window.windowHandle(), QPoint(window.width() - 1, window.height() - 1)); }

    // A click where the listener would click: on the window, at a point of the widget.
    void click(QWidget *widget, QPoint at)
    {
        // The event goes to the window and not straight to the widget, so Qt decides which child
        // lies under the point. That is what lets tests notice a click that misses a control's
        // shape or is caught by something on top of it.
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, widget->mapTo(&window, at));
    }

    // Parent of the controls under test, which are created with new and never deleted by hand:
    // they go when the Host leaves the test's scope.
    QWidget window;
};
} // namespace

// Qt Test calls the private slots one after another, once per data row where there are rows. Tests
// that need a window build their own Host, so focus, palette and pointer state set on one window
// do not carry over to the next.
class TestMaterial : public QObject {
    Q_OBJECT

private slots:
    void fontsAreLoadedFromTheSystemPackages()
    {
        const QFont icons = materialIconFont(24);
        // QFontInfo describes the font that was really matched, not the one asked for, so a
        // substitute for a missing font fails here.
        QCOMPARE(QFontInfo(icons).family(), QStringLiteral("Material Icons"));
        QCOMPARE(QFontInfo(icons).pixelSize(), 24);
        QVERIFY(QFontInfo(robotoFont(14)).family().startsWith(QStringLiteral("Roboto")));
        QCOMPARE(QFontInfo(robotoFont(14, QFont::Medium)).weight(), int(QFont::Medium));
        for (const auto &[name, codepoint] :
             std::initializer_list<std::pair<const char *, char32_t>>{{"open_in_browser", 0xe89d},
                                                                      {"pause", 0xe034},
                                                                      {"play_arrow", 0xe037},
                                                                      {"lock", 0xe897},
                                                                      {"refresh", 0xe5d5},
                                                                      {"dark_mode", 0xe51c},
                                                                      {"light", 0xf02a},
                                                                      {"history", 0xe889}}) {
            const QString glyph = materialIcon(QLatin1String(name));
            // The icon must come back as exactly one code point, not as its name. The next check
            // then asks the matched font itself for that character, since a correct code point
            // would still draw nothing useful without a glyph.
            QCOMPARE(glyph, QString::fromUcs4(&codepoint, 1));
            QVERIFY2(QRawFont::fromFont(icons).supportsCharacter(codepoint), name);
        }
        // An unknown name yields an empty string and not the name as text.
        QVERIFY(materialIcon(QStringLiteral("no_such_icon")).isEmpty());
    }

    void raisedButtonSitsOnTheSurfaceContainer_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QColor>("container");
        QTest::newRow("dark") << true << QColor::fromRgba(0xFF313131);
        QTest::newRow("light") << false << QColor::fromRgba(0xFFCFCFCF);
    }

    void raisedButtonSitsOnTheSurfaceContainer()
    {
        QFETCH(bool, dark);
        QFETCH(QColor, container);
        Host host(dark);
        auto *button =
            new RaisedButton(QStringLiteral("open_in_browser"), QStringLiteral("Ab zur Website"), &host.window);
        button->move(20, 20);
        button->resize(button->sizeHint());
        host.show();

        const QMargins m = RaisedButton::shadowMargins();
        // The widget is larger than the visible button by the shadow margins, so the 40 pixels of
        // the surface are what remains after taking off top and bottom.
        QCOMPARE(button->height() - m.top() - m.bottom(), 40);
        const QRect surface = button->rect().marginsRemoved(m);
        // Inside the rounded left end, before the icon.
        COMPARE_COLOR(pixel(button, QPointF(surface.left() + 8, surface.center().y())), container);
        // The label and icon are drawn in the primary colour.
        QVERIFY(countNear(button, darkScheme().primary, surface) > 40);
        QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);

        // The spy is attached after the button is set up, so its count covers just the two clicks
        // below: the first on the surface, the second on the widget's last pixel row, which
        // belongs to the lower shadow margin.
        QSignalSpy clicked(button, &QAbstractButton::clicked);
        host.click(button, surface.center());
        QCOMPARE(clicked.count(), 1);
        // The shadow around the surface is not part of the button.
        host.click(button, QPoint(surface.center().x(), button->height() - 1));
        QCOMPARE(clicked.count(), 1);
    }

    // The shadow is painted once and copied from then on: the copy must land on the same pixels
    // as painting it there would, at every size, level and fraction of a pixel, again and again,
    // and a second shadow must not be taken for the first.
    void aShadowLooksTheSameFromItsCopy_data()
    {
        QTest::addColumn<QRectF>("surface");
        QTest::addColumn<int>("level");
        QTest::newRow("button") << QRectF(3, 2, 160, 40) << 1;
        QTest::newRow("button, hovered") << QRectF(3, 2, 160, 40) << 2;
        // The fraction .37 puts the edges between pixels, so a copy that was snapped to whole
        // pixels would show up as a difference.
        QTest::newRow("slider handle between pixels") << QRectF(40.37, 10, 20, 20) << 1;
        QTest::newRow("snackbar, half a pixel down") << QRectF(8, 6.5, 300, 48) << 3;
    }

    void aShadowLooksTheSameFromItsCopy()
    {
        QFETCH(QRectF, surface);
        QFETCH(int, level);
        // Half the shorter side gives fully rounded ends: 20 for the 160 by 40 button, 10 for the
        // handle, which makes it a circle, and 24 for the 300 by 48 snackbar.
        const qreal radius = qMin(surface.width(), surface.height()) / 2;
        // Paints the same shadow on a fresh image either way. The two results differ only in the
        // route taken, which the opacity selects: 1.0 allows the copy, and 0.9999 forces direct
        // painting while changing the colours by too little to matter.
        const auto painted = [&](bool copied) {
            QImage image(340, 70, QImage::Format_ARGB32_Premultiplied);
            image.fill(lightScheme().surface);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            // A faint fade is painted ring by ring, never from a copy.
            painter.setOpacity(copied ? 1.0 : 0.9999);
            MaterialPaint::elevationShadow(painter, surface, radius, level);
            return image;
        };
        const QImage direct = painted(false);
        // Two rounds, so that a copy being used again is compared as well as one that may just
        // have been made.
        for (int time = 0; time < 2; ++time) {
            const QImage copy = painted(true);
            int worst = 0;
            for (int y = 0; y < copy.height(); ++y) {
                for (int x = 0; x < copy.width(); ++x) {
                    const QRgb a = copy.pixel(x, y);
                    const QRgb b = direct.pixel(x, y);
                    // Keeps the largest difference of a single channel over the whole image, so
                    // one badly placed edge pixel is enough to fail and cannot be averaged away.
                    worst = std::max(
                        {worst, qAbs(qRed(a) - qRed(b)), qAbs(qGreen(a) - qGreen(b)), qAbs(qBlue(a) - qBlue(b))});
                }
            }
            // A difference of up to 2 out of 255 is allowed for rounding, as blending a stored
            // image and painting directly do not round alike.
            QVERIFY2(worst <= 2, qPrintable(QStringLiteral("a channel differs by %1").arg(worst)));
        }
        // The shadow darkens the background below the surface.
        QVERIFY(qGray(direct.pixel(int(surface.center().x()), int(surface.bottom()) + 1))
                < qGray(lightScheme().surface.rgb()));
    }

    void iconButtonIsAPrimaryCircle()
    {
        Host host(true);
        auto *button = new IconButton(QStringLiteral("play_arrow"), &host.window);
        button->move(10, 10);
        button->resize(button->sizeHint());
        host.show();
        QCOMPARE(button->size(), QSize(40, 40));
        // Between the icon and the rim.
        COMPARE_COLOR(pixel(button, QPointF(20, 4)), darkScheme().primary);
        QVERIFY(countNear(button, darkScheme().onPrimary) > 20);
        // The corners lie outside the circle.
        COMPARE_COLOR(pixel(button, QPointF(1, 1)), darkScheme().surface);

        // Set while the button is already visible, so the next pixel check also shows that a new
        // fill colour takes effect without any further call.
        button->setFillColor(QColor::fromRgba(0xFF06D6A0));
        COMPARE_COLOR(pixel(button, QPointF(20, 4)), QColor::fromRgba(0xFF06D6A0));
        button->setIconSize(48);
        // The hint is the icon size plus 16, so 48 gives 64. Nothing here resizes the button to
        // it, so the clicks below still land on a widget of 40 by 40.
        QCOMPARE(button->sizeHint(), QSize(64, 64));

        QSignalSpy clicked(button, &QAbstractButton::clicked);
        host.click(button, QPoint(20, 20));
        QCOMPARE(clicked.count(), 1);
        // The point (1, 1) is inside the widget's rectangle but about 27 pixels from the centre,
        // beyond the circle's radius of 20, so the count must stay at 1.
        host.click(button, QPoint(1, 1));
        QCOMPARE(clicked.count(), 1);
    }

    // The ring takes the primary colour in the room kept for it, turns, and its animation runs
    // only while the ring is busy and shown.
    void iconButtonTurnsABusyRingOnlyWhileShown()
    {
        Host host(true);
        auto *button = new IconButton(QStringLiteral("pause"), &host.window);
        // A fill apart from the primary colour, so the ring stands out from it.
        button->setFillColor(QColor::fromRgba(0xFF06D6A0));
        // Reserving the room is separate from being busy. It is done before the size hint is read,
        // so the button already has its full size and does not grow when the ring appears.
        button->setBusyRingReserved(true);
        button->move(10, 10);
        button->resize(button->sizeHint());
        host.show();
        // The room is needed on each side, hence twice in the width and height. The circle's own
        // coordinates shift by it once, which is why the fill is sampled at room + 20 and room + 4
        // instead of 20 and 4.
        const int room = IconButton::busyRingGap + IconButton::busyRingWidth;
        QCOMPARE(button->size(), QSize(40 + 2 * room, 40 + 2 * room));
        // The circle keeps its size inside the room.
        COMPARE_COLOR(pixel(button, QPointF(room + 20, room + 4)), QColor::fromRgba(0xFF06D6A0));
        // The animation is found as a child object of the button. The test relies on it being
        // parented there and on the first match being the ring's.
        auto *spin = button->findChild<QAbstractAnimation *>();
        QVERIFY(spin);
        QCOMPARE(spin->state(), QAbstractAnimation::Stopped);
        // With the fill set to another colour, a primary pixel can come only from the ring, so a
        // count of zero means that no ring is drawn.
        QCOMPARE(countNear(button, darkScheme().primary), 0);

        button->setBusy(true);
        QCOMPARE(spin->state(), QAbstractAnimation::Running);
        QTRY_VERIFY(countNear(button, darkScheme().primary) > 20);
        const QImage before = button->grab().toImage();
        // Keeps grabbing until the picture differs from the earlier one. A running animation state
        // alone would not prove that the ring is repainted as it turns.
        QTRY_VERIFY(button->grab().toImage() != before);

        // Hiding the window must stop the animation although the button stays busy. Showing it
        // again resumes it without a second setBusy(true), so the busy flag has to outlive the
        // hiding.
        host.window.hide();
        QCOMPARE(spin->state(), QAbstractAnimation::Stopped);
        host.window.show();
        QCOMPARE(spin->state(), QAbstractAnimation::Running);

        button->setBusy(false);
        QCOMPARE(spin->state(), QAbstractAnimation::Stopped);
        QCOMPARE(countNear(button, darkScheme().primary), 0);
    }

    void sliderShowsAndTakesTheValue()
    {
        Host host(true);
        auto *slider = new MaterialSlider(&host.window);
        slider->setGeometry(0, 0, 240, 40);
        host.show();
        QSignalSpy changed(slider, &MaterialSlider::movedTo);

        slider->setFraction(0.25);
        QCOMPARE(slider->fraction(), 0.25);
        // movedTo reports moves made by the user. Setting the value from code stays silent, so a
        // caller may do so from a handler of movedTo without setting off another signal.
        QCOMPARE(changed.count(), 0);
        // Values out of range are clamped and not refused: 7 becomes 1.0.
        slider->setFraction(7);
        QCOMPARE(slider->fraction(), 1.0);
        slider->setFraction(0.5);

        // Track from x 20 to 220: active primary left of the handle, surface container right.
        COMPARE_COLOR(pixel(slider, QPointF(40, 20)), darkScheme().primary);
        COMPARE_COLOR(pixel(slider, QPointF(200, 20)), darkScheme().surfaceContainer);

        // The track is 200 pixels long and starts at 20, so a click at 170 means (170 - 20) / 200
        // = 0.75. The tolerance of 0.01 is two pixels on this track.
        host.click(slider, QPoint(170, 20));
        QCOMPARE(changed.count(), 1);
        QVERIFY(qAbs(changed.last().first().toDouble() - 0.75) < 0.01);
        QCOMPARE(slider->fraction(), changed.last().first().toDouble());
        // The click left the pointer on the handle. It has to go before the next sample, or a
        // hover layer around the handle could tint the pixel.
        host.hoverAway();
        // At 0.5 the handle stood at 120 and this point lay to its right; with the handle at 170
        // it must now have the active colour.
        COMPARE_COLOR(pixel(slider, QPointF(150, 20)), darkScheme().primary);

        // Dragging past the end stops at 1.
        const QPoint start = slider->mapTo(&host.window, QPoint(170, 20));
        QTest::mousePress(host.window.windowHandle(), Qt::LeftButton, {}, start);
        // The pointer ends at x 370, outside the slider's 240 pixels but still in the window. The
        // unclamped value would be (370 - 20) / 200 = 1.75.
        QTest::mouseMove(host.window.windowHandle(), start + QPoint(200, 0));
        QTest::mouseRelease(host.window.windowHandle(), Qt::LeftButton, {}, start + QPoint(200, 0));
        QCOMPARE(slider->fraction(), 1.0);
        QCOMPARE(changed.last().first().toDouble(), 1.0);

        slider->setFocus();
        QTest::keyClick(slider, Qt::Key_Left);
        // One arrow key moves by 0.05, from 1.0 to 0.95. The comparison leaves room for
        // floating-point error.
        QVERIFY(qAbs(slider->fraction() - 0.95) < 1e-9);
        QTest::keyClick(slider, Qt::Key_Home);
        QCOMPARE(slider->fraction(), 0.0);
        const int before = changed.count();
        // At 0 there is nowhere left to go, and a key that changes nothing must not send a signal.
        QTest::keyClick(slider, Qt::Key_Left);
        QCOMPARE(changed.count(), before);
    }

    void textFieldHoldsTextAndShowsItsError_data()
    {
        QTest::addColumn<int>("lines");
        QTest::newRow("one line") << 1;
        QTest::newRow("four lines") << 4;
    }

    void textFieldHoldsTextAndShowsItsError()
    {
        QFETCH(int, lines);
        Host host(false, {400, 300});
        auto *field = new TextField(QStringLiteral("Grüße"), lines, &host.window);
        // The height is the hint without an error, since none is set yet. It becomes fieldBottom
        // below, the base from which the error line is measured.
        field->setGeometry(10, 10, 300, field->sizeHint().height());
        host.show();
        QSignalSpy changed(field, &TextField::textChanged);

        field->setText(QStringLiteral("Hallo"));
        QCOMPARE(field->text(), QStringLiteral("Hallo"));
        // Unlike the slider's movedTo, textChanged is also sent when the text is set from code,
        // once per change.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.last().first().toString(), QStringLiteral("Hallo"));

        const QColor error = lightScheme().error;
        const int fieldBottom = field->height();
        QCOMPARE(countNear(field, error), 0);
        field->setErrorText(QStringLiteral("Bitte gib mindestens 3 Zeichen ein!"));
        QCOMPARE(field->errorText(), QStringLiteral("Bitte gib mindestens 3 Zeichen ein!"));
        // The error line is added under the field.
        QCOMPARE(field->sizeHint().height(), fieldBottom + 20);
        // No layout manages the field here, so the test has to give it the additional height
        // itself. Without this the error line would lie outside the widget and could not be
        // grabbed.
        field->resize(field->width(), field->sizeHint().height());
        const QRect errorLine(0, fieldBottom, field->width(), 20);
        // Polled and not checked once, because the error colour need not be there in full right
        // after the call. The same goes for its disappearance further down.
        QTRY_VERIFY(countNear(field, error, errorLine) > 30);
        // The outline turns to the error colour as well.
        QVERIFY(countNear(field, error, QRect(0, 8, field->width(), fieldBottom - 8)) > 100);
        field->setErrorText(QString());
        QCOMPARE(field->sizeHint().height(), fieldBottom);
        QTRY_COMPARE(countNear(field, error), 0);

        // Typing goes into the field, also characters beyond ASCII.
        field->setText(QString());
        field->editor()->setFocus();
        QTest::keyClicks(field->editor(), "Ab");
        // keyClicks takes plain char text, so the umlaut is sent as the text of a key event with
        // no key code of its own.
        QTest::sendKeyEvent(QTest::Click, field->editor(), Qt::Key_unknown, QStringLiteral("ü"), Qt::NoModifier);
        QCOMPARE(field->text(), QStringLiteral("Abü"));
        QTest::keyClick(field->editor(), Qt::Key_Return);
        // Return inserts a line break only in the field with several lines; the one-line field
        // leaves its text alone.
        QCOMPARE(field->text(), lines > 1 ? QStringLiteral("Abü\n") : QStringLiteral("Abü"));
        QCOMPARE(qobject_cast<QPlainTextEdit *>(field->editor()) != nullptr, lines > 1);
    }

    void multiLineFieldShowsExactlyItsLines()
    {
        Host host(true, {400, 400});
        auto *one = new TextField(QStringLiteral("Name"), 1, &host.window);
        auto *four = new TextField(QStringLiteral("Grüße"), 4, &host.window);
        const int lineSpacing = QFontMetrics(four->editor()->font()).lineSpacing();
        four->resize(300, four->sizeHint().height());
        QCOMPARE(four->editor()->height(), 4 * lineSpacing);
        // Both fields share the same surroundings, and the one-line field counts 24 pixels for its
        // text. With a line spacing of 19, for example, four lines take 76 and the field is 52
        // taller.
        QCOMPARE(four->sizeHint().height() - one->sizeHint().height(), 4 * lineSpacing - 24);
        QCOMPARE(one->sizeHint().height(), 8 + 56);
    }

    void optionRowTogglesOncePerClick()
    {
        // Wide enough for the whole German label on one line, which the size checks below start
        // from.
        Host host(true, {700, 160});
        auto *row = new OptionRow(QStringLiteral("Fenster minimieren anstatt es zu schließen"), &host.window);
        row->move(20, 20);
        row->resize(row->sizeHint());
        host.show();
        QSignalSpy clicked(row, &OptionRow::clicked);
        QCOMPARE(row->cursor().shape(), Qt::PointingHandCursor);

        row->setChecked(true);
        QVERIFY(row->isChecked());
        // Setting the state from code sends no clicked signal, so the count below starts with the
        // first real click.
        QCOMPARE(clicked.count(), 0);
        // Ticked: the box is filled with the primary colour.
        COMPARE_COLOR(pixel(row, QPointF(13, 13)), darkScheme().primary);

        host.click(row, QPoint(20, 20)); // the box
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(clicked.last().first().toBool(), false);
        QVERIFY(!row->isChecked());
        host.hoverAway();
        COMPARE_COLOR(pixel(row, QPointF(20, 20)), darkScheme().surface);

        host.click(row, QPoint(row->width() - 30, 20)); // the text
        QCOMPARE(clicked.count(), 2);
        QCOMPARE(clicked.last().first().toBool(), true);
        QVERIFY(row->isChecked());

        // At its size hint the text is on one line; narrower, it wraps at word breaks and the
        // row grows to hold its lines, but it is never narrower than its longest word.
        const QFontMetrics metrics(row->font());
        // The 40 on top of the text's width is the part of the row that the box takes up, and the
        // width checks below add it for the same reason.
        QVERIFY(row->sizeHint().width() >= metrics.horizontalAdvance(row->text()) + 40);
        QCOMPARE(row->sizeHint().height(), 40);
        QCOMPARE(row->heightForWidth(row->sizeHint().width()), 40);
        QVERIFY(row->minimumSizeHint().width() >= metrics.horizontalAdvance(QStringLiteral("minimieren")) + 40);
        // Together with the line above this pins the minimum between one word and two:
        // "minimieren" must fit, "Fenster minimieren" must not.
        QVERIFY(row->minimumSizeHint().width() < metrics.horizontalAdvance(QStringLiteral("Fenster minimieren")) + 40);
        // At that width "Fenster", "minimieren", "anstatt" and "schließen" each need a line of
        // their own, so there are at least four lines.
        QVERIFY(row->heightForWidth(row->minimumSizeHint().width()) >= 4 * metrics.lineSpacing());
        row->resize(row->minimumSizeHint().width(), row->heightForWidth(row->minimumSizeHint().width()));
        // The row has grown, and the new area has to take clicks too. The state was ticked after
        // the second click, so the third one clears it.
        host.click(row, QPoint(row->width() - 10, row->height() - 10)); // the last line of the text
        QCOMPARE(clicked.count(), 3);
        QVERIFY(!row->isChecked());
    }

    void switchPaintsItsColoursPerState()
    {
        Host host(false, {200, 100});
        auto *toggle = new Switch(&host.window);
        toggle->move(10, 10);
        toggle->resize(toggle->sizeHint());
        const QColor thumbOn = QColor::fromRgba(0xFFD60036), thumbOff = QColor::fromRgba(0xFF9E9E9E);
        const QColor trackOn = QColor::fromRgba(0xFF370617), trackOff = QColor::fromRgba(0xFFBDBDBD);
        toggle->setThumbColors(thumbOn, thumbOff);
        toggle->setTrackColors(trackOn, trackOff);
        toggle->setTrackOutlineColors(Qt::transparent, Qt::transparent);
        toggle->setThumbIcons(QStringLiteral("dark_mode"), QStringLiteral("light"));
        // Done before the window is shown and before the spy exists, so the first samples see the
        // thumb in its final place for the checked state.
        toggle->setChecked(true);
        host.show();
        QSignalSpy clicked(toggle, &Switch::clicked);

        // Ten pixels to the right of the centre is still on the thumb but beside its icon. It is a
        // function because the thumb moves, so the point has to be worked out anew for each
        // sample.
        const auto thumbRing = [toggle] { return toggle->thumbCentre() + QPointF(10, 0); };
        COMPARE_COLOR(pixel(toggle, thumbRing()), thumbOn);
        COMPARE_COLOR(pixel(toggle, toggle->trackSample(true)), trackOn);
        // The icon is drawn on the thumb in the theme's onPrimary.
        QVERIFY(countNear(toggle, lightScheme().onPrimary) > 10);

        host.click(toggle, toggle->rect().center());
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(clicked.last().first().toBool(), false);
        QVERIFY(!toggle->isChecked());
        // isChecked() changes at once, but the thumb slides, so its position is waited for: 20
        // when off and 40 when on. Sampling colours earlier could hit the thumb halfway.
        QTRY_COMPARE(toggle->thumbCentre().x(), 20.0);
        host.hoverAway();
        COMPARE_COLOR(pixel(toggle, thumbRing()), thumbOff);
        COMPARE_COLOR(pixel(toggle, toggle->trackSample(false)), trackOff);
        // No outline: the track's edge carries the track colour.
        COMPARE_COLOR(pixel(toggle, QPointF(toggle->width() / 2.0, 5)), trackOff);

        host.click(toggle, toggle->rect().center());
        QCOMPARE(clicked.count(), 2);
        QVERIFY(toggle->isChecked());
        QTRY_COMPARE(toggle->thumbCentre().x(), 40.0);

        toggle->setChecked(false);
        QCOMPARE(clicked.count(), 2);
        // Compared without waiting: a change from code puts the thumb in place immediately and, as
        // the line above shows, sends no signal.
        QCOMPARE(toggle->thumbCentre().x(), 20.0);
    }

    void snackbarsQueueAndCanBeRemoved()
    {
        // Declared before the snackbar host that uses it, so it is destroyed after it. The host of
        // the bars is likewise destroyed before the window it works on.
        FakeClock clock;
        Host host(true, {500, 300});
        SnackbarHost snackbars(&host.window, clock);
        host.show();
        QVERIFY(snackbars.currentText().isEmpty());

        snackbars.show(QStringLiteral("Wunsch wird gesendet..."), 4s);
        // The second message waits behind the first and does not replace it, so the current text
        // is still the first one.
        snackbars.show(QStringLiteral("Wunsch erfolgreich gesendet!"), 300ms, QColor::fromRgba(0xFF06D6A0));
        QCOMPARE(snackbars.currentText(), QStringLiteral("Wunsch wird gesendet..."));

        // A guarded pointer, because removing the message may delete its widget. The check after
        // removeCurrent() accepts either a deleted or a hidden bar.
        QPointer<QWidget> bar = snackbars.currentWidget();
        QVERIFY(bar);
        QVERIFY(bar->isVisible());
        // Along the bottom edge, centred, in the inverse surface colour.
        const QRect geometry = bar->geometry();
        // In a window 300 high, the bar's bottom must lie between 271 and 299. The check on the
        // centre allows one pixel for halving odd widths.
        QVERIFY(geometry.bottom() < host.window.height() && geometry.bottom() > host.window.height() - 30);
        QVERIFY(qAbs(geometry.center().x() - host.window.width() / 2) <= 1);
        const QImage window = host.window.grab().toImage();
        COMPARE_COLOR(window.pixelColor(geometry.left() + 8, geometry.center().y()), darkTheme().inverseSurface);
        QVERIFY(countNear(bar, darkTheme().onInverseSurface) > 30);

        snackbars.removeCurrent();
        QCOMPARE(snackbars.currentText(), QStringLiteral("Wunsch erfolgreich gesendet!"));
        QVERIFY(bar.isNull() || !bar->isVisible());
        QWidget *success = snackbars.currentWidget();
        COMPARE_COLOR(pixel(success, QPointF(10, success->height() / 2.0)), QColor::fromRgba(0xFF06D6A0));
        // Its time runs out by itself, counted from when it showed.
        clock.advance(300ms - 1ms);
        QCOMPARE(snackbars.currentText(), QStringLiteral("Wunsch erfolgreich gesendet!"));
        clock.advance(1ms);
        QVERIFY(snackbars.currentText().isEmpty());
        QVERIFY(!snackbars.currentWidget());

        // Nothing queued: removing is harmless.
        snackbars.removeCurrent();
        QVERIFY(snackbars.currentText().isEmpty());
    }

    void snackbarLeavesTheContentClickable()
    {
        Host host(true, {500, 300});
        auto *button = new RaisedButton(QString(), QStringLiteral("Unten"), &host.window);
        button->resize(button->sizeHint());
        // Places the button where the bar will appear, centred and with its bottom edge at 300 -
        // 16 + 4 = 288. The intersection check below makes sure that they really overlap, as the
        // click would prove nothing otherwise.
        button->move((500 - button->width()) / 2, 300 - 16 - button->height() + 4);
        FakeClock clock;
        SnackbarHost snackbars(&host.window, clock);
        host.show();
        // The fake clock is never advanced in this test, so the bar is still up when the button is
        // clicked, however slowly the test runs.
        snackbars.show(QStringLiteral("Eine Nachricht"), 10s);
        QVERIFY(snackbars.currentWidget()->geometry().intersects(button->geometry()));

        QSignalSpy clicked(button, &QAbstractButton::clicked);
        host.click(button, button->rect().center());
        QCOMPARE(clicked.count(), 1);
    }

    // The focus layer is for the keyboard: a click or the window's activation gives focus
    // without showing it.
    void focusLayerShowsOnlyFocusFromTheKeyboard_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("shown");
        QTest::newRow("Tab") << QStringLiteral("tab") << true;
        QTest::newRow("Shift+Tab") << QStringLiteral("backtab") << true;
        QTest::newRow("click") << QStringLiteral("click") << false;
        QTest::newRow("window activation") << QStringLiteral("window") << false;
    }

    void focusLayerShowsOnlyFocusFromTheKeyboard()
    {
        QFETCH(QString, how);
        QFETCH(bool, shown);
        Host host(true, {400, 200});
        // The three sliders are created in tab order, so Tab from the first and Shift+Tab from the
        // last both arrive at the middle one.
        auto *before = new MaterialSlider(&host.window);
        before->setGeometry(0, 0, 240, 40);
        auto *slider = new MaterialSlider(&host.window);
        slider->setGeometry(0, 50, 240, 40);
        slider->setFraction(0.5);
        auto *after = new MaterialSlider(&host.window);
        after->setGeometry(0, 100, 240, 40);
        host.show();
        // Exposed is not enough here: a widget reports hasFocus() only while its window is active.
        QVERIFY(QTest::qWaitForWindowActive(&host.window));
        // Above the handle, where only its state layer would lie over the window.
        const QPointF layerSpot(120, 3);
        COMPARE_COLOR(pixel(slider, layerSpot), darkScheme().surface);

        if (how == QLatin1String("tab")) {
            before->setFocus();
            // Sent to the window and not to a slider, so that Qt's own focus handling moves the
            // focus and supplies the reason that the slider has to tell apart.
            QTest::keyClick(host.window.windowHandle(), Qt::Key_Tab);
        } else if (how == QLatin1String("backtab")) {
            after->setFocus();
            QTest::keyClick(host.window.windowHandle(), Qt::Key_Tab, Qt::ShiftModifier);
        } else if (how == QLatin1String("click")) {
            host.click(slider, QPoint(120, 20));
            // Leaves focus as the only possible cause of a layer, since the pointer would
            // otherwise still hover over the handle.
            host.hoverAway();
        } else {
            slider->setFocus(Qt::ActiveWindowFocusReason);
        }
        QVERIFY(slider->hasFocus());
        QCOMPARE(!near(pixel(slider, layerSpot), darkScheme().surface), shown);

        // Losing the focus must remove the layer again, whichever way the focus came.
        before->setFocus();
        COMPARE_COLOR(pixel(slider, layerSpot), darkScheme().surface);
    }

    // Both flip on a click completed inside them, once per click, and on Space; never while
    // disabled.
    void optionRowAndSwitchFlipOncePerClickOrSpace_data()
    {
        QTest::addColumn<bool>("isSwitch");
        QTest::newRow("option row") << false;
        QTest::newRow("switch") << true;
    }

    void optionRowAndSwitchFlipOncePerClickOrSpace()
    {
        QFETCH(bool, isSwitch);
        Host host(true, {400, 100});
        // The cast gives both branches a common type, as the two classes are related only through
        // their base.
        QAbstractButton *control = isSwitch ? static_cast<QAbstractButton *>(new Switch(&host.window))
                                            : new OptionRow(QStringLiteral("Benachrichtigungen zeigen"), &host.window);
        control->move(20, 20);
        control->resize(control->sizeHint());
        host.show();
        QSignalSpy clicked(control, &QAbstractButton::clicked);
        QWindow *window = host.window.windowHandle();
        const QPoint inside = control->mapTo(&host.window, QPoint(20, 20));

        QTest::mousePress(window, Qt::LeftButton, {}, inside);
        // Released far outside the control, so the press is abandoned and nothing flips.
        QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(390, 90));
        QCOMPARE(clicked.count(), 0);

        // A double click holds two complete clicks, so the control flips twice, from off to on and
        // back to off. Swallowing the second one would leave the count at 1.
        QTest::mouseDClick(window, Qt::LeftButton, {}, inside);
        QCOMPARE(clicked.count(), 2);
        QCOMPARE(clicked.last().first().toBool(), false);

        control->setFocus(Qt::TabFocusReason);
        QTest::keyClick(control, Qt::Key_Space);
        QCOMPARE(clicked.count(), 3);
        QCOMPARE(clicked.last().first().toBool(), true);
        // A held Space does not flip it back and forth.
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
        QApplication::sendEvent(control, &repeat);
        QCOMPARE(clicked.count(), 3);

        // A screen reader sees a check box and flips it with its toggle action, as a click does.
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(control);
        QCOMPARE(accessible->role(), QAccessible::CheckBox);
        QVERIFY(accessible->state().checkable);
        // Checked at this point because the Space press turned the control on and the repeat left
        // it so.
        QVERIFY(accessible->state().checked);
        accessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QCOMPARE(clicked.count(), 4);
        QCOMPARE(clicked.last().first().toBool(), false);
        QVERIFY(!accessible->state().checked);

        // From here on mouse, keyboard and accessibility action must all be without effect, and
        // the toggle action must also vanish from the list offered to a screen reader.
        control->setEnabled(false);
        host.click(control, QPoint(20, 20));
        QTest::keyClick(control, Qt::Key_Space);
        accessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QCOMPARE(clicked.count(), 4);
        QVERIFY(!accessible->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    }

    void controlsRepaintWhenThePaletteChanges()
    {
        Host host(true);
        auto *button =
            new RaisedButton(QStringLiteral("open_in_browser"), QStringLiteral("Ab zur Website"), &host.window);
        button->resize(button->sizeHint());
        auto *slider = new MaterialSlider(&host.window);
        slider->setGeometry(0, 100, 240, 40);
        // Puts the handle at 20 + 0.1 * 200 = 40, which leaves the point (200, 120) on the
        // inactive part of the track after the change of theme.
        slider->setFraction(0.1);
        host.show();
        // The button is never moved from (0, 0), so a point in its own coordinates can be used
        // directly on the picture of the window.
        const QPoint surfacePoint(RaisedButton::shadowMargins().left() + 8, button->height() / 2);
        COMPARE_COLOR(host.window.grab().toImage().pixelColor(surfacePoint), darkScheme().surfaceContainer);

        // Only the window gets the new palette; the controls have to follow through inheritance. A
        // control that kept colours from its creation would still show the dark ones in the
        // picture below.
        host.window.setPalette(paletteFor(lightTheme()));
        const QImage after = host.window.grab().toImage();
        COMPARE_COLOR(after.pixelColor(surfacePoint), lightScheme().surfaceContainer);
        COMPARE_COLOR(after.pixelColor(200, 120), lightScheme().surfaceContainer);
        // Right of the slider and below the button, so this is bare window and shows that the
        // background changed as well.
        COMPARE_COLOR(after.pixelColor(300, 150), lightScheme().surface);
    }
};

// Supplies main() with the application object that widgets need. The moc output is included after
// it because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(TestMaterial)
#include "test_material.moc"
