#pragma once

#include <QCoro/QCoroTask>
#include <QTest>

#include <memory>
#include <optional>

namespace tesk::testing {

// Runs the event loop until `task` completes, at most `timeoutMs`; no value when it
// did not complete in time (the task then finishes on its own later).
template <typename T>
std::optional<T> awaitFor(QCoro::Task<T> task, int timeoutMs = 15000)
{
    auto result = std::make_shared<std::optional<T>>();
    auto collect = [](QCoro::Task<T> task, std::shared_ptr<std::optional<T>> out) -> QCoro::Task<> {
        out->emplace(co_await std::move(task));
    };
    auto running = collect(std::move(task), result);
    (void)QTest::qWaitFor([&result] { return result->has_value(); }, timeoutMs);
    return std::move(*result);
}

} // namespace tesk::testing
