#pragma once

#include "discord_rpc.h"

#include <QJsonObject>
#include <QString>

namespace discordrpc {

// Discord refuses a whole update when one of its texts is longer than this.
constexpr qsizetype maxTextBytes = 128;

enum class ShortText { Keep, Pad };

// A caller's zero-terminated UTF-8 text as Discord accepts it: malformed bytes replaced, cut to
// at most 128 bytes without splitting a character, and, with ShortText::Pad, a lone character
// followed by a space so that it reaches Discord's minimum of two. Empty when there is nothing
// to send.
QString presenceText(const char *text, ShortText shortText);

// The "activity" object of SET_ACTIVITY, built (and so copied) from the caller's record; empty
// texts and zero time stamps are left out.
QJsonObject activityFromPresence(const DiscordRichPresence &presence);

} // namespace discordrpc
