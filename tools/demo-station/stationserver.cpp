/*
 * Routes each HTTP request by path and method to the programme, the pictures, the request log or
 * the stream. With control enabled, the control endpoints get the first look, and what they
 * decline goes on to the public routes. The public routes count their traffic before they answer.
 * Ordinary answers go through a responder, while a stream request hands its socket over to the
 * broadcaster. A status set through control is what the status route and the home page then show.
 */
#include "stationserver.h"

#include "pictures.h"
#include "programme.h"
#include "requestlog.h"
#include "streambroadcaster.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <cstdio>

using Method = QHttpServerRequest::Method;
using StatusCode = QHttpServerResponder::StatusCode;

namespace {
const QString statusPath = QStringLiteral("/app/apprequestinfos.php");
const QString requestPath = QStringLiteral("/app/sendwunsch.php");
const QString pictureFolder = QStringLiteral("/admin/uploads/profilbilder/");
const QString streamPath = QStringLiteral("/stream");
const QString controlStatusPath = QStringLiteral("/demo/status");
const QString controlRequestsPath = QStringLiteral("/demo/requests");
const QString controlTrafficPath = QStringLiteral("/demo/traffic");

const QByteArray jsonType = "application/json; charset=utf-8";
const QByteArray textType = "text/plain; charset=utf-8";

// The responder comes in as an rvalue because it can be moved but not copied; it serves one
// answer.
void answerText(QHttpServerResponder &&responder, const QString &text, StatusCode status)
{
    responder.write(text.toUtf8(), textType, status);
}
} // namespace

// The four objects are held by reference and not owned, so they must outlive the server.
StationServer::StationServer(Programme &programme, Pictures &pictures, StreamBroadcaster &stream, RequestLog &requests,
                             bool control, QObject *parent)
    : QAbstractHttpServer(parent)
    , _programme(programme)
    , _pictures(pictures)
    , _stream(stream)
    , _requests(requests)
    , _control(control)
{
}

bool StationServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    const QString path = request.url().path();
    const Method method = request.method();
    // Runs before the counters below, so reading the traffic or setting a status does not change
    // the numbers a test checks. With control off, the control paths end as 404 like any unknown
    // path.
    if (_control && handleControl(request, socket)) {
        return true;
    }
    if (path == statusPath && method == Method::Get) {
        ++_traffic.statusRequests;
        answerStatus(request, socket);
    } else if (path == requestPath && method == Method::Post) {
        ++_traffic.songRequests;
        answerSongRequest(request, socket);
    } else if (path.startsWith(pictureFolder) && method == Method::Get) {
        // Counted before the lookup, so requests for pictures that do not exist are included.
        ++_traffic.pictureRequests;
        answerPicture(request, socket, path.mid(pictureFolder.size()));
    } else if (path == streamPath && method == Method::Get) {
        ++_traffic.streamRequests;
        // No responder is made here: the broadcaster writes its own header to the socket and keeps
        // sending on it.
        _stream.addListener(socket);
    } else if (path == QStringLiteral("/") && method == Method::Get) {
        // Known paths that arrive here or below were asked for with the wrong method and get 405.
        // Picture and control paths are not in that list, so a wrong method there gives 404.
        answerHomePage(request, socket);
    } else if (path == statusPath || path == requestPath || path == streamPath || path == QStringLiteral("/")) {
        answerText(makeResponder(request, socket), QStringLiteral("Methode nicht erlaubt\n"),
                   StatusCode::MethodNotAllowed);
    } else {
        missingHandler(request, socket);
    }
    // True in every case, because unknown paths have been answered too.
    return true;
}

void StationServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    answerText(makeResponder(request, socket), QStringLiteral("Nicht gefunden\n"), StatusCode::NotFound);
}

void StationServer::answerStatus(const QHttpServerRequest &request, QTcpSocket *socket)
{
    const QByteArray body = _programme.currentBody();
    const QString picture = QJsonDocument::fromJson(body).object().value(QStringLiteral("bildurl")).toString();
    // Counts changes of the picture, not status requests: polls that see lena.png, lena.png,
    // user.png add 2. Going back to an earlier picture counts again. A body without a "bildurl"
    // text reads as an empty name, which is also the starting value.
    if (picture != _lastPicture) {
        _lastPicture = picture;
        ++_traffic.picturesPutUp;
    }
    // Sends the very bytes examined above. Asking the programme a second time could cross into the
    // next slot and make the count disagree with the answer.
    makeResponder(request, socket).write(body, jsonType);
}

void StationServer::answerSongRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    // Recorded before the verdict is looked at, so refused requests also appear in the log and in
    // the control endpoint's list.
    const QJsonObject entry = _requests.record(request.value("Content-Type"), request.body());
    // Shown to whoever runs the demo; as JSON, so nothing a listener types can forge a line.
    QTextStream(stdout) << "Wunsch erhalten: " << QJsonDocument(entry).toJson(QJsonDocument::Compact) << Qt::endl;
    if (!entry.value(QStringLiteral("valid")).toBool()) {
        answerText(makeResponder(request, socket), QStringLiteral("Fehler: ungültige Anfrage\n"),
                   StatusCode::BadRequest);
        return;
    }
    answerText(makeResponder(request, socket), QStringLiteral("Erfolgreich übermittelt. Danke für deinen Wunsch!"),
               StatusCode::Ok);
}

void StationServer::answerPicture(const QHttpServerRequest &request, QTcpSocket *socket, const QString &fileName)
{
    const std::optional<QByteArray> png = _pictures.png(fileName);
    // The name is only compared with known names and never used as a path on disk, so anything
    // else simply ends as 404.
    if (!png) {
        missingHandler(request, socket);
        return;
    }
    makeResponder(request, socket).write(*png, "image/png");
}

void StationServer::answerHomePage(const QHttpServerRequest &request, QTcpSocket *socket)
{
    const QJsonObject status = QJsonDocument::fromJson(_programme.currentBody()).object();
    // Escaped because the status may have been set from outside and can hold markup. A missing
    // member gives an empty text.
    const auto field = [&](const char *key) { return status.value(QLatin1String(key)).toString().toHtmlEscaped(); };
    // Passing the three values in one arg() call replaces the markers in a single pass. With
    // chained calls, a title containing "%2" would itself be filled in.
    const QString page = QStringLiteral("<!DOCTYPE html>\n<html lang=\"de\"><head><meta "
                                        "charset=\"utf-8\"><title>VARNEL-RADIO Demo-Sender</title></head>\n"
                                        "<body><h1>VARNEL-RADIO Demo-Sender</h1>\n"
                                        "<p>Läuft gerade: %1</p>\n<p>Am Mikro: %2</p>\n<p>Wunschbox: %3</p>\n"
                                        "<p><a href=\"/stream\">Zum Stream</a></p></body></html>\n")
                             .arg(field("text"), field("aktivermod"),
                                  status.value(QStringLiteral("wunschbox")).toBool() ? QStringLiteral("offen")
                                                                                     : QStringLiteral("geschlossen"));
    makeResponder(request, socket).write(page.toUtf8(), "text/html; charset=utf-8");
}

// Returns true when the request has been answered and false, with nothing written, when the public
// routes should try it. Answering and then returning false would produce a second answer.
bool StationServer::handleControl(const QHttpServerRequest &request, QTcpSocket *socket)
{
    const QString path = request.url().path();
    const Method method = request.method();
    if (path == controlStatusPath && method == Method::Post) {
        QJsonParseError error;
        QJsonDocument::fromJson(request.body(), &error);
        // Only the syntax is checked. Any valid JSON is accepted, even without the usual members,
        // so a test can serve unusual statuses.
        if (error.error != QJsonParseError::NoError) {
            answerText(makeResponder(request, socket), QStringLiteral("Kein JSON: %1\n").arg(error.errorString()),
                       StatusCode::BadRequest);
            return true;
        }
        // Stores the received bytes rather than the parsed document, so spacing and member order
        // reach the client unchanged.
        _programme.setOverride(request.body());
        makeResponder(request, socket).write(StatusCode::NoContent);
        return true;
    }
    if (path == controlStatusPath && method == Method::Delete) {
        // Harmless when nothing was set: the answer is the same 204.
        _programme.clearOverride();
        makeResponder(request, socket).write(StatusCode::NoContent);
        return true;
    }
    if (path == controlRequestsPath && method == Method::Get) {
        makeResponder(request, socket)
            .write(QJsonDocument(_requests.toJson()).toJson(QJsonDocument::Compact), jsonType);
        return true;
    }
    if (path == controlTrafficPath && method == Method::Get) {
        makeResponder(request, socket).write(QJsonDocument(_traffic.toJson()).toJson(QJsonDocument::Compact), jsonType);
        return true;
    }
    return false;
}
