#pragma once

#include <QString>

#include <array>
#include <functional>

// One flag per status value, true when that value changed in one setData call.
struct ChangeFlags {
    enum Index { Text = 0, Moderator = 1, ImageUrl = 2, Wunschbox = 3 };
    std::array<bool, 4> flags{};

    bool operator[](Index index) const { return flags[index]; }
    bool any() const { return flags[Text] || flags[Moderator] || flags[ImageUrl] || flags[Wunschbox]; }
    bool operator==(const ChangeFlags &) const = default;
};

// The station's current status, shared by everything that shows or publishes it.
class CString {
public:
    using ChangeCallback = std::function<void(CString &, const ChangeFlags &)>;

    explicit CString(ChangeCallback onChange);

    // Stores the new status and reports what changed, before returning.
    void setData(const QString &incomingText, const QString &incomingModerator,
                 const QString &incomingImageUrl, bool incomingWunschbox);
    QString toString() const;

    QString text;
    QString imageUrl;
    QString aktivermod;
    bool wunschbox = false;

private:
    ChangeCallback onChange;
};
