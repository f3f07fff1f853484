/*
 * Allows one load at a time: requests made while it runs only set flags in the shared state, and
 * the running coroutine then calls itself once more for all of them before passing on a caught
 * error.
 */
#include "screens/section/section_load_guard.h"

#include <exception>

namespace tesk {

SectionLoadGuard::SectionLoadGuard(Load load, StillMounted stillMounted)
    : m_state(std::make_shared<State>())
{
    m_state->load = std::move(load);
    m_state->stillMounted = std::move(stillMounted);
}

QCoro::Task<> SectionLoadGuard::request(bool resetFocus)
{
    return run(m_state, resetFocus);
}

QCoro::Task<> SectionLoadGuard::run(std::shared_ptr<State> state, bool resetFocus)
{
    if (state->loading) {
        state->reloadPending = true;
        state->pendingReset = state->pendingReset || resetFocus;
        co_return;
    }
    state->loading = true;
    std::exception_ptr failure;
    try {
        QCoro::Task<> loading = state->load(resetFocus);
        co_await std::move(loading);
    } catch (...) {
        failure = std::current_exception();
    }
    // Cleared before the rerun, which would otherwise find a load in progress and merely note
    // another reload.
    state->loading = false;
    if (state->reloadPending && state->stillMounted && state->stillMounted()) {
        const bool reset = state->pendingReset;
        state->reloadPending = false;
        state->pendingReset = false;
        QCoro::Task<> again = run(state, reset);
        co_await std::move(again);
    }
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace tesk
