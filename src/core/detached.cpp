/*
 * Runs a flow without a waiting caller and turns an escaping exception into a warning.
 */
#include "core/detached.h"

#include <exception>

namespace {
// The category is kept by reference across the wait, so it must outlive the flow.
QCoro::Task<> logFailure(QCoro::Task<> flow, const QLoggingCategory &category)
{
    try {
        co_await std::move(flow);
    } catch (const std::exception &error) {
        qCWarning(category) << "A background task failed:" << error.what();
    } catch (...) {
        qCWarning(category) << "A background task failed with an unknown error";
    }
}
} // namespace

void startDetached(QCoro::Task<> task, const QLoggingCategory &category)
{
    logFailure(std::move(task), category);
}
