#include "platform/preferences/developer_settings_provider.h"

#include "platform/preferences/preferences.h"

namespace tesk {

namespace {
const QString kPerformanceOverlay = QStringLiteral("developer_performance_overlay");
const QString kImageInspector = QStringLiteral("developer_image_inspector");
const QString kHeroSynopsisLanguage = QStringLiteral("hero_synopsis_language");
} // namespace

DeveloperSettingsProvider &DeveloperSettingsProvider::instance()
{
    static DeveloperSettingsProvider *provider = new DeveloperSettingsProvider;
    return *provider;
}

QCoro::Task<> DeveloperSettingsProvider::init()
{
    // Reading the store here makes a damaged preference file show up at start-up
    // rather than at the first screen that asks.
    performanceOverlay();
    imageInspector();
    heroSynopsisLanguage();
    emit changed();
    co_return;
}

bool DeveloperSettingsProvider::performanceOverlay() const
{
    return Preferences::instance().getBool(kPerformanceOverlay, false);
}

bool DeveloperSettingsProvider::imageInspector() const
{
    return Preferences::instance().getBool(kImageInspector, false);
}

QString DeveloperSettingsProvider::heroSynopsisLanguage() const
{
    return Preferences::instance().getString(kHeroSynopsisLanguage, QString());
}

} // namespace tesk
