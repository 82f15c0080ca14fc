/*
 * Defines the logging categories that the header declares, each with QtInfoMsg as its lowest
 * enabled level, so debug messages stay silent until a logging rule enables them.
 */
#include "core/logging.h"

Q_LOGGING_CATEGORY(lcStatus, "varnel.status", QtInfoMsg)
Q_LOGGING_CATEGORY(lcAudio, "varnel.audio", QtInfoMsg)
Q_LOGGING_CATEGORY(lcToasts, "varnel.toasts", QtInfoMsg)
Q_LOGGING_CATEGORY(lcPresence, "varnel.presence", QtInfoMsg)
Q_LOGGING_CATEGORY(lcUi, "varnel.ui", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSettings, "varnel.settings", QtInfoMsg)
Q_LOGGING_CATEGORY(lcDbus, "varnel.dbus", QtInfoMsg)
Q_LOGGING_CATEGORY(lcNetwork, "varnel.network", QtInfoMsg)
Q_LOGGING_CATEGORY(lcHistory, "varnel.history", QtInfoMsg)
