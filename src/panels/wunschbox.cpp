/*
 * Runs the song request form and posts its contents as JSON. Edits flow from the text fields into
 * the state object, which validates them on submit, sends them and clears them once accepted.
 * Validation, sending and the station's lock are announced through the one changed signal, on
 * which the widget copies texts, messages and lock back from the state. Typing emits no such
 * signal, since the field already shows the new text.
 */
#include "panels/wunschbox.h"

#include "core/detached.h"
#include "core/logging.h"
#include "panels/lockoverlay.h"
#include "station/bodydecoding.h"
#include "station/stationstatus.h"
#include "ui/material/raisedbutton.h"
#include "ui/material/snackbarhost.h"
#include "ui/material/textfield.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

using namespace std::chrono_literals;

namespace {
const QColor successBackground = QColor::fromRgba(0xFF06D6A0);
const QColor failureBackground = QColor::fromRgba(0xFFEF476F);

// One JSON string token, escaped by Qt's own writer.
QByteArray jsonString(const QString &text)
{
    // The string is written inside an array and the two brackets are cut off again: ["Eva"]
    // becomes "Eva", quotes included.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// A gap in the form that gives way, down to nothing, while the box gets less height than it
// asks for: in the smallest window the four validation messages take their room from here.
void addYieldingGap(QBoxLayout *layout, int height)
{
    layout->addSpacerItem(new QSpacerItem(0, height, QSizePolicy::Minimum, QSizePolicy::Maximum));
}

// Indexed by the numeric value of WunschField, so the order has to match the enumeration.
const std::array<QString, wunschFieldCount> fieldLabels{
    QStringLiteral("Name"),
    QStringLiteral("Song-Wunsch"),
    QStringLiteral("Alternativer Song-Wunsch"),
    QStringLiteral("Grüße"),
};

// True for status 200 with "Erfolgreich" in a body that decodes; false for every other
// answer, for no answer at all and for no answer in time.
bool requestAccepted(const HttpResult &answer)
{
    if (!answer.isOk()) {
        return false;
    }
    const auto text = decodeBody(answer.body, answer.contentType);
    return text && text->contains(QStringLiteral("Erfolgreich"));
}
} // namespace

WunschboxState::WunschboxState(const StationStatus &status, SnackbarHost &messages, QNetworkAccessManager &network,
                               Clock &clock, QUrl requestEndpoint, std::chrono::milliseconds requestTimeout,
                               QObject *parent)
    : QObject(parent)
    , _status(status)
    , _messages(messages)
    , _network(network)
    , _clock(clock)
    , _requestEndpoint(std::move(requestEndpoint))
    , _requestTimeout(requestTimeout)
{
    // The lock is never copied: locked() reads the station status each time, so passing its signal
    // on is enough to keep views current.
    connect(&_status, &StationStatus::wunschboxChanged, this, &WunschboxState::changed);
}

bool WunschboxState::locked() const
{
    return !_status.wunschbox();
}

void WunschboxState::setText(WunschField field, const QString &text)
{
    _texts[index(field)] = text;
}

void WunschboxState::submit()
{
    // Validation comes first, so a press during a running request still refreshes the messages but
    // starts no second request.
    if (!_validateForm() || _sending) {
        return;
    }
    startDetached(sendWunsch(), lcUi());
}

bool WunschboxState::_validateForm()
{
    bool valid = true;
    for (int i = 0; i < wunschFieldCount; ++i) {
        // Assigned before valid is consulted, so the loop does not stop at the first failure and
        // each field gets its own message.
        _errors[i] = validateWunschField(static_cast<WunschField>(i), _texts[i]);
        valid = valid && _errors[i].isEmpty();
    }
    // Emitted for a valid form too, so messages from an earlier press disappear.
    emit changed();
    return valid;
}

QCoro::Task<> WunschboxState::sendWunsch()
{
    // Set before the first suspension: the coroutine runs up to there within submit(), so the next
    // press already finds the flag.
    _sending = true;
    _messages.show(QStringLiteral("Wunsch wird gesendet..."), 4s);
    emit changed();

    QNetworkRequest request(_requestEndpoint);
    request.setRawHeader("Content-Type", "application/json");
    const HttpResult answer =
        co_await httpPost(_network, _clock, request, requestBody(),
                          {.maxBodyBytes = maxTextAnswerBytes, .deadline = _requestTimeout}, _request);
    // A cancelled request may mean that this object is going away, so no member is touched from
    // here on.
    if (answer.cancelled) {
        co_return;
    }
    if (answer.limitHit != HttpResult::Limit::None) {
        qCWarning(lcUi).noquote() << "The song request failed:" << answer.failure();
    }
    _messages.removeCurrent();
    if (requestAccepted(answer)) {
        // Only an accepted request empties the form; after a failure the texts stay for another
        // try. Messages are cleared as well, because a press while waiting may have set new ones.
        for (int i = 0; i < wunschFieldCount; ++i) {
            _texts[i].clear();
            _errors[i].clear();
        }
        _showSuccess();
    } else {
        _showError();
    }
    // Lowered before the signal, so receivers that read sending() see the finished state.
    _sending = false;
    emit changed();
}

// The members in the station's order, which QJsonObject would sort away.
QByteArray WunschboxState::requestBody() const
{
    // Each value brings its own quotes from jsonString, so the name Eva gives
    // {"name":"Eva","wunsch": and so on.
    return "{\"name\":" + jsonString(_texts[index(WunschField::Name)])
        + ",\"wunsch\":" + jsonString(_texts[index(WunschField::Wunsch)])
        + ",\"alternative\":" + jsonString(_texts[index(WunschField::Alternative)])
        + ",\"gruss\":" + jsonString(_texts[index(WunschField::Gruss)]) + "}";
}

void WunschboxState::_showSuccess()
{
    _messages.show(QStringLiteral("Wunsch erfolgreich gesendet!"), 5s, successBackground);
}

void WunschboxState::_showError()
{
    _messages.show(QStringLiteral("Wunsch konnte nicht gesendet werden!"), 5s, failureBackground);
}

// The members are built in the order the class declares them, which must keep _content before
// _form and _form before _sendButton, as each is the parent of the next.
Wunschbox::Wunschbox(const StationStatus &status, SnackbarHost &messages, QNetworkAccessManager &network, Clock &clock,
                     QUrl requestEndpoint, std::chrono::milliseconds requestTimeout, QWidget *parent)
    : QWidget(parent)
    , _state(status, messages, network, clock, std::move(requestEndpoint), requestTimeout)
    , _content(new QWidget(this))
    , _form(new QWidget(_content))
    , _sendButton(new RaisedButton(QString(), QStringLiteral("Senden"), _form))
    , _overlay(new LockOverlay(_content, this))
{
    _overlay->setAccessibleName(QStringLiteral("Die Wunschbox ist geschlossen"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 20, 20, 20);
    outer->addWidget(_content);

    auto *heading = new QLabel(QStringLiteral("Wunschbox"), _content);
    QFont headingFont = heading->font();
    headingFont.setPixelSize(24);
    headingFont.setWeight(QFont::Bold);
    heading->setFont(headingFont);

    auto *column = new QVBoxLayout(_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(heading);
    column->addSpacing(10);
    column->addWidget(_form);
    // Takes up spare height, so the form stays directly below the heading.
    column->addStretch(1);

    auto *fields = new QVBoxLayout(_form);
    fields->setContentsMargins(16, 0, 16, 16);
    fields->setSpacing(0);
    for (int i = 0; i < wunschFieldCount; ++i) {
        const auto field = static_cast<WunschField>(i);
        const int lines = field == WunschField::Gruss ? 4 : 1;
        auto *textField = new TextField(fieldLabels[i], lines, _form);
        _fields[i] = textField;
        if (i > 0) {
            addYieldingGap(fields, 20);
        }
        fields->addWidget(textField);
        // The state is the connection's context: it is destroyed before the child widgets, and the
        // connection ends with it, so a late textChanged cannot reach a dead state.
        connect(textField, &TextField::textChanged, &_state,
                [this, field](const QString &text) { _state.setText(field, text); });
    }
    addYieldingGap(fields, 36);
    fields->addWidget(_sendButton, 0, Qt::AlignHCenter);
    _sendButton->setCursor(Qt::PointingHandCursor);

    connect(_sendButton, &RaisedButton::clicked, &_state, &WunschboxState::submit);
    connect(&_state, &WunschboxState::changed, this, &Wunschbox::redraw);
    // No signal has announced the initial state, so the lock and the texts are applied once by
    // hand.
    redraw();
}

void Wunschbox::focusFirstField()
{
    if (!_state.locked()) {
        _fields.front()->setFocus(Qt::OtherFocusReason);
    }
}

bool Wunschbox::wish(const QString &title)
{
    if (_state.locked()) {
        return false;
    }
    // Filled before the search for an empty field, so this one normally no longer counts: with
    // only the name written, the focus goes to the alternative.
    field(WunschField::Wunsch)->setText(title);
    const auto firstEmpty =
        std::find_if(_fields.cbegin(), _fields.cend(), [](const TextField *field) { return field->text().isEmpty(); });
    QWidget *target = firstEmpty != _fields.cend() ? static_cast<QWidget *>(*firstEmpty) : _sendButton;
    target->setFocus(Qt::OtherFocusReason);
    return true;
}

// While locked the form takes no input at all: the overlay stops the mouse, and the disabled
// form keeps the keyboard focus out, so Tab and Space cannot send either.
void Wunschbox::redraw()
{
    for (int i = 0; i < wunschFieldCount; ++i) {
        const auto field = static_cast<WunschField>(i);
        // Only a differing text is written, so redraws for messages or the lock leave the field
        // alone, while texts cleared after a success are carried over.
        if (_fields[i]->text() != _state.text(field)) {
            _fields[i]->setText(_state.text(field));
        }
        _fields[i]->setErrorText(_state.error(field));
    }
    _form->setEnabled(!_state.locked());
    _overlay->setVisible(_state.locked());
    if (_state.locked()) {
        // Refreshed on each redraw while locked, after texts, messages and the disabled state are
        // in place.
        _overlay->refresh();
    }
}
