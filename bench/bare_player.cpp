// The yardstick of the memory benchmark: a bare Qt window that plays the same stream as the
// player, and nothing else.
#include <QApplication>
#include <QAudioOutput>
#include <QMediaPlayer>
#include <QUrl>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc != 2) {
        qCritical("usage: bare-player STREAM_URL");
        return 2;
    }
    QWidget window;
    window.resize(800, 750);
    window.show();

    QMediaPlayer player;
    QAudioOutput output;
    player.setAudioOutput(&output);
    player.setSource(QUrl(QString::fromLocal8Bit(argv[1])));
    player.play();
    return app.exec();
}
