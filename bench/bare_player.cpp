// The floor for a Qt player: a bare window that builds QMediaPlayer and QAudioOutput at start
// and opens and plays the stream when the window is clicked, so that click to sound is measured
// the same way for both. A live stream is opened only on play, or it would play stale sound.
#include <QApplication>
#include <QAudioOutput>
#include <QMediaPlayer>
#include <QMouseEvent>
#include <QUrl>
#include <QWidget>

namespace {

class ClickToPlayWindow : public QWidget {
public:
    explicit ClickToPlayWindow(const QUrl &stream)
        : stream(stream)
    {
        player.setAudioOutput(&output);
    }

protected:
    // A button acts on release; so does this window.
    void mouseReleaseEvent(QMouseEvent *) override
    {
        player.setSource(stream);
        player.play();
    }

private:
    QUrl stream;
    QMediaPlayer player;
    QAudioOutput output;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc != 2) {
        qCritical("usage: bare-player STREAM_URL");
        return 2;
    }
    ClickToPlayWindow window(QUrl(QString::fromLocal8Bit(argv[1])));
    window.resize(800, 750);
    window.show();
    return app.exec();
}
