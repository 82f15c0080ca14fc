/*
 * Defines logging categories that by default pass messages from info level up and drop debug
 * output.
 */
#include "platform/logging.h"

Q_LOGGING_CATEGORY(lcStatus, "varnel.status", QtInfoMsg)
Q_LOGGING_CATEGORY(lcAudio, "varnel.audio", QtInfoMsg)
Q_LOGGING_CATEGORY(lcToasts, "varnel.toasts", QtInfoMsg)
Q_LOGGING_CATEGORY(lcPresence, "varnel.presence", QtInfoMsg)
Q_LOGGING_CATEGORY(lcUi, "varnel.ui", QtInfoMsg)
