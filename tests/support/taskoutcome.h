#pragma once

#include <QCoroTask>
#include <QTest>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <string>

// How a flow ended, for tests that look at failures: QCoro::waitFor cannot report one.
struct TaskOutcome {
    bool finished = false;
    std::exception_ptr failure;

    bool succeeded() const { return finished && !failure; }
    // The failure's message, or nothing when the flow did not fail.
    std::optional<std::string> failureMessage() const
    {
        if (!failure) {
            return std::nullopt;
        }
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception &error) {
            return std::string(error.what());
        } catch (...) {
            return std::string("(not a std::exception)");
        }
    }
};

// Starts the flow; the outcome fills in as it ends, for tests that move a clock meanwhile.
template<typename T>
std::shared_ptr<const TaskOutcome> startTask(QCoro::Task<T> task)
{
    auto outcome = std::make_shared<TaskOutcome>();
    [](QCoro::Task<T> flow, std::shared_ptr<TaskOutcome> result) -> QCoro::Task<> {
        try {
            co_await std::move(flow);
        } catch (...) {
            result->failure = std::current_exception();
        }
        result->finished = true;
    }(std::move(task), outcome);
    return outcome;
}

// Runs the event loop until the flow ends or the time is up.
template<typename T>
TaskOutcome runToEnd(QCoro::Task<T> task, std::chrono::milliseconds timeout = std::chrono::seconds(30))
{
    const std::shared_ptr<const TaskOutcome> outcome = startTask(std::move(task));
    (void)QTest::qWaitFor([&] { return outcome->finished; }, static_cast<int>(timeout.count()));
    return *outcome;
}
