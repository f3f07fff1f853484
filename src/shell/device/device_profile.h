#pragma once

#include <QObject>
#include <QSizeF>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

class QQmlEngine;
class QJSEngine;

namespace tesk {

// How the user wants the interface laid out: for a remote control (D-pad focus,
// on-screen keyboard) or for touch, mouse and keyboard. One process-wide service,
// loaded during start-up and changed from the device-type settings page.
class DeviceProfile : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(Setting setting READ setting NOTIFY changed)
    Q_PROPERTY(bool usesTouch READ usesTouch NOTIFY changed)
public:
    // The user's choice, stored under "tesk.device.mode" by name.
    enum class Setting { Auto, Phone, Tablet, Tv };
    Q_ENUM(Setting)
    // The kind of screen the interface is shown on.
    enum class Kind { Phone, Tablet, Tv };
    Q_ENUM(Kind)

    static inline const QString kPreferenceKey = QStringLiteral("tesk.device.mode");

    // No default constructor: QML would use it instead of create() and make a second profile.
    explicit DeviceProfile(QObject *parent);

    static DeviceProfile &instance();
    static DeviceProfile *create(QQmlEngine *, QJSEngine *);

    // Reads the stored choice (missing or unknown: Auto) and notifies, also when
    // nothing was stored.
    QCoro::Task<> init();
    // Notifies at once, then stores; the same setting again does nothing.
    QCoro::Task<> setSetting(Setting setting);

    Setting setting() const { return m_setting; }
    // Only the TV mode lays the interface out for the remote alone.
    bool usesTouch() const { return m_setting != Setting::Tv; }

    // Tablet when the shorter side of the logical screen size is at least 600.
    static Kind detectedKind(const QSizeF &logicalSize);
    Q_INVOKABLE tesk::DeviceProfile::Kind detectedKindOf(qreal width, qreal height) const
    {
        return detectedKind(QSizeF(width, height));
    }

    static QString settingName(Setting setting);
    // The setting named exactly `name`, or Auto.
    static Setting settingFromName(const QString &name);

signals:
    void changed();

private:
    Setting m_setting = Setting::Auto;
};

} // namespace tesk
