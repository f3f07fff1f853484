#pragma once

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace tesk {

// Single-flight loading for the section screens. A screen reloads its list on many
// signals (index, guide, user content, parental changes); while one load runs, every
// further request folds into one more run after it, which also remembers whether any of
// them asked for the selection to go back to the first row. A load that fails still runs
// the pending reload (when the screen is still mounted) before its error is passed on.
class SectionLoadGuard
{
public:
    using Load = std::function<QCoro::Task<>(bool resetFocus)>;
    using StillMounted = std::function<bool()>;

    SectionLoadGuard(Load load, StillMounted stillMounted);

    // Runs a load now, or notes a reload when one is running (then returns at once).
    QCoro::Task<> request(bool resetFocus = false);

    bool isLoading() const { return m_state->loading; }
    bool isReloadPending() const { return m_state->reloadPending; }

private:
    // Shared with the running load, so a screen destroyed during a load leaves the
    // coroutine nothing dangling to touch.
    struct State
    {
        Load load;
        StillMounted stillMounted;
        bool loading = false;
        bool reloadPending = false;
        bool pendingReset = false;
    };
    static QCoro::Task<> run(std::shared_ptr<State> state, bool resetFocus);

    std::shared_ptr<State> m_state;
};

} // namespace tesk
