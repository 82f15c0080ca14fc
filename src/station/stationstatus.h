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
// writes it. Each value announces its own change; one answer's changes are announced together
// as well, for what decides on all of them at once.
class StationStatus final : public QObject {
    Q_OBJECT
    // The current title.
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    // The moderator on air; "Autostream" while the automatic programme runs.
    Q_PROPERTY(QString aktivermod READ aktivermod NOTIFY aktivermodChanged)
    // The address of the moderator's picture.
    Q_PROPERTY(QString imageUrl READ imageUrl NOTIFY imageUrlChanged)
    // True while the station's request box takes song requests.
    Q_PROPERTY(bool wunschbox READ wunschbox NOTIFY wunschboxChanged)

public:
    using QObject::QObject;

    // Stores all four values first, then emits the change signal of each value that changed,
    // then changed when any did, and answered in any case.
    void setData(const QString &incomingText, const QString &incomingModerator, const QString &incomingImageUrl,
                 bool incomingWunschbox);

    const QString &text() const { return _text; }
    const QString &imageUrl() const { return _imageUrl; }
    const QString &aktivermod() const { return _aktivermod; }
    bool wunschbox() const { return _wunschbox; }

signals:
    void textChanged(const QString &text);
    void aktivermodChanged(const QString &aktivermod);
    void imageUrlChanged(const QString &imageUrl);
    void wunschboxChanged(bool wunschbox);
    // What one answer changed, after the values' own signals.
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
