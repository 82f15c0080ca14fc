// A caller's presence texts: NUL-separated pieces of the input, as the C interface receives
// them. Whatever they hold, Discord gets valid UTF-8 of at most 128 bytes per text.
#include "activity.h"

#include <QJsonObject>
#include <QStringDecoder>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {
// Aborts unless the text fits the limit in UTF-8 bytes and survives the round trip. A lone
// surrogate has no UTF-8 form, so it would come back as something else and be caught by the
// comparison.
void checkText(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    if (utf8.size() > discordrpc::maxTextBytes) {
        std::abort();
    }
    // Stateless makes a sequence cut off at the end an error, instead of keeping it for a next
    // call.
    QStringDecoder strict(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString decoded = strict.decode(utf8);
    if (strict.hasError() || decoded != text) {
        std::abort();
    }
}

// Walks nested objects and checks each string value; numbers, booleans and arrays are passed over.
void checkObject(const QJsonObject &object)
{
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it->isString()) {
            checkText(it->toString());
        } else if (it->isObject()) {
            checkObject(it->toObject());
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    std::array<QByteArray, 4> texts;
    const QList<QByteArray> pieces = input.split('\0');
    for (std::size_t index = 0; index < texts.size(); ++index) {
        // An index past the last piece gives an empty array: "a", NUL, "b" fills two texts and
        // leaves two empty. Pieces after the fourth are ignored.
        texts[index] = pieces.value(qsizetype(index));
    }

    for (const QByteArray &text : texts) {
        const QString padded = discordrpc::presenceText(text.constData(), discordrpc::ShortText::Pad);
        checkText(padded);
        // Counts code points, since a character outside the basic plane takes two QChars.
        if (padded.toUcs4().size() == 1) {
            std::abort(); // Discord refuses a text of one character
        }
        checkText(discordrpc::presenceText(text.constData(), discordrpc::ShortText::Keep));
    }

    DiscordRichPresence presence{};
    // The record only points into texts, which therefore has to outlive the conversion below.
    presence.state = texts[0].constData();
    presence.details = texts[1].constData();
    presence.largeImageKey = texts[2].constData();
    presence.largeImageText = texts[3].constData();
    presence.startTimestamp = size;
    checkObject(discordrpc::activityFromPresence(presence));
    return 0;
}
