#include "station/stationstatus.h"

namespace {
// An empty title or moderator is stored as "-" so that the panels and the presence never show
// an empty line.
QString storedForm(const QString &incoming)
{
    return incoming.isEmpty() ? QStringLiteral("-") : incoming;
}
} // namespace

void StationStatus::setData(const QString &incomingText, const QString &incomingModerator,
                            const QString &incomingImageUrl, bool incomingWunschbox)
{
    // Compared in the form they would be stored in, so an unchanged answer never counts as a
    // change (and never raises a toast again).
    const QString newText = storedForm(incomingText);
    const QString newModerator = storedForm(incomingModerator);

    ChangeFlags changes;
    changes.flags[ChangeFlags::Text] = newText != _text;
    changes.flags[ChangeFlags::Moderator] = newModerator != _aktivermod;
    changes.flags[ChangeFlags::ImageUrl] = incomingImageUrl != _imageUrl;
    changes.flags[ChangeFlags::Wunschbox] = incomingWunschbox != _wunschbox;

    _text = newText;
    _imageUrl = incomingImageUrl;
    _aktivermod = newModerator;
    _wunschbox = incomingWunschbox;

    if (changes[ChangeFlags::Text]) {
        emit textChanged(_text);
    }
    if (changes[ChangeFlags::Moderator]) {
        emit aktivermodChanged(_aktivermod);
    }
    if (changes[ChangeFlags::ImageUrl]) {
        emit imageUrlChanged(_imageUrl);
    }
    if (changes[ChangeFlags::Wunschbox]) {
        emit wunschboxChanged(_wunschbox);
    }
    if (changes.any()) {
        emit changed(*this, changes);
    }
    emit answered();
}
