#include "catalog/classification/adult_access_context.h"

#include "platform/preferences/preferences.h"

namespace tesk {

AdultAccessContext &AdultAccessContext::instance()
{
    static AdultAccessContext context;
    return context;
}

QCoro::Task<> AdultAccessContext::init()
{
    if (m_initialised)
        co_return;
    try {
        m_enabled = Preferences::instance().getBool(QStringLiteral("tesk_adult_content_enabled_v1"), false);
    } catch (...) {
        m_enabled = false; // an unreadable store reads as the setting switched off
    }
    m_initialised = true;
}

} // namespace tesk
