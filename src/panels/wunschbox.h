#pragma once

#include "core/httprequest.h"
#include "panels/wunschvalidation.h"

#include <QCoroTask>
#include <QObject>
#include <QUrl>
#include <QWidget>

#include <array>
#include <chrono>

class Clock;
class LockOverlay;
class QNetworkAccessManager;
class RaisedButton;
class SnackbarHost;
class StationStatus;
class TextField;

// What changes in the song request box: the four texts, their messages, and whether a request
// is under way. The box is locked while the station's request box is closed.
class WunschboxState final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool locked READ locked NOTIFY changed)
    Q_PROPERTY(bool sending READ sending NOTIFY changed)

public:
    // A request that gets no answer within this time on the clock counts as failed, so the box
    // never stays busy for good.
    static constexpr std::chrono::milliseconds defaultRequestTimeout = HttpLimits::defaultDeadline;

    WunschboxState(const StationStatus &status, SnackbarHost &messages, QNetworkAccessManager &network, Clock &clock,
                   QUrl requestEndpoint, std::chrono::milliseconds requestTimeout = defaultRequestTimeout,
                   QObject *parent = nullptr);

    // The press of "Senden": validates all four fields and, when they pass and no request is
    // under way, starts sending without waiting.
    void submit();
    // Posts the request and reports the outcome as a message; never throws. A request still
    // under way when the state goes is cancelled and reports nothing.
    QCoro::Task<> sendWunsch();

    QString text(WunschField field) const { return _texts[index(field)]; }
    void setText(WunschField field, const QString &text);
    // The validation message under a field, empty when none is shown.
    QString error(WunschField field) const { return _errors[index(field)]; }

    bool locked() const;
    bool sending() const { return _sending; }

signals:
    void changed();

private:
    static std::size_t index(WunschField field) { return static_cast<std::size_t>(field); }
    bool _validateForm();
    QByteArray requestBody() const;
    void _showSuccess();
    void _showError();

    const StationStatus &_status;
    SnackbarHost &_messages;
    QNetworkAccessManager &_network;
    Clock &_clock;
    const QUrl _requestEndpoint;
    const std::chrono::milliseconds _requestTimeout;
    std::array<QString, wunschFieldCount> _texts;
    std::array<QString, wunschFieldCount> _errors;
    bool _sending = false;
    // Last, so a request under way ends before the members it uses.
    RequestScope _request;
};

// The song request form with its heading, and the lock that covers it while the station's
// request box is closed.
class Wunschbox final : public QWidget {
    Q_OBJECT

public:
    Wunschbox(const StationStatus &status, SnackbarHost &messages, QNetworkAccessManager &network, Clock &clock,
              QUrl requestEndpoint, std::chrono::milliseconds requestTimeout = WunschboxState::defaultRequestTimeout,
              QWidget *parent = nullptr);

    WunschboxState &state() { return _state; }
    TextField *field(WunschField field) const { return _fields[static_cast<std::size_t>(field)]; }
    RaisedButton *sendButton() const { return _sendButton; }
    LockOverlay *lockOverlay() const { return _overlay; }
    // Puts the keyboard into the first field, so the listener can start writing at once; does
    // nothing while the box is locked.
    void focusFirstField();
    // "Diesen Titel wünschen": puts the title into "Song-Wunsch" and the keyboard into the first
    // empty field (or on "Senden" when none is empty); sends nothing. False, changing nothing,
    // while the box is locked.
    bool wish(const QString &title);

private:
    void redraw();

    WunschboxState _state;
    QWidget *_content;
    QWidget *_form;
    std::array<TextField *, wunschFieldCount> _fields{};
    RaisedButton *_sendButton;
    LockOverlay *_overlay;
};
