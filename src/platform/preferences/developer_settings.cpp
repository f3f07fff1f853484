#include "platform/preferences/developer_settings.h"

#include "platform/preferences/preferences.h"

namespace tesk {

namespace {
const QString kPerformanceOverlay = QStringLiteral("developer_performance_overlay");
const QString kImageInspector = QStringLiteral("developer_image_inspector");
const QString kHeroSynopsisLanguage = QStringLiteral("hero_synopsis_language");
} // namespace

DeveloperSettings &DeveloperSettings::instance()
{
    static DeveloperSettings *provider = new DeveloperSettings;
    return *provider;
}

QCoro::Task<> DeveloperSettings::init()
{
    // Reading the store here makes a damaged preference file show up at start-up
    // rather than at the first screen that asks.
    performanceOverlay();
    imageInspector();
    heroSynopsisLanguage();
    emit changed();
    co_return;
}

bool DeveloperSettings::performanceOverlay() const
{
    return Preferences::instance().getBool(kPerformanceOverlay, false);
}

bool DeveloperSettings::imageInspector() const
{
    return Preferences::instance().getBool(kImageInspector, false);
}

QString DeveloperSettings::heroSynopsisLanguage() const
{
    return Preferences::instance().getString(kHeroSynopsisLanguage, QString());
}

} // namespace tesk
