#pragma once

#include <QMetaType>
#include <QString>

#include <atomic>
#include <optional>
#include <utility>

namespace tesk {

// An entry's text that may be absent (a show's title, an episode's title), one
// pointer wide where std::optional<QString> takes four: most entries of a list have
// neither, and lists hold hundreds of thousands of entries. Reads as
// std::optional<QString> does; the text is an immutable, reference-counted block
// (copies are thread-safe), so the episodes of one show can hold one block.
class OptionalText {
public:
    OptionalText() noexcept = default;
    OptionalText(std::nullopt_t) noexcept {}
    OptionalText(QString text) : m_block(new Block{{1}, std::move(text)}) {}
    OptionalText(const std::optional<QString> &text) : OptionalText(text ? OptionalText(*text) : OptionalText()) {}
    OptionalText(std::optional<QString> &&text)
        : OptionalText(text ? OptionalText(std::move(*text)) : OptionalText())
    {
    }

    OptionalText(const OptionalText &other) noexcept : m_block(other.m_block)
    {
        if (m_block)
            m_block->refs.fetch_add(1, std::memory_order_relaxed);
    }
    OptionalText(OptionalText &&other) noexcept : m_block(std::exchange(other.m_block, nullptr)) {}
    OptionalText &operator=(OptionalText other) noexcept
    {
        std::swap(m_block, other.m_block);
        return *this;
    }
    ~OptionalText() { reset(); }

    bool has_value() const noexcept { return m_block != nullptr; }
    explicit operator bool() const noexcept { return has_value(); }
    // Only with a value, as for std::optional.
    const QString &operator*() const noexcept { return m_block->text; }
    const QString *operator->() const noexcept { return &m_block->text; }
    const QString &value() const
    {
        if (!m_block)
            throw std::bad_optional_access();
        return m_block->text;
    }
    QString value_or(const QString &fallback) const { return m_block ? m_block->text : fallback; }
    operator std::optional<QString>() const { return m_block ? std::optional<QString>(m_block->text) : std::nullopt; }

    void reset() noexcept
    {
        if (m_block && m_block->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete m_block;
        m_block = nullptr;
    }
    // The same block (a copy of one text): no characters compared.
    bool sharesBlockWith(const OptionalText &other) const noexcept { return m_block == other.m_block; }

    friend bool operator==(const OptionalText &a, std::nullopt_t) noexcept { return !a.has_value(); }
    friend bool operator==(const OptionalText &a, const QString &b) noexcept { return a.has_value() && *a == b; }
    friend bool operator==(const OptionalText &a, const std::optional<QString> &b) noexcept
    {
        return a.has_value() ? b.has_value() && *a == *b : !b.has_value();
    }
    friend bool operator==(const OptionalText &a, const OptionalText &b) noexcept
    {
        return a.m_block == b.m_block || (a.has_value() && b.has_value() && *a == *b);
    }

private:
    struct Block {
        std::atomic<int> refs;
        QString text;
    };
    Block *m_block = nullptr;
};

} // namespace tesk

// A plain pointer: lists of entries move their bytes.
Q_DECLARE_TYPEINFO(tesk::OptionalText, Q_RELOCATABLE_TYPE);
