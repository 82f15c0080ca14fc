/*
 * Runs the demo station program as a child process and talks to it over HTTP. start() has to
 * succeed first: it reads the port from the program's first output line, and the addresses and
 * requests are built on that port. The status, request and traffic calls go through send(), which
 * waits in a nested event loop. Trouble shows as false, an empty JSON value or status 0.
 */
#include "demostation.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>

#include <sys/prctl.h>

#include <csignal>
#include <unistd.h>

namespace {
// A request is aborted once no bytes have moved for 20 s, which also ends the loop in send().
constexpr int answerTimeoutMs = 20000;
}

DemoStation::DemoStation(QObject *parent)
    : DemoStation(Options{}, parent)
{
}

DemoStation::DemoStation(Options options, QObject *parent)
    : QObject(parent)
    , _options(options)
{
    _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The station goes with the test also when the test crashes and no destructor runs: it
    // shares the test's error output, and ctest waits for that to close.
    const pid_t test = ::getpid();
    // Runs in the child between fork and exec. Linux ties the death signal to the thread that
    // started the child, so start() belongs in a thread that outlives the station.
    _process.setChildProcessModifier([test] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the test died before prctl took effect, no signal will come, but the parent id has
        // changed.
        if (::getppid() != test) {
            ::_exit(1);
        }
    });
}

DemoStation::~DemoStation()
{
    if (_process.state() != QProcess::NotRunning) {
        _process.kill();
        _process.waitForFinished(10000);
    }
}

bool DemoStation::start(std::chrono::milliseconds timeout)
{
    QStringList arguments{QStringLiteral("--port"), QString::number(_options.port), QStringLiteral("--cycle-seconds"),
                          QString::number(_options.cycleSeconds)};
    if (_options.control) {
        arguments << QStringLiteral("--control");
    }
    _process.start(QStringLiteral(DEMO_STATION_EXECUTABLE), arguments);
    if (!_process.waitForStarted(int(timeout.count()))) {
        return false;
    }
    // The time starts afresh here, so with the default 30 s start() can take up to about 60 s.
    const QDeadlineTimer deadline(timeout);
    while (!_process.canReadLine()) {
        if (deadline.hasExpired() || _process.state() != QProcess::Running) {
            return false;
        }
        _process.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
    }
    static const QRegularExpression firstLine(QStringLiteral("^listening 127\\.0\\.0\\.1:(\\d+)\\s*$"));
    const QRegularExpressionMatch match = firstLine.match(QString::fromUtf8(_process.readLine()));
    if (!match.hasMatch()) {
        return false;
    }
    _port = quint16(match.captured(1).toUInt());
    // What the station prints later is of no interest here; reading it keeps the pipe empty.
    connect(&_process, &QProcess::readyReadStandardOutput, this, [this] { _process.readAllStandardOutput(); });
    // Output that arrived together with the first line gives no new signal, so it is drained here.
    _process.readAllStandardOutput();
    return _port != 0;
}

QString DemoStation::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(_port);
}

QString DemoStation::statusEndpoint() const
{
    return baseUrl() + QStringLiteral("/app/apprequestinfos.php");
}

QString DemoStation::requestEndpoint() const
{
    return baseUrl() + QStringLiteral("/app/sendwunsch.php");
}

QString DemoStation::pictureFolder() const
{
    return baseUrl() + QStringLiteral("/admin/uploads/profilbilder/");
}

QString DemoStation::streamUrl() const
{
    return baseUrl() + QStringLiteral("/stream");
}

bool DemoStation::setStatus(const QJsonObject &status)
{
    return setStatusBody(QJsonDocument(status).toJson(QJsonDocument::Compact));
}

bool DemoStation::setStatusBody(const QByteArray &body)
{
    // Only 204 counts as taken; a refusal, or no answer at all, gives false.
    return send("POST", QStringLiteral("/demo/status"), body, "application/json").status == 204;
}

bool DemoStation::resumeProgramme()
{
    return send("DELETE", QStringLiteral("/demo/status")).status == 204;
}

QJsonObject DemoStation::currentStatus()
{
    return QJsonDocument::fromJson(send("GET", QStringLiteral("/app/apprequestinfos.php")).body).object();
}

// An empty array comes back both when nothing was received and when the call failed.
QJsonArray DemoStation::requests()
{
    return QJsonDocument::fromJson(send("GET", QStringLiteral("/demo/requests")).body).array();
}

QJsonObject DemoStation::traffic()
{
    return QJsonDocument::fromJson(send("GET", QStringLiteral("/demo/traffic")).body).object();
}

DemoStation::Answer DemoStation::send(const QByteArray &method, const QString &path, const QByteArray &body,
                                      const QByteArray &contentType)
{
    QNetworkRequest request(QUrl(baseUrl() + path));
    request.setTransferTimeout(answerTimeoutMs);
    if (!contentType.isEmpty()) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    }
    // The reply reads the body from this buffer while the loop runs, so it has to live until
    // finished.
    QBuffer outgoing;
    outgoing.setData(body);
    outgoing.open(QIODevice::ReadOnly);
    QNetworkReply *reply = _network.sendCustomRequest(request, method, &outgoing);
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    Answer answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                  reply->header(QNetworkRequest::ContentTypeHeader).toByteArray(), reply->readAll()};
    reply->deleteLater();
    return answer;
}
