#pragma once

#include "shell/ui/page_host.h"
#include "settings/pages/settings_context.h"

#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

namespace tesk {

class IptvPerformanceSettings;
class SnackBarHost;

// The IPTV performance page: what the mode does, its switch (row 0) and "Volver"
// (row 1). Up and Down move, OK switches the mode (each key repeat again) or closes,
// Back closes on key-down only. The mode takes effect at the next load; the page
// starts none.
class IptvPerformanceSettingsScreen : public PageController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("opened by the settings")
    Q_PROPERTY(int focusedRow READ focusedRow NOTIFY changed)
    Q_PROPERTY(bool enabled READ isEnabled NOTIFY changed)
    Q_PROPERTY(QVariantMap texts READ texts NOTIFY changed)
public:
    static constexpr int kSnackMs = 3'000;

    // `settings` null: the process-wide setting.
    explicit IptvPerformanceSettingsScreen(IptvPerformanceSettings *settings = nullptr, SnackBarHost *snacks = nullptr,
                                           QObject *parent = nullptr);

    QUrl view() const override;
    bool handleKey(const KeyInput &input) override;

    int focusedRow() const { return m_focused; }
    bool isEnabled() const;
    // The info box: the guide window of the mode, named after the translation.
    QString info() const;
    QVariantMap texts() const;

    static QCoro::Task<> open(SettingsContext context, IptvPerformanceSettings *settings = nullptr);

signals:
    void changed();

private:
    void toggle();

    QPointer<IptvPerformanceSettings> m_settings;
    QPointer<SnackBarHost> m_snacks;
    int m_focused = 0;
};

} // namespace tesk
