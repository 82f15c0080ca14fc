#pragma once

#include <QCoroTask>
#include <QLoggingCategory>

// Starts a flow that nobody waits for. Nobody is there to hear of its failure, so it is logged
// as a warning under the subsystem's category instead of vanishing.
void startDetached(QCoro::Task<> task, const QLoggingCategory &category);
