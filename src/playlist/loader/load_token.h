#pragma once

#include "platform/async/async.h"

#include <memory>

namespace tesk {

// The playlist loader's load generations, shared with the running loads: a loader
// deleted while a load waits reads as disposed through the load's token instead of as
// freed memory.
struct LoadGenerations {
    bool disposed = false;
    Generation loads;
};

// One load of the playlist loader. A class with a constructor, not an aggregate: it is
// passed by value into awaited calls, and GCC 12 would release the shared generations
// of an aggregate temporary twice.
class LoadToken {
public:
    LoadToken(Generation::Token value, std::shared_ptr<const LoadGenerations> generations)
        : m_value(value), m_generations(std::move(generations))
    {
    }

    Generation::Token value() const { return m_value; }
    // The load may still change state: its loader is alive and no later load began.
    bool isCurrent() const { return !m_generations->disposed && m_generations->loads.isCurrent(m_value); }
    // The loader was disposed (or deleted) since the load began.
    bool loaderDisposed() const { return m_generations->disposed; }

private:
    Generation::Token m_value = 0;
    std::shared_ptr<const LoadGenerations> m_generations;
};

} // namespace tesk
