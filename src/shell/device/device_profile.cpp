/*
 * Holds one layout setting for the whole process and sorts screen sizes into phone or tablet. C++
 * and QML reach the same object; init() loads the stored name into it, and setSetting() changes it
 * in memory, notifies, then stores the name. Since settingName() also serves the reading side,
 * changing one of its strings would make choices stored under the old one read as Auto.
 */
#include "shell/device/device_profile.h"

#include "platform/preferences/preferences.h"

#include <QJSEngine>

#include <cmath>

namespace tesk {

DeviceProfile::DeviceProfile(QObject *parent) : QObject(parent) {}

DeviceProfile &DeviceProfile::instance()
{
    // Allocated on first use with no parent and never deleted, so references to it stay valid.
    static DeviceProfile *profile = new DeviceProfile(nullptr);
    return *profile;
}

DeviceProfile *DeviceProfile::create(QQmlEngine *, QJSEngine *)
{
    DeviceProfile *profile = &instance();
    // Without this the QML engine could take ownership and delete the object that C++ still
    // reaches through instance().
    QJSEngine::setObjectOwnership(profile, QJSEngine::CppOwnership);
    return profile;
}

QString DeviceProfile::settingName(Setting setting)
{
    switch (setting) {
    case Setting::Phone:
        return QStringLiteral("phone");
    case Setting::Tablet:
        return QStringLiteral("tablet");
    case Setting::Tv:
        return QStringLiteral("tv");
    case Setting::Auto:
        break;
    }
    return QStringLiteral("auto");
}

DeviceProfile::Setting DeviceProfile::settingFromName(const QString &name)
{
    for (Setting setting : {Setting::Auto, Setting::Phone, Setting::Tablet, Setting::Tv})
        if (settingName(setting) == name)
            return setting;
    return Setting::Auto;
}

QCoro::Task<> DeviceProfile::init()
{
    if (std::optional<QString> stored = Preferences::instance().getString(kPreferenceKey))
        m_setting = settingFromName(*stored);
    emit changed();
    co_return;
}

QCoro::Task<> DeviceProfile::setSetting(Setting setting)
{
    if (setting == m_setting)
        co_return;
    m_setting = setting;
    emit changed();
    // The store logs its own failures; the in-memory setting is what counts.
    Preferences::instance().setString(kPreferenceKey, settingName(setting));
    co_return;
}

DeviceProfile::Kind DeviceProfile::detectedKind(const QSizeF &logicalSize)
{
    const qreal width = logicalSize.width();
    const qreal height = logicalSize.height();
    if (!std::isfinite(width) || !std::isfinite(height))
        return Kind::Phone;
    // 1280 x 800 has a shorter side of 800 and is a tablet, 915 x 412 is a phone; Tv is never
    // returned.
    return std::min(width, height) >= 600 ? Kind::Tablet : Kind::Phone;
}

} // namespace tesk
