#pragma once

#include <QCoro/QCoroTask>

namespace tesk {

// The adult-content setting, read once per process from the preference store. This
// program never writes the key; changes made elsewhere are seen at the next start.
class AdultAccessContext {
public:
    static AdultAccessContext &instance();
    // The program uses instance(); tests make their own.
    AdultAccessContext() = default;

    bool enabled() const { return m_enabled; }
    bool initialised() const { return m_initialised; }

    // Reads "tesk_adult_content_enabled_v1" the first time; later calls do nothing.
    QCoro::Task<> init();

private:
    bool m_enabled = false;
    bool m_initialised = false;
};

} // namespace tesk
