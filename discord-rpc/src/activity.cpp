/*
 * Turns the caller's presence record into the JSON object sent to Discord. activityFromPresence
 * fills a separate object for time stamps, assets, party and secrets, and attaches each only if
 * something went into it. The texts pass through presenceText, which repairs, cuts and pads them.
 * No state is kept between calls.
 */
#include "activity.h"

#include <QJsonArray>

namespace discordrpc {

namespace {
bool isContinuationByte(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

void insertText(QJsonObject &object, const char *key, const char *text, ShortText shortText)
{
    const QString value = presenceText(text, shortText);
    if (!value.isEmpty()) {
        object.insert(QLatin1String(key), value);
    }
}

// Call this once the member is complete: insert stores it as it stands, so keys added to the
// member afterwards would not reach the object.
void insertIfAny(QJsonObject &object, const char *key, const QJsonObject &member)
{
    if (!member.isEmpty()) {
        object.insert(QLatin1String(key), member);
    }
}
} // namespace

QString presenceText(const char *text, ShortText shortText)
{
    if (text == nullptr || *text == '\0') {
        return {};
    }
    // The round trip turns malformed input into valid UTF-8, so the cut below can rely on it.
    QByteArray utf8 = QString::fromUtf8(text).toUtf8();
    if (utf8.size() > maxTextBytes) {
        qsizetype cut = maxTextBytes;
        // A continuation byte at the cut means that a character straddles it. With 127 ASCII bytes
        // and then a two-byte character, byte 128 is a continuation byte, so the cut moves back to
        // 127 and that character goes as a whole.
        while (cut > 0 && isContinuationByte(utf8.at(cut))) {
            --cut;
        }
        utf8.truncate(cut);
    }
    QString value = QString::fromUtf8(utf8);
    // Counted in code points: an emoji of two UTF-16 units is still one character, though
    // value.size() would give 2.
    if (shortText == ShortText::Pad && value.toUcs4().size() == 1) {
        value += QLatin1Char(' ');
    }
    return value;
}

QJsonObject activityFromPresence(const DiscordRichPresence &presence)
{
    QJsonObject activity;
    insertText(activity, "state", presence.state, ShortText::Pad);
    insertText(activity, "details", presence.details, ShortText::Pad);

    QJsonObject timestamps;
    if (presence.startTimestamp != 0) {
        timestamps.insert(QLatin1String("start"), qint64(presence.startTimestamp));
    }
    if (presence.endTimestamp != 0) {
        timestamps.insert(QLatin1String("end"), qint64(presence.endTimestamp));
    }
    insertIfAny(activity, "timestamps", timestamps);

    // Image keys, the party id and the secrets are identifiers: cut like every text, never padded.
    QJsonObject assets;
    insertText(assets, "large_image", presence.largeImageKey, ShortText::Keep);
    insertText(assets, "large_text", presence.largeImageText, ShortText::Pad);
    insertText(assets, "small_image", presence.smallImageKey, ShortText::Keep);
    insertText(assets, "small_text", presence.smallImageText, ShortText::Pad);
    insertIfAny(activity, "assets", assets);

    QJsonObject party;
    insertText(party, "id", presence.partyId, ShortText::Keep);
    if (presence.partySize > 0 && presence.partyMax > 0) {
        party.insert(QLatin1String("size"), QJsonArray{presence.partySize, presence.partyMax});
    }
    insertIfAny(activity, "party", party);

    QJsonObject secrets;
    insertText(secrets, "match", presence.matchSecret, ShortText::Keep);
    insertText(secrets, "join", presence.joinSecret, ShortText::Keep);
    insertText(secrets, "spectate", presence.spectateSecret, ShortText::Keep);
    insertIfAny(activity, "secrets", secrets);

    // Inserted in every case, so even an empty presence yields a non-empty object.
    activity.insert(QLatin1String("instance"), presence.instance != 0);
    return activity;
}

} // namespace discordrpc
