/*
 * Keeps a checkable action in step with two sources, the title on air and the stored marks: a
 * change of either runs follow(), which reads both afresh, and a trigger writes the mark before
 * following too.
 */
#include "integrations/markonairaction.h"

#include "station/favourites.h"
#include "station/stationstatus.h"

#include <QDateTime>

namespace {
bool isTitle(const QString &text)
{
    const QString trimmed = text.trimmed();
    return !trimmed.isEmpty() && trimmed != u"-";
}
} // namespace

MarkOnAirAction::MarkOnAirAction(const StationStatus &status, Favourites &favourites, QObject *parent)
    : QAction(label, parent)
    , _status(status)
    , _favourites(favourites)
{
    setCheckable(true);
    // Bound to triggered, not toggled: the setChecked() in follow() emits only toggled, so
    // following a change never writes a mark.
    connect(this, &QAction::triggered, this, &MarkOnAirAction::markOrUnmark);
    connect(&status, &StationStatus::textChanged, this, &MarkOnAirAction::follow);
    connect(&favourites, &Favourites::markChanged, this, &MarkOnAirAction::follow);
    follow();
}

void MarkOnAirAction::follow()
{
    const QString title = _status.text();
    setEnabled(isTitle(title));
    setChecked(isTitle(title) && _favourites.isMarked(title));
}

void MarkOnAirAction::markOrUnmark(bool mark)
{
    const QString title = _status.text();
    if (!isTitle(title)) {
        // QAction flips its check before it emits triggered, so this takes back a check that
        // marked nothing.
        follow();
        return;
    }
    if (mark) {
        _favourites.mark({QDateTime::currentDateTime(), title, _status.aktivermod()});
    } else {
        _favourites.unmark(title);
    }
    follow();
}
