#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <chrono>
#include <optional>

// The station's programme over a repeating cycle: titles change on every slot, a moderator
// takes over from the automatic programme, opens the request box for a while, closes it and
// hands back. The next cycle brings the next moderator.
class Programme {
public:
    static constexpr int slotsPerCycle = 12;
    static inline const QString automaticModerator = QStringLiteral("Autostream");

    struct Moderator {
        QString name;
        QString picture; // file name in the picture folder
    };

    explicit Programme(std::chrono::milliseconds cycleLength);

    // The status at a moment of the programme, counted from its start.
    QJsonObject statusAt(std::chrono::milliseconds sinceStart) const;
    // The status now, as the station serves it: the body set from outside when there is one.
    QByteArray currentBody() const;

    // Serves this body verbatim from now on, until it is replaced or cleared.
    void setOverride(const QByteArray &body) { _override = body; }
    void clearOverride() { _override.reset(); }

    static const QList<Moderator> &moderators();
    static QString automaticPicture() { return QStringLiteral("autostream.png"); }
    static QString defaultPicture() { return QStringLiteral("user.png"); }

private:
    std::chrono::milliseconds _cycleLength;
    QElapsedTimer _clock;
    std::optional<QByteArray> _override;
};
