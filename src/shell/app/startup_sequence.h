#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>

namespace tesk {

// An ordered list of start-up steps run one after another. Each step runs under its
// own guard: a step that throws is logged as an unhandled error and the next step
// still runs, so a broken service never keeps the window empty.
//
// Three kinds of step:
//  - run:   synchronous;
//  - await: asynchronous, finished before the next step starts (and the event loop
//           gets a turn before the next step, as after any await);
//  - start: asynchronous, started and left running alongside the later steps; a
//           failure it meets later is logged like any detached task's.
class StartupSequence {
public:
    using SyncStep = std::function<void()>;
    using AsyncStep = std::function<QCoro::Task<>()>;

    StartupSequence &run(QString name, SyncStep step);
    StartupSequence &await(QString name, AsyncStep step);
    StartupSequence &start(QString name, AsyncStep step);

    QStringList stepNames() const;

    // Runs every step in order. Never throws.
    QCoro::Task<> execute() const;

private:
    enum class Kind { Run, Await, Start };
    struct Step {
        Kind kind;
        QString name;
        SyncStep sync;
        AsyncStep async;
    };
    static QCoro::Task<> executeSteps(QList<Step> steps);

    QList<Step> m_steps;
};

} // namespace tesk
