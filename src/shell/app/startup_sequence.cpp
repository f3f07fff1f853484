/*
 * Collects named steps and runs them in order within one coroutine, logging each name before its
 * step. An exception ends only the step that threw it.
 */
#include "shell/app/startup_sequence.h"

#include "platform/debug/debug_log.h"
#include "platform/debug/perf_log.h"
#include "platform/async/async.h"

#include <exception>

namespace tesk {

namespace {
void reportFailure(const QString &name, const QString &what)
{
    DebugLog::unhandledError(QStringLiteral("start-up step \"") + name + QStringLiteral("\" failed: ") + what);
}
} // namespace

StartupSequence &StartupSequence::run(QString name, SyncStep step)
{
    m_steps.append(Step{Kind::Run, std::move(name), std::move(step), {}});
    return *this;
}

StartupSequence &StartupSequence::await(QString name, AsyncStep step)
{
    m_steps.append(Step{Kind::Await, std::move(name), {}, std::move(step)});
    return *this;
}

StartupSequence &StartupSequence::start(QString name, AsyncStep step)
{
    m_steps.append(Step{Kind::Start, std::move(name), {}, std::move(step)});
    return *this;
}

QStringList StartupSequence::stepNames() const
{
    QStringList names;
    for (const Step &step : m_steps)
        names << step.name;
    return names;
}

QCoro::Task<> StartupSequence::execute() const
{
    // The list is passed by value into the coroutine's own frame, so the steps stay valid across
    // suspensions even if this object is destroyed meanwhile.
    return executeSteps(m_steps);
}

QCoro::Task<> StartupSequence::executeSteps(QList<Step> steps)
{
    for (const Step &step : steps) {
        PerfLog::_emit(QStringLiteral("BOOT ") + step.name);
        try {
            switch (step.kind) {
            case Kind::Run:
                // An empty function throws std::bad_function_call, which is logged as this step's
                // failure.
                step.sync();
                break;
            case Kind::Await:
                co_await step.async();
                break;
            case Kind::Start: {
                const QByteArray what = (QStringLiteral("start-up step ") + step.name).toUtf8();
                // Nothing awaits this task, so a failure it meets later cannot reach the catch
                // blocks below.
                detach(step.async(), what.constData());
                break;
            }
            }
        } catch (const std::exception &error) {
            reportFailure(step.name, QString::fromUtf8(error.what()));
        } catch (...) {
            reportFailure(step.name, QStringLiteral("unknown failure"));
        }
        // Placed after the handlers, where co_await is not allowed, so a failed await step yields
        // too. For the kinds Await, Run, Start the loop yields once, after the first.
        if (step.kind == Kind::Await)
            co_await yieldToEventLoop();
    }
    PerfLog::_emit(QStringLiteral("BOOT done"));
}

} // namespace tesk
