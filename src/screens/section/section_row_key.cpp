/*
 * Holds the shown row's label and, on each change while the screen runs, starts a single-shot
 * timer whose timeout calls the load.
 */
#include "screens/section/section_row_key.h"

#include "platform/async/clock.h"

namespace tesk {

SectionRowKey::SectionRowKey(QObject *owner, qint64 quietMs, std::function<void()> load)
    : m_quietMs(quietMs), m_timer(Clock::instance().createTimer(owner))
{
    m_timer->setSingleShot(true);
    QObject::connect(m_timer, &ClockTimer::timeout, owner, std::move(load));
}

QVariant SectionRowKey::toVariant() const
{
    return m_label ? QVariant(*m_label) : QVariant();
}

std::optional<QString> SectionRowKey::fromVariant(const QVariant &value)
{
    return !value.isValid() || value.isNull() ? std::nullopt : std::optional<QString>(value.toString());
}

bool SectionRowKey::set(const std::optional<QString> &label, bool running)
{
    // No label and an empty label are different values here, so going from one to the other counts
    // as a change.
    if (label == m_label)
        return false;
    m_label = label;
    if (running)
        m_timer->start(m_quietMs);
    return true;
}

} // namespace tesk
