/*
 * Checks one field's text and returns the message of the first rule it breaks. Emptiness is tested
 * first, then the letters of a name, then the length, so the name "A1" is told about letters, not
 * about being short.
 */
#include "panels/wunschvalidation.h"

#include <QRegularExpression>

namespace {
// The message for short texts spells this number out and has to change with it.
constexpr qsizetype minimumLength = 3;

QString emptyMessage(WunschField field)
{
    switch (field) {
    case WunschField::Name:
        return QStringLiteral("Bitte gib deinen Namen ein!");
    case WunschField::Wunsch:
        return QStringLiteral("Bitte gib einen Song-Wunsch ein!");
    case WunschField::Alternative:
        return QStringLiteral("Bitte gib einen alternativen Song-Wunsch ein!");
    case WunschField::Gruss:
        return QStringLiteral("Gib bitte ein paar Grüße ein!");
    }
    return {};
}

bool isLettersOnly(const QString &text)
{
    // Anchored to the whole text: a trailing line break does not pass either.
    static const QRegularExpression letters(QRegularExpression::anchoredPattern(QStringLiteral("[a-zA-ZÄÖÜäöü]+")));
    return letters.match(text).hasMatch();
}
} // namespace

QString validateWunschField(WunschField field, const QString &text)
{
    if (text.isEmpty()) {
        return emptyMessage(field);
    }
    // A space fails as well, so "Anna Lena" is refused.
    if (field == WunschField::Name && !isLettersOnly(text)) {
        return QStringLiteral("Bitte gib nur Buchstaben ein!");
    }
    if (text.size() < minimumLength) {
        return QStringLiteral("Bitte gib mindestens 3 Zeichen ein!");
    }
    return {};
}
