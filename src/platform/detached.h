#pragma once

#include <QCoroTask>

#include <functional>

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

// The same for a step that does not wait: it runs at once and its failure is dropped alike.
inline void runDetached(std::function<void()> step)
{
    startDetached([](std::function<void()> run) -> QCoro::Task<> {
        run();
        co_return;
    }(std::move(step)));
}
