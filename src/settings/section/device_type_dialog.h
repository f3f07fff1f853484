#pragma once

#include "shell/device/device_profile.h"
#include "shell/ui/dialog_host.h"

#include <QSizeF>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

namespace tesk {

// The device type dialog: the detected kind of screen, one radio row per mode (auto,
// phone, tablet, TV; the current one selected) and "Cerrar". Up and Down move between
// the rows and the button, OK chooses (the mode is set, then the dialog closes) or
// closes, Escape and Back close without a change; a tap outside closes too.
class DeviceTypeDialogController : public DialogController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("opened with showDeviceTypeDialog")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString detected READ detected CONSTANT)
    Q_PROPERTY(QVariantList rows READ rowList NOTIFY changed)
    Q_PROPERTY(int focusIndex READ focusIndex NOTIFY changed)
    Q_PROPERTY(QString closeLabel READ closeLabel CONSTANT)
public:
    static constexpr int kModeCount = 4;

    DeviceTypeDialogController(DeviceProfile *profile, DeviceProfile::Kind detected, QObject *parent = nullptr);

    QString kind() const override { return QStringLiteral("device_type"); }
    bool handleKey(const KeyInput &input) override;

    QString title() const;
    // "Detectado: " and the detected kind's label.
    QString detected() const;
    QString closeLabel() const;
    QVariantList rowList() const;
    // 0..3 the modes, 4 the "Cerrar" button.
    int focusIndex() const { return m_focus; }
    bool isClosed() const { return m_closed; }

    // A tap on a mode's row or on "Cerrar" (4).
    Q_INVOKABLE void choose(int index);
    // A tap outside the dialog.
    Q_INVOKABLE void dismiss();

    // A mode's label in `language` (none: the interface language).
    static QString modeLabel(DeviceProfile::Setting mode, const QString &language = QString());
    static QString kindLabel(DeviceProfile::Kind kind);

signals:
    void changed();
    void closed();

private:
    QCoro::Task<> chooseMode(DeviceProfile::Setting mode);
    void finish();

    QPointer<DeviceProfile> m_profile;
    DeviceProfile::Kind m_detected;
    int m_focus = 0;
    bool m_closed = false;
    bool m_choosing = false;
};

// Shows the dialog on `host` and completes when it closes. `screenSize` is the logical
// size of the screen the detected kind is judged on (none: the primary screen's).
QCoro::Task<> showDeviceTypeDialog(DialogHost *host, DeviceProfile *profile = nullptr,
                                   std::optional<QSizeF> screenSize = std::nullopt);

} // namespace tesk
