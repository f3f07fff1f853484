#pragma once

#include <limits>
#include <optional>

namespace tesk {

// An int or none in four bytes, where std::optional<int> takes eight: an entry keeps
// three (year, season, episode), and a list holds a million entries. The smallest int
// stands for none; no year, season or episode read from a list comes near it.
class CompactOptionalInt {
public:
    constexpr CompactOptionalInt() noexcept = default;
    constexpr CompactOptionalInt(std::nullopt_t) noexcept {}
    constexpr CompactOptionalInt(int value) noexcept : m_value(value) {}
    constexpr CompactOptionalInt(const std::optional<int> &value) noexcept : m_value(value ? *value : kNone) {}

    constexpr bool has_value() const noexcept { return m_value != kNone; }
    constexpr explicit operator bool() const noexcept { return has_value(); }
    constexpr int operator*() const noexcept { return m_value; }
    constexpr int value_or(int fallback) const noexcept { return has_value() ? m_value : fallback; }
    int value() const
    {
        if (!has_value())
            throw std::bad_optional_access();
        return m_value;
    }
    constexpr void reset() noexcept { m_value = kNone; }
    constexpr operator std::optional<int>() const noexcept
    {
        return has_value() ? std::optional<int>(m_value) : std::nullopt;
    }

    friend constexpr bool operator==(CompactOptionalInt a, CompactOptionalInt b) noexcept = default;

private:
    static constexpr int kNone = std::numeric_limits<int>::min();
    int m_value = kNone;
};

} // namespace tesk
