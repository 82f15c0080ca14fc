#include "playback/gstaudioplayer.h"

#include "core/displayname.h"
#include "core/logging.h"
#include "core/signalwait.h"

#include <QGuiApplication>

#include <gst/gst.h>

#include <algorithm>
#include <memory>

namespace {
// playbin's own flags (GstPlayFlags lives in a plugin, not in a header).
constexpr guint playVideo = 1u << 0;
constexpr guint playText = 1u << 2;

// Debian ranks every MP3 decoder alike, so the first by name wins: libav's. Loading libav maps
// libavfilter and all it links (speech synthesis, SVG, …), several MiB for nothing; mpg123
// decodes MP3 on its own. Other formats keep GStreamer's choice.
void preferLeanMp3Decoder()
{
    if (GstPluginFeature *mpg123 = gst_registry_lookup_feature(gst_registry_get(), "mpg123audiodec")) {
        gst_plugin_feature_set_rank(mpg123, GST_RANK_PRIMARY);
        gst_object_unref(mpg123);
    }
}

// The sound server's client is named from GLib's application name (PulseAudio's sink, and
// PipeWire through its PulseAudio service): the desktop's sound settings list the program's
// stream under it. Qt does not set it, so it would be the executable's name.
void nameProgramForSoundServer()
{
    if (qstrcmp(g_get_application_name(), g_get_prgname()) == 0) {
        g_set_application_name(applicationDisplayName.toUtf8().constData());
    }
}

// Names the stream after the station unless its own tags name it (a title, such as the one a
// station sends with the song playing, or a description). The sink would otherwise call it by
// the address in its tags, or "Playback Stream".
GstPadProbeReturn nameUntitledStream(GstPad *, GstPadProbeInfo *info, gpointer)
{
    GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
    if (GST_EVENT_TYPE(event) != GST_EVENT_TAG) {
        return GST_PAD_PROBE_OK;
    }
    GstTagList *tags = nullptr;
    gst_event_parse_tag(event, &tags);
    if (gst_tag_list_get_tag_size(tags, GST_TAG_TITLE) > 0
        || gst_tag_list_get_tag_size(tags, GST_TAG_DESCRIPTION) > 0) {
        return GST_PAD_PROBE_OK;
    }
    GstTagList *named = gst_tag_list_copy(tags);
    gst_tag_list_add(named, GST_TAG_MERGE_KEEP, GST_TAG_DESCRIPTION, GstAudioPlayer::streamName.toUtf8().constData(),
                     nullptr);
    GST_PAD_PROBE_INFO_DATA(info) = gst_event_new_tag(named);
    gst_event_unref(event);
    return GST_PAD_PROBE_OK;
}

// A sink of a sound server (one that takes stream properties) shows the stream under the
// program's name and icon, and as music, which the server may treat apart from other sound.
void describeStreamToSoundServer(GstElement *element, const QByteArray &iconName)
{
    const GParamSpec *spec = g_object_class_find_property(G_OBJECT_GET_CLASS(element), "stream-properties");
    if (!spec || spec->value_type != GST_TYPE_STRUCTURE) {
        return;
    }
    GstStructure *properties =
        gst_structure_new("properties", "application.name", G_TYPE_STRING, applicationDisplayName.toUtf8().constData(),
                          "media.role", G_TYPE_STRING, "music", nullptr);
    if (!iconName.isEmpty()) {
        gst_structure_set(properties, "application.icon_name", G_TYPE_STRING, iconName.constData(), nullptr);
    }
    g_object_set(element, "stream-properties", properties, nullptr);
    gst_structure_free(properties);
    if (GstPad *input = gst_element_get_static_pad(element, "sink")) {
        gst_pad_add_probe(input, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, nameUntitledStream, nullptr, nullptr);
        gst_object_unref(input);
    }
}
} // namespace

GstAudioPlayer::GstAudioPlayer(QObject *parent)
    : AudioPlayer(parent)
{
}

GstAudioPlayer::~GstAudioPlayer()
{
    freePlaybin();
}

bool GstAudioPlayer::ensurePlaybin()
{
    if (_released || _unavailable) {
        return false;
    }
    if (_playbin) {
        return true;
    }
    GError *error = nullptr;
    if (!gst_init_check(nullptr, nullptr, &error)) {
        qCWarning(lcAudio) << "GStreamer cannot start:" << (error ? error->message : "");
        g_clear_error(&error);
        _unavailable = true;
        return false;
    }
    preferLeanMp3Decoder();
    nameProgramForSoundServer();
    _iconName = QGuiApplication::desktopFileName().toUtf8();
    _playbin = gst_element_factory_make("playbin", nullptr);
    if (!_playbin) {
        qCWarning(lcAudio) << "GStreamer has no playbin: gstreamer1.0-plugins-base is not installed";
        _unavailable = true;
        return false;
    }
    gst_object_ref_sink(_playbin);
    guint flags = 0;
    g_object_get(_playbin, "flags", &flags, nullptr);
    g_object_set(_playbin, "flags", flags & ~(playVideo | playText), "volume", _volume, nullptr);
    // Called on GStreamer's threads for each element playbin makes, the audio sink among them.
    const auto setUp = [](GstElement *, GstElement *element, gpointer data) {
        describeStreamToSoundServer(element, *static_cast<const QByteArray *>(data));
    };
    g_signal_connect(_playbin, "element-setup", G_CALLBACK(+setUp), &_iconName);

    // GStreamer posts from its own threads. Each message that matters is handed to the event
    // loop with the load it belongs to, whatever event dispatcher Qt runs on. A handler that
    // drops a message owns it, so each one is either handed on or freed here.
    const auto forward = [](GstBus *, GstMessage *message, gpointer data) -> GstBusSyncReply {
        auto *player = static_cast<GstAudioPlayer *>(data);
        if (!player->mattersToTheLoop(message)) {
            gst_message_unref(message);
            return GST_BUS_DROP;
        }
        std::shared_ptr<GstMessage> held(message, [](GstMessage *m) { gst_message_unref(m); });
        const quint64 load = player->_pipelineLoad.load();
        QMetaObject::invokeMethod(
            player, [player, held, load] { player->onBusMessage(held.get(), load); }, Qt::QueuedConnection);
        return GST_BUS_DROP;
    };
    GstBus *bus = gst_element_get_bus(_playbin);
    gst_bus_set_sync_handler(bus, forward, this, nullptr);
    gst_object_unref(bus);
    return true;
}

// Called on GStreamer's threads. Only these messages change what the player reports; the rest
// (tags, clocks, latency, stream status, a queue level that moved) would only wake the loop.
bool GstAudioPlayer::mattersToTheLoop(GstMessage *message)
{
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ERROR:
    case GST_MESSAGE_EOS:
        return true;
    case GST_MESSAGE_STATE_CHANGED:
        return GST_MESSAGE_SRC(message) == GST_OBJECT(_playbin);
    case GST_MESSAGE_BUFFERING: {
        gint percent = 0;
        gst_message_parse_buffering(message, &percent);
        _bufferPercent = percent;
        const bool empty = percent == 0;
        return _queueEmpty.exchange(empty) != empty;
    }
    default:
        return false;
    }
}

// Going to the NULL state joins GStreamer's threads, so no message is posted after it.
void GstAudioPlayer::freePlaybin()
{
    if (!_playbin) {
        return;
    }
    gst_element_set_state(_playbin, GST_STATE_NULL);
    GstBus *bus = gst_element_get_bus(_playbin);
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    gst_object_unref(_playbin);
    _playbin = nullptr;
}

QCoro::Task<> GstAudioPlayer::load(const QUrl &url)
{
    if (!ensurePlaybin()) {
        throw AudioLoadError(_released ? "the player has been released" : "GStreamer cannot play streams here");
    }
    if (_activeLoad != 0) {
        dropSource();
        emit loadSettled();
    }
    const quint64 number = ++_lastLoad;
    _activeLoad = number;
    _pipelineLoad = number;
    _bufferPercent = 0;
    _queueEmpty = false;
    setState({_state.playing, AudioProcessingState::Loading});
    // Given to every stream anew: PulseAudio's sink applies a volume only to the stream it
    // opens next, and a later one would start at the sound server's default.
    g_object_set(_playbin, "uri", url.toEncoded().constData(), "volume", _volume, nullptr);
    // Pausing opens the source and fills the pipeline (preroll); only audio that reaches the
    // sink proves the stream.
    if (gst_element_set_state(_playbin, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) {
        // The error message usually says why; this covers a failure that posts none.
        QMetaObject::invokeMethod(
            this,
            [this, number] {
                if (_activeLoad == number) {
                    loseSource(QStringLiteral("the stream cannot be opened"));
                }
            },
            Qt::QueuedConnection);
    }

    while (_activeLoad == number && _openedLoad != number) {
        if (co_await signalEmitted(this, &GstAudioPlayer::loadSettled) == SignalWaitEnd::SenderDestroyed) {
            throw AudioLoadError("the player is gone");
        }
    }
    if (_activeLoad != number) {
        throw AudioLoadError("the stream could not be opened");
    }
}

void GstAudioPlayer::play()
{
    // Without a source there is nothing to play, so the flag stays false.
    if (_activeLoad == 0 || _state.playing) {
        return;
    }
    setState({true, _state.processingState});
    gst_element_set_state(_playbin, GST_STATE_PLAYING);
}

void GstAudioPlayer::stop()
{
    if (_activeLoad != 0) {
        dropSource();
        emit loadSettled();
    }
    setState({false, AudioProcessingState::Idle});
}

void GstAudioPlayer::setVolume(double volume)
{
    _volume = std::clamp(volume, 0.0, 1.0);
    if (_playbin) {
        g_object_set(_playbin, "volume", _volume, nullptr);
    }
}

AudioProgress GstAudioPlayer::progress() const
{
    if (_activeLoad == 0) {
        return {};
    }
    gint64 position = 0;
    gst_element_query_position(_playbin, GST_FORMAT_TIME, &position);
    return {position / GST_MSECOND, _bufferPercent.load()};
}

void GstAudioPlayer::release()
{
    if (_released) {
        return;
    }
    _released = true;
    _activeLoad = 0;
    freePlaybin();
    emit loadSettled();
}

// The pipeline is emptied as well as stopped: the next load opens the live stream at its current
// position rather than resuming an old buffer. The caller wakes the load that waits.
void GstAudioPlayer::dropSource()
{
    _activeLoad = 0;
    gst_element_set_state(_playbin, GST_STATE_NULL);
    _pipelineLoad = 0;
    _bufferPercent = 0;
    setState({false, AudioProcessingState::Idle});
}

void GstAudioPlayer::loseSource(const QString &reason)
{
    dropSource();
    // The loss is told before the waiting load fails, so whoever keeps the stream has taken it
    // in by the time the load's caller hears of it.
    emit sourceLost(reason);
    emit loadSettled();
}

void GstAudioPlayer::onBusMessage(GstMessage *message, quint64 load)
{
    if (load == 0 || load != _activeLoad) {
        return; // from a source that is gone
    }
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ERROR: {
        GError *error = nullptr;
        gchar *details = nullptr;
        gst_message_parse_error(message, &error, &details);
        const QString reason = QString::fromUtf8(error ? error->message : "unknown error");
        qCDebug(lcAudio) << "GStreamer error:" << reason << details;
        g_clear_error(&error);
        g_free(details);
        loseSource(reason);
        return;
    }
    case GST_MESSAGE_EOS:
        // A live stream has no end: the server closed the connection.
        loseSource(QStringLiteral("the server ended the stream"));
        return;
    case GST_MESSAGE_STATE_CHANGED: {
        GstState newState = GST_STATE_VOID_PENDING;
        gst_message_parse_state_changed(message, nullptr, &newState, nullptr);
        if (newState >= GST_STATE_PAUSED && _openedLoad != load) {
            _openedLoad = load;
            setState({_state.playing, AudioProcessingState::Ready});
            emit loadSettled();
        }
        return;
    }
    case GST_MESSAGE_BUFFERING: {
        gint percent = 0;
        gst_message_parse_buffering(message, &percent);
        // The pipeline plays on while its queue refills: it is never paused to buffer, since a
        // live stream refills only as fast as it plays. So only an empty queue means waiting.
        if (_openedLoad == load) {
            setState({_state.playing, percent == 0 ? AudioProcessingState::Buffering : AudioProcessingState::Ready});
        }
        return;
    }
    default:
        return;
    }
}

void GstAudioPlayer::setState(AudioPlayerState state)
{
    if (state == _state || _released) {
        return;
    }
    _state = state;
    emit stateChanged(_state);
}
