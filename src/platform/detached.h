#pragma once

#include <QCoroTask>

// Starts a flow that nobody waits for. Its failure is deliberately dropped here: such flows
// (status fetches, toasts, settings writes behind a click) have nobody to report to.
inline void startDetached(QCoro::Task<> task)
{
    [](QCoro::Task<> flow) -> QCoro::Task<> {
        try {
            co_await std::move(flow);
        } catch (...) {
        }
    }(std::move(task));
}
