// How long the player's event loop stalls while the station serves its worst pictures. The
// on-air panel and the toasts fetch each picture from a server on 127.0.0.1 (in a thread of its
// own, so it never holds the measured loop), the media controls get their copy as in the
// program, the request box's lock is blurred over a large form, and titles of stacked accents
// reach the on-air panel and the open history window. A precise 5 ms timer on the
// loop records how late it fires; the longest delay is the stall. Names on the command line
// pick the cases; without, every case runs. Run through bench/picture-stall.
#include "core/clock.h"
#include "core/httprequest.h"
#include "core/offlooppool.h"
#include "desktop/toastservice.h"
#include "desktop/urllauncher.h"
#include "integrations/notificationhandler.h"
#include "panels/historywindow.h"
#include "panels/lockoverlay.h"
#include "panels/onair.h"
#include "picturefixtures.h"
#include "station/coverpicture.h"
#include "station/favourites.h"
#include "station/picturestore.h"
#include "station/stationstatus.h"
#include "station/statusanswer.h"
#include "station/titlehistory.h"
#include "storage/playersettings.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFormLayout>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QPainter>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <jpeglib.h>

namespace {
using namespace std::chrono_literals;
constexpr auto tickInterval = 5ms;

// A 4096 x 4096 picture of smooth colours.
QImage photo()
{
    QImage image(4096, 4096, QImage::Format_RGB888);
    for (int y = 0; y < image.height(); ++y) {
        uchar *row = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            row[3 * x] = uchar(x / 16);
            row[3 * x + 1] = uchar(y / 16);
            row[3 * x + 2] = uchar(128 + 100 * std::sin((x + y) / 200.0));
        }
    }
    return image;
}

// The photo as a progressive JPEG, as libjpeg's default progression writes one (ten scans).
QByteArray progressiveJpeg(const QImage &image)
{
    jpeg_compress_struct compressor{};
    jpeg_error_mgr errors{};
    compressor.err = jpeg_std_error(&errors);
    jpeg_create_compress(&compressor);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&compressor, &buffer, &size);
    compressor.image_width = JDIMENSION(image.width());
    compressor.image_height = JDIMENSION(image.height());
    compressor.input_components = 3;
    compressor.in_color_space = JCS_RGB;
    jpeg_set_defaults(&compressor);
    jpeg_set_quality(&compressor, 80, TRUE);
    jpeg_simple_progression(&compressor);
    jpeg_start_compress(&compressor, TRUE);
    while (compressor.next_scanline < compressor.image_height) {
        JSAMPROW row = const_cast<uchar *>(image.constScanLine(int(compressor.next_scanline)));
        jpeg_write_scanlines(&compressor, &row, 1);
    }
    jpeg_finish_compress(&compressor);
    jpeg_destroy_compress(&compressor);
    const QByteArray bytes(reinterpret_cast<const char *>(buffer), qsizetype(size));
    std::free(buffer);
    return bytes;
}

// The JPEG with its last scan repeated until it has `scans` scans or reaches `maxBytes`.
QByteArray withLastScanRepeated(const QByteArray &jpeg, int scans, qsizetype maxBytes)
{
    const qsizetype lastScan = jpeg.lastIndexOf(QByteArrayView("\xFF\xDA", 2));
    const qsizetype end = jpeg.lastIndexOf(QByteArrayView("\xFF\xD9", 2));
    const QByteArray scan = jpeg.mid(lastScan, end - lastScan);
    const int present = int(jpeg.count(QByteArrayView("\xFF\xDA", 2)));
    const qsizetype fitting = (maxBytes - jpeg.size()) / scan.size();
    return jpeg.left(end) + scan.repeated(int(qMin<qsizetype>(scans - present, fitting))) + jpeg.mid(end);
}

QByteArray encoded(const QImage &image, const char *format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

struct Picture {
    QByteArray name;
    QByteArray bytes;
};

QList<Picture> worstPictures()
{
    const QImage image = photo();
    const QByteArray progressive = progressiveJpeg(image);
    return {
        // The whole body the player takes, one scan over and over.
        {"jpeg-repeated-scan-5mib", withLastScanRepeated(progressive, INT_MAX, maxPictureBytes)},
        // As many scans as the decoder accepts.
        {"jpeg-32-scans", withLastScanRepeated(progressive, 32, maxPictureBytes)},
        {"jpeg-progressive-4096", progressive},
        {"jpeg-baseline-4096", encoded(image, "JPEG", 90)},
        {"png-4096", encoded(image, "PNG")},
        // A 64 x 64 PNG whose image data is nearly 5 MB of deflated zeros (about 5 GiB inflated).
        {"png-inflating-5mb", PictureFixtures::inflatingPng(maxPictureBytes - 4096)},
        // A one-pixel frame on a canvas of 65535 x 65535.
        {"gif-huge-canvas",
         QByteArray::fromHex("47494638396101000100800000ffffff00000021f90401000000002c00000000010001000002024401003b")
             .replace(6, 4, QByteArray::fromHex("ffffffff"))},
    };
}

// Answers GET /<name> with the picture of that name, from a thread of its own.
class PictureServer final : public QTcpServer {
public:
    explicit PictureServer(QList<Picture> pictures)
        : _pictures(std::move(pictures))
    {
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QTcpSocket(this);
        socket->setSocketDescriptor(descriptor);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            const QByteArray head = socket->peek(8192);
            if (!head.contains("\r\n\r\n")) {
                return;
            }
            socket->readAll();
            const QByteArray path = head.split(' ').value(1).mid(1).split('?').first();
            QByteArray body;
            for (const Picture &picture : _pictures) {
                if (picture.name == path) {
                    body = picture.bytes;
                }
            }
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n"
                          "Content-Length: "
                          + QByteArray::number(body.size()) + "\r\n\r\n" + body);
            socket->disconnectFromHost();
        });
    }

private:
    const QList<Picture> _pictures;
};

qint64 threadCpuNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// How late a precise timer on the loop fires: the loop could do nothing else meanwhile. On a
// busy machine a thread also waits for a core; the CPU time the loop's thread used between two
// ticks is the part that is the program's own work.
class StallMeter final : public QObject {
public:
    StallMeter()
    {
        _ticks.setTimerType(Qt::PreciseTimer);
        connect(&_ticks, &QTimer::timeout, this, [this] {
            const qint64 now = _clock.nsecsElapsed();
            const qint64 cpu = threadCpuNanoseconds();
            _longestLate = qMax(_longestLate, now - _last - std::chrono::nanoseconds(tickInterval).count());
            _longestBusy = qMax(_longestBusy, cpu - _lastCpu);
            _last = now;
            _lastCpu = cpu;
        });
        _clock.start();
        _ticks.start(tickInterval);
        restart();
    }

    void restart()
    {
        _longestLate = 0;
        _longestBusy = 0;
        _last = _clock.nsecsElapsed();
        _lastCpu = threadCpuNanoseconds();
    }
    double longestLateMs() const { return double(_longestLate) / 1e6; }
    double longestBusyMs() const { return double(_longestBusy) / 1e6; }

private:
    QTimer _ticks;
    QElapsedTimer _clock;
    qint64 _last = 0;
    qint64 _lastCpu = 0;
    qint64 _longestLate = 0;
    qint64 _longestBusy = 0;
};

class NoLauncher final : public UrlLauncher {
public:
    bool canLaunch(const QUrl &) const override { return false; }
    bool launch(const QUrl &) override { return false; }
};

// Turns the loop until `done` holds, checking every 10 ms.
void waitUntil(const std::function<bool()> &done)
{
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done()) {
            loop.quit();
        }
    });
    check.start(10);
    loop.exec();
}

void settle(std::chrono::milliseconds span)
{
    QEventLoop loop;
    QTimer::singleShot(span, &loop, &QEventLoop::quit);
    loop.exec();
}

QCoro::Task<> download(NotificationHandler &handler, QString url, bool &done)
{
    try {
        co_await handler.writeToastPicture(url);
    } catch (const ImageDownloadError &) {
    }
    done = true;
}
} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList wanted = app.arguments().mid(1);
    const auto runs = [&wanted](const QString &name) { return wanted.isEmpty() || wanted.contains(name); };
    QTextStream out(stdout);
    QTemporaryDir temporary;
    qputenv("TMPDIR", temporary.path().toLocal8Bit());

    out << "Making the pictures ..." << Qt::endl;
    QList<Picture> pictures = worstPictures();
    QThread serverThread;
    serverThread.start();
    PictureServer server(pictures);
    server.moveToThread(&serverThread);
    QMetaObject::invokeMethod(
        &server, [&server] { server.listen(QHostAddress::LocalHost); }, Qt::BlockingQueuedConnection);

    QNetworkAccessManager network;
    NoLauncher launcher;
    // Only pictures are fetched here: no toast is shown, whether a notification server runs or not.
    ToastService toasts;
    PlayerSettings prefs;
    PictureStore store(network, systemClock(), OnAir::pictureBounds);
    StationStatus status;
    CoverPicture cover(status, store, QString());
    NotificationHandler handler(toasts, prefs, cover, systemClock());
    QAction mark;
    OnAir panel(status, launcher, cover, mark, QString());
    panel.resize(400, 600);
    panel.show();
    const auto putUp = [&status](const QString &url) {
        status.setData(QStringLiteral("Titel"), QStringLiteral("Moderator"), url, false);
    };

    StallMeter meter;
    double worstLate = 0;
    double worstBusy = 0;
    const auto report = [&](const QString &name, qsizetype bytes, double seconds) {
        out << QStringLiteral("%1 %2 %3 s %4 ms %5 ms")
                   .arg(name, -28)
                   .arg(bytes, 9)
                   .arg(seconds, 8, 'f', 2)
                   .arg(meter.longestLateMs(), 10, 'f', 1)
                   .arg(meter.longestBusyMs(), 10, 'f', 1)
            << Qt::endl;
        worstLate = qMax(worstLate, meter.longestLateMs());
        worstBusy = qMax(worstBusy, meter.longestBusyMs());
    };
    out << QStringLiteral("%1 %2 %3 %4 %5")
               .arg("case", -28)
               .arg("bytes", 9)
               .arg("done after", 10)
               .arg("longest stall", 13)
               .arg("of it busy", 13)
        << Qt::endl;

    meter.restart();
    settle(2s);
    report(QStringLiteral("(quiet loop, 2 s)"), 0, 2.0);

    for (const Picture &picture : pictures) {
        if (!runs(QString::fromLatin1(picture.name))) {
            continue;
        }
        const QString url = QStringLiteral("http://127.0.0.1:%1/%2").arg(server.serverPort()).arg(picture.name);
        putUp(QString());
        settle(100ms);
        QElapsedTimer took;
        took.start();
        meter.restart();
        // The panel and a toast take the same picture at once, as when a moderator goes on air.
        putUp(url);
        bool downloaded = false;
        download(handler, url, downloaded);
        waitUntil([&] { return downloaded && offLoopPool().activeThreadCount() == 0; });
        settle(200ms);
        report(QString::fromLatin1(picture.name), picture.bytes.size(), double(took.elapsed()) / 1000.0);
    }

    if (runs(QStringLiteral("png-inflating-every-poll"))) {
        // The inflating PNG under a new address at every poll, as a station could put it up,
        // each time for the panel and a toast: twenty polls, 250 ms apart.
        putUp(QString());
        settle(100ms);
        QElapsedTimer took;
        took.start();
        meter.restart();
        int downloaded = 0;
        constexpr int polls = 20;
        for (int poll = 0; poll < polls; ++poll) {
            const QString url =
                QStringLiteral("http://127.0.0.1:%1/png-inflating-5mb?poll=%2").arg(server.serverPort()).arg(poll);
            putUp(url);
            [](NotificationHandler &handler, QString url, int &downloaded) -> QCoro::Task<> {
                bool done = false;
                co_await download(handler, url, done);
                ++downloaded;
            }(handler, url, downloaded);
            settle(250ms);
        }
        waitUntil([&] { return downloaded == polls && offLoopPool().activeThreadCount() == 0; });
        settle(200ms);
        const auto inflating = std::find_if(pictures.cbegin(), pictures.cend(),
                                            [](const Picture &picture) { return picture.name == "png-inflating-5mb"; });
        report(QStringLiteral("png-inflating-every-poll x%1").arg(polls), inflating->bytes.size(),
               double(took.elapsed()) / 1000.0);
    }

    if (runs(QStringLiteral("titles-combining-marks"))) {
        // Titles of one letter and 30,000 stacked accents each (60 KB, under the status cap),
        // read as the program reads the station's answer, shown by the on-air panel and entered
        // into the history, whose window is open: twenty titles, 250 ms apart.
        TitleHistory history(temporary.filePath(QStringLiteral("history")));
        Favourites favourites(temporary.filePath(QStringLiteral("history")));
        HistoryWindow historyWindow(history, favourites, status, prefs, launcher, QString());
        QObject::connect(&status, &StationStatus::textChanged, &history,
                         [&](const QString &text) { history.note(text, status.aktivermod()); });
        historyWindow.present();
        putUp(QString());
        settle(300ms);
        QElapsedTimer took;
        took.start();
        meter.restart();
        constexpr int titles = 20;
        qsizetype bytes = 0;
        for (int title = 0; title < titles; ++title) {
            const QJsonObject raw{
                {QStringLiteral("text"), QStringLiteral("a") + QString(30000, QChar(0x0301)) + QString::number(title)},
                {QStringLiteral("aktivermod"), QStringLiteral("e") + QString(30000, QChar(0x0301))},
                {QStringLiteral("bildurl"), QString()},
                {QStringLiteral("wunschbox"), false}};
            const QByteArray body = QJsonDocument(raw).toJson(QJsonDocument::Compact);
            bytes = body.size();
            const std::optional<StatusAnswer> answer = parseStatusAnswer(body, "application/json", QString());
            status.setData(answer->text, answer->aktivermod, QString(), false);
            settle(250ms);
        }
        report(QStringLiteral("titles-combining-marks x%1").arg(titles), bytes, double(took.elapsed()) / 1000.0);
    }

    if (runs(QStringLiteral("blur"))) {
        // The request box's lock over a form of the window's size, redrawn as its theme changes.
        QWidget window;
        auto *form = new QWidget(&window);
        auto *fields = new QFormLayout(form);
        for (int i = 0; i < 12; ++i) {
            fields->addRow(QStringLiteral("Feld %1").arg(i), new QLineEdit(QStringLiteral("Text %1").arg(i)));
        }
        window.resize(800, 750);
        form->resize(800, 750);
        auto *overlay = new LockOverlay(form, &window);
        window.show();
        overlay->show();
        settle(200ms);
        QElapsedTimer took;
        took.start();
        meter.restart();
        for (int i = 0; i < 20; ++i) {
            overlay->refresh();
            settle(50ms);
        }
        report(QStringLiteral("blur of the request box x20"), 0, double(took.elapsed()) / 1000.0);
    }

    out << QStringLiteral("longest stall: %1 ms, of it the loop's own work: %2 ms")
               .arg(worstLate, 0, 'f', 1)
               .arg(worstBusy, 0, 'f', 1)
        << Qt::endl;
    handler.deleteAllImages();
    cover.release();
    QMetaObject::invokeMethod(
        &server, [&server] { server.close(); }, Qt::BlockingQueuedConnection);
    serverThread.quit();
    serverThread.wait();
    return 0;
}
