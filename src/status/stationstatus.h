#pragma once

#include <QObject>
#include <QString>

#include <array>

// One flag per status value, true when that value changed in one setData call.
struct ChangeFlags {
    enum Index { Text = 0, Moderator = 1, ImageUrl = 2, Wunschbox = 3 };
    std::array<bool, 4> flags{};

    bool operator[](Index index) const { return flags[index]; }
    bool any() const { return flags[Text] || flags[Moderator] || flags[ImageUrl] || flags[Wunschbox]; }
    bool operator==(const ChangeFlags &) const = default;
};

// The station's current status, shared by everything that shows or publishes it. Only setData
// writes it; every change is announced with what changed.
class StationStatus final : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Stores the new status and, when anything changed, emits changed before returning; emits
    // answered after it in any case.
    void setData(const QString &incomingText, const QString &incomingModerator,
                 const QString &incomingImageUrl, bool incomingWunschbox);

    const QString &text() const { return _text; }
    const QString &imageUrl() const { return _imageUrl; }
    const QString &aktivermod() const { return _aktivermod; }
    bool wunschbox() const { return _wunschbox; }

signals:
    void changed(const StationStatus &status, const ChangeFlags &changes);
    // The station answered again, whether anything changed or not: what failed to load may be
    // tried again.
    void answered();

private:
    QString _text;
    QString _imageUrl;
    QString _aktivermod;
    bool _wunschbox = false;
};
