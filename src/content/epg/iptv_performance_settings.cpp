/*
 * Keeps one switch in memory and in the stored preferences, and applies it to the guide already
 * loaded. init() fills the switch from the preferences once; setEnabled() changes it, stores it
 * and, when switching on, has a worker cut the shared guide before changed() is emitted.
 */
#include "content/epg/iptv_performance_settings.h"

#include "content/epg/epg_cache.h"
#include "platform/async/async.h"
#include "platform/async/clock.h"
#include "platform/preferences/preferences.h"

namespace tesk {

IptvPerformanceSettings &IptvPerformanceSettings::instance()
{
    static IptvPerformanceSettings *settings = new IptvPerformanceSettings(nullptr); // lives for the whole process
    return *settings;
}

IptvPerformanceSettings::IptvPerformanceSettings(QObject *parent) : QObject(parent) {}

QCoro::Task<> IptvPerformanceSettings::init()
{
    if (m_initialized)
        co_return;
    Preferences &preferences = Preferences::instance();
    if (preferences.contains(preferenceKey())) {
        m_enabled = preferences.getBool(preferenceKey(), false);
    } else {
        // Storing the default makes later starts take the branch above, whatever
        // defaultForDevice() returns by then.
        m_enabled = defaultForDevice();
        preferences.setBool(preferenceKey(), m_enabled);
    }
    m_initialized = true;
    emit changed();
    co_return;
}

QCoro::Task<> IptvPerformanceSettings::setEnabled(bool value)
{
    if (value == m_enabled)
        co_return;
    m_enabled = value;
    if (!Preferences::instance().setBool(preferenceKey(), value))
        co_return; // the switch stays changed in memory; nobody is told
    EpgCache &guide = EpgCache::instance();
    // Switching off leaves the guide as it is; hours cut earlier are not restored here.
    if (value && guide.library().hasPrograms()) {
        // Cut and indexed in a worker; a guide replaced meanwhile is left alone.
        const EpgLibrary current = guide.library();
        const EpgWindow window = EpgWindow::around(Clock::instance().nowMs(), kWindowHoursOn);
        // Captured by value, so the worker does not read the shared cache while the UI thread may
        // replace it.
        auto trim = [current, window] { return EpgCache::indexed(current.trimmedToWindow(window.fromMs, window.toMs)); };
        EpgCache::Indexed trimmed = co_await runInWorker(std::move(trim));
        if (guide.library().sameAs(current))
            guide.update(std::move(trimmed.library), std::move(trimmed.index));
    }
    emit changed();
}

} // namespace tesk
