#include "panels/wunschbox.h"

#include "panels/lockoverlay.h"
#include "platform/detached.h"
#include "platform/logging.h"
#include "status/bodydecoding.h"
#include "ui/material/raisedbutton.h"
#include "ui/material/snackbarhost.h"
#include "ui/material/textfield.h"

#include <QCoroNetworkReply>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {
// A reply may be let go while it is still emitting finished, so it is deleted later.
struct DeleteLater {
    void operator()(QObject *object) const { object->deleteLater(); }
};

const QColor successBackground = QColor::fromRgba(0xFF06D6A0);
const QColor failureBackground = QColor::fromRgba(0xFFEF476F);

// One JSON string token, escaped by Qt's own writer.
QByteArray jsonString(const QString &text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// A gap in the form that gives way, down to nothing, while the box gets less height than it
// asks for: in the smallest window the four validation messages take their room from here.
void addYieldingGap(QBoxLayout *layout, int height)
{
    layout->addSpacerItem(new QSpacerItem(0, height, QSizePolicy::Minimum, QSizePolicy::Maximum));
}

const std::array<QString, wunschFieldCount> fieldLabels{
    QStringLiteral("Name"),
    QStringLiteral("Song-Wunsch"),
    QStringLiteral("Alternativer Song-Wunsch"),
    QStringLiteral("Grüße"),
};
} // namespace

WunschboxState::WunschboxState(SnackbarHost &messages, QUrl requestEndpoint, std::chrono::milliseconds requestTimeout,
                               QObject *parent)
    : QObject(parent)
    , _messages(messages)
    , _requestEndpoint(std::move(requestEndpoint))
    , _requestTimeout(requestTimeout)
{
}

WunschboxState::~WunschboxState()
{
    _closing = true;
    if (_pendingRequest) {
        _pendingRequest->abort();
    }
}

void WunschboxState::updateLocked(bool open)
{
    locked = !open;
    emit changed();
}

void WunschboxState::setText(WunschField field, const QString &text)
{
    _texts[index(field)] = text;
}

void WunschboxState::submit()
{
    if (!_validateForm() || sending) {
        return;
    }
    startDetached(sendWunsch(), lcUi());
}

bool WunschboxState::_validateForm()
{
    bool valid = true;
    for (int i = 0; i < wunschFieldCount; ++i) {
        _errors[i] = validateWunschField(static_cast<WunschField>(i), _texts[i]);
        valid = valid && _errors[i].isEmpty();
    }
    emit changed();
    return valid;
}

QCoro::Task<> WunschboxState::sendWunsch()
{
    sending = true;
    _messages.show(QStringLiteral("Wunsch wird gesendet..."), 4s);
    emit changed();

    QPointer<WunschboxState> self(this);
    const bool success = co_await post(requestBody());
    if (!self || _closing) {
        co_return;
    }
    _messages.removeCurrent();
    if (success) {
        for (int i = 0; i < wunschFieldCount; ++i) {
            _texts[i].clear();
            _errors[i].clear();
        }
        _showSuccess();
    } else {
        _showError();
    }
    sending = false;
    emit changed();
}

// The members in the station's order, which QJsonObject would sort away.
QByteArray WunschboxState::requestBody() const
{
    return "{\"name\":" + jsonString(_texts[index(WunschField::Name)])
        + ",\"wunsch\":" + jsonString(_texts[index(WunschField::Wunsch)])
        + ",\"alternative\":" + jsonString(_texts[index(WunschField::Alternative)])
        + ",\"gruss\":" + jsonString(_texts[index(WunschField::Gruss)]) + "}";
}

// True for status 200 with "Erfolgreich" in a body that decodes; false for every other
// answer, for no answer at all and for no answer in time.
QCoro::Task<bool> WunschboxState::post(QByteArray body)
{
    if (!_network) {
        _network = std::make_unique<QNetworkAccessManager>();
    }
    QNetworkRequest request(_requestEndpoint);
    request.setRawHeader("Content-Type", "application/json");
    std::unique_ptr<QNetworkReply, DeleteLater> reply(_network->post(request, body));
    _pendingRequest = reply.get();
    QTimer::singleShot(_requestTimeout, reply.get(), &QNetworkReply::abort);
    QPointer<WunschboxState> self(this);
    co_await reply.get();
    if (!self || _closing || reply->error() != QNetworkReply::NoError
        || reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) {
        co_return false;
    }
    const auto text = decodeBody(reply->readAll(), reply->header(QNetworkRequest::ContentTypeHeader).toByteArray());
    co_return text && text->contains(QStringLiteral("Erfolgreich"));
}

void WunschboxState::_showSuccess()
{
    _messages.show(QStringLiteral("Wunsch erfolgreich gesendet!"), 5s, successBackground);
}

void WunschboxState::_showError()
{
    _messages.show(QStringLiteral("Wunsch konnte nicht gesendet werden!"), 5s, failureBackground);
}

Wunschbox::Wunschbox(SnackbarHost &messages, QUrl requestEndpoint,
                     std::chrono::milliseconds requestTimeout, QWidget *parent)
    : QWidget(parent)
    , _state(messages, std::move(requestEndpoint), requestTimeout)
    , _content(new QWidget(this))
    , _form(new QWidget(_content))
    , _sendButton(new RaisedButton(QString(), QStringLiteral("Senden"), _form))
    , _overlay(new LockOverlay(_content, this))
{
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
        connect(textField, &TextField::textChanged, &_state,
                [this, field](const QString &text) { _state.setText(field, text); });
    }
    addYieldingGap(fields, 36);
    fields->addWidget(_sendButton, 0, Qt::AlignHCenter);
    _sendButton->setCursor(Qt::PointingHandCursor);

    connect(_sendButton, &RaisedButton::clicked, &_state, &WunschboxState::submit);
    connect(&_state, &WunschboxState::changed, this, &Wunschbox::redraw);
    redraw();
}

// While locked the form takes no input at all: the overlay stops the mouse, and the disabled
// form keeps the keyboard focus out, so Tab and Space cannot send either.
void Wunschbox::redraw()
{
    for (int i = 0; i < wunschFieldCount; ++i) {
        const auto field = static_cast<WunschField>(i);
        if (_fields[i]->text() != _state.text(field)) {
            _fields[i]->setText(_state.text(field));
        }
        _fields[i]->setErrorText(_state.error(field));
    }
    _form->setEnabled(!_state.locked);
    _overlay->setVisible(_state.locked);
    if (_state.locked) {
        _overlay->refresh();
    }
}
