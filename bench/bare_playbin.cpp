// A lower floor for a player: a bare Qt window that plays the stream through GStreamer's playbin
// directly, without Qt Multimedia. The playbin is built at start; a click on the window opens
// and plays the stream.
#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <gst/gst.h>

namespace {

// Qt runs on the GLib main loop here, so the bus watch needs no loop of its own.
gboolean reportError(GstBus *, GstMessage *message, gpointer)
{
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        GError *error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        qCritical("bare-playbin: %s", error->message);
        g_error_free(error);
    }
    return TRUE;
}

class ClickToPlayWindow : public QWidget {
public:
    explicit ClickToPlayWindow(const char *streamUrl)
        : streamUrl(streamUrl)
        , playbin(gst_element_factory_make("playbin", nullptr))
    {
        if (playbin == nullptr) {
            qFatal("bare-playbin: GStreamer has no playbin (gstreamer1.0-plugins-base)");
        }
        GstBus *bus = gst_element_get_bus(playbin);
        busWatch = gst_bus_add_watch(bus, reportError, nullptr);
        gst_object_unref(bus);
    }
    ~ClickToPlayWindow() override
    {
        gst_element_set_state(playbin, GST_STATE_NULL);
        g_source_remove(busWatch);
        gst_object_unref(playbin);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *) override
    {
        g_object_set(playbin, "uri", streamUrl, nullptr);
        gst_element_set_state(playbin, GST_STATE_PLAYING);
    }

private:
    const char *streamUrl;
    GstElement *playbin;
    guint busWatch = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    gst_init(&argc, &argv);
    if (argc != 2) {
        qCritical("usage: bare-playbin STREAM_URL");
        return 2;
    }
    ClickToPlayWindow window(argv[1]);
    window.resize(800, 750);
    window.show();
    return app.exec();
}
