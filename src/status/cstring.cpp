#include "status/cstring.h"

#include <QStringList>

namespace {
// An empty title or moderator is stored as "-" so that the panels and the presence never show
// an empty line.
QString storedForm(const QString &incoming)
{
    return incoming.isEmpty() ? QStringLiteral("-") : incoming;
}
} // namespace

CString::CString(ChangeCallback onChange)
    : onChange(std::move(onChange))
{
}

void CString::setData(const QString &incomingText, const QString &incomingModerator,
                      const QString &incomingImageUrl, bool incomingWunschbox)
{
    // Compared in the form they would be stored in, so an unchanged answer never counts as a
    // change (and never raises a toast again).
    const QString newText = storedForm(incomingText);
    const QString newModerator = storedForm(incomingModerator);

    ChangeFlags changes;
    changes.flags[ChangeFlags::Text] = newText != text;
    changes.flags[ChangeFlags::Moderator] = newModerator != aktivermod;
    changes.flags[ChangeFlags::ImageUrl] = incomingImageUrl != imageUrl;
    changes.flags[ChangeFlags::Wunschbox] = incomingWunschbox != wunschbox;

    text = newText;
    imageUrl = incomingImageUrl;
    aktivermod = newModerator;
    wunschbox = incomingWunschbox;

    if (changes.any() && onChange) {
        onChange(*this, changes);
    }
}

QString CString::toString() const
{
    return QStringList{text, aktivermod, imageUrl, wunschbox ? QStringLiteral("true") : QStringLiteral("false")}
        .join(QStringLiteral(" , "));
}
