#pragma once

#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

class QObject;

namespace tesk {

class ClockTimer;

// The row of the list column a section screen shows (a group title, an all-label or a
// pinned row's label); none before the column names one. The view hands it over as a
// QVariant, null for none. Once the screen runs, a new row asks for a load after the
// cursor has rested on it `quietMs`, so quick moves through the column load only the
// row where they stop.
class SectionRowKey {
public:
    SectionRowKey(QObject *owner, qint64 quietMs, std::function<void()> load);

    const std::optional<QString> &label() const { return m_label; }
    QVariant toVariant() const;
    static std::optional<QString> fromVariant(const QVariant &value);
    // Takes `label`; false when it is the row held already. `running`: the screen has
    // started, so the row's load is asked for once the quiet time has passed.
    bool set(const std::optional<QString> &label, bool running);

private:
    std::optional<QString> m_label;
    qint64 m_quietMs;
    ClockTimer *m_timer;
};

} // namespace tesk
