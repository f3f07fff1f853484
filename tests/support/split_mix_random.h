#pragma once

#include <QtGlobal>

#include <iterator>

namespace tesk::testing {

// splitmix64: a tiny, fast generator that gives the same numbers on every platform
// (unlike the std distributions, whose results differ between library versions), so
// generated test data stays the same everywhere.
class SplitMixRandom {
public:
    explicit SplitMixRandom(quint64 seed) : m_state(seed) {}
    quint64 next()
    {
        quint64 z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 <= result < bound
    int below(int bound) { return int(next() % quint64(bound)); }
    bool chance(int percent) { return below(100) < percent; }
    template <typename List>
    const auto &pick(const List &items)
    {
        return items[size_t(below(int(std::size(items))))];
    }

private:
    quint64 m_state;
};

} // namespace tesk::testing
