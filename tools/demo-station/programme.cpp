/*
 * Computes what is on air purely from the time passed, with no stored position. The elapsed time
 * becomes a running slot number, from which the title, the moderator and the state of the request
 * box follow. A body set from outside takes precedence over this while the clock runs on, so
 * clearing it returns to where the programme would have been anyway.
 */
#include "programme.h"

#include <QJsonDocument>
#include <QStringList>

namespace {
// There are 13 titles for 12 slots, so a given slot shows a different title in the next cycle.
const QStringList &titles()
{
    static const QStringList list{
        QStringLiteral("Die Glühwürmchen – Sommer in der Stadt"),
        QStringLiteral("Kalla & die Kometen – Nachtflug"),
        QStringLiteral("Ostwind – Über den Dächern"),
        QStringLiteral("Marlene Sturm – Café ohne Namen"),
        QStringLiteral("Die Wellenreiter – Blau wie das Meer"),
        QStringLiteral("Tom Berger – Straßenlaternen"),
        QStringLiteral("Nordlicht – Hände hoch (Radio Edit)"),
        QStringLiteral("Fräulein Funk – Tanz auf dem Vulkan"),
        QStringLiteral("Studio #9 – Rückenwind"),
        QStringLiteral("Lotte Lindgren – Zwischen den Zeilen"),
        QStringLiteral("Pixel + Pinsel – 8-Bit-Herz"),
        QStringLiteral("Die Nachteulen – Um halb drei"),
        QStringLiteral("Kopfhörer Kollektiv – Frequenz 104,2"),
    };
    return list;
}

// Where in the cycle the moderator arrives, opens and closes the request box, and leaves.
constexpr int moderatorArrives = 2;
// The ends are exclusive: the box is open in slots 3 to 8, the moderator present in slots 2 to 9.
// The box must stay within the moderator's time, or the automatic programme would take requests.
constexpr int boxOpens = 3;
constexpr int boxCloses = 9;
constexpr int moderatorLeaves = 10;
} // namespace

Programme::Programme(std::chrono::milliseconds cycleLength)
    : _cycleLength(cycleLength)
{
    _clock.start();
}

const QList<Programme::Moderator> &Programme::moderators()
{
    static const QList<Moderator> list{
        {QStringLiteral("Lena"), QStringLiteral("lena.png")},
        {QStringLiteral("Jörg"), QStringLiteral("joerg.png")},
        {QStringLiteral("Mira"), QStringLiteral("mira.png")},
    };
    return list;
}

QJsonObject Programme::statusAt(std::chrono::milliseconds sinceStart) const
{
    // Multiplying first avoids rounding the slot length. With a 240-second cycle, 305 seconds give
    // 305000 * 12 / 240000 = 15: cycle 1, slot 3, so Jörg is on air, the box is open and the title
    // is number 15 % 13 = 2, counted from 0.
    const qint64 slotCount = sinceStart.count() * slotsPerCycle / _cycleLength.count();
    const qint64 cycle = slotCount / slotsPerCycle;
    const int slot = int(slotCount % slotsPerCycle);
    const Moderator &moderator = moderators().at(int(cycle % moderators().size()));
    const bool moderated = slot >= moderatorArrives && slot < moderatorLeaves;

    QString text = titles().at(int(slotCount % titles().size()));
    // The announcement replaces this slot's title; the title is skipped, not postponed.
    if (slot == moderatorArrives) {
        text = QStringLiteral("Jetzt live: Die Wunschstunde mit %1").arg(moderator.name);
    }
    return QJsonObject{
        {QStringLiteral("text"), text},
        {QStringLiteral("aktivermod"), moderated ? moderator.name : automaticModerator},
        {QStringLiteral("bildurl"), moderated ? moderator.picture : automaticPicture()},
        {QStringLiteral("wunschbox"), slot >= boxOpens && slot < boxCloses},
    };
}

QByteArray Programme::currentBody() const
{
    // Tests for presence, not content, so an empty body that was set is served as well.
    if (_override) {
        return *_override;
    }
    const QJsonObject status = statusAt(std::chrono::milliseconds(_clock.elapsed()));
    return QJsonDocument(status).toJson(QJsonDocument::Compact);
}
