/*
 * Lets the user pick which device type the program assumes, with one row per mode and a close
 * button after them. A key or a tap ends in choose(), which either closes the dialog or starts
 * chooseMode() to store the mode and then close. Each way out passes through finish(), which emits
 * closed() once. showDeviceTypeDialog() waits for that signal, and it owns the controller for as
 * long as the dialog is shown.
 */
#include "settings/section/device_type_dialog.h"

#include "platform/i18n/app_strings.h"
#include "platform/async/async.h"
#include "settings/section/settings_pages.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QVariantMap>

#include <QCoro/QCoroSignal>

#include <memory>

namespace tesk {

namespace {

// The position in this array is the row number used by rowList(), m_focus and choose(), so the
// order here is the order on screen. It must hold kModeCount entries, because loops run up to that
// constant.
constexpr DeviceProfile::Setting kModes[] = {DeviceProfile::Setting::Auto, DeviceProfile::Setting::Phone,
                                             DeviceProfile::Setting::Tablet, DeviceProfile::Setting::Tv};

} // namespace

// A null profile falls back to the shared instance. With Tablet stored, the loop stops matching at
// index 2 and the focus starts there; when nothing matches it stays on row 0.
DeviceTypeDialogController::DeviceTypeDialogController(DeviceProfile *profile, DeviceProfile::Kind detected,
                                                       QObject *parent)
    : DialogController(parent), m_profile(profile ? profile : &DeviceProfile::instance()), m_detected(detected)
{
    // The focus starts on the current mode.
    for (int i = 0; i < kModeCount; ++i) {
        if (m_profile && kModes[i] == m_profile->setting())
            m_focus = i;
    }
}

QString DeviceTypeDialogController::modeLabel(DeviceProfile::Setting mode, const QString &language)
{
    // Auto leaves the switch and shares the final return, so a value outside the enum also gets
    // the automatic label instead of running off the end.
    switch (mode) {
    case DeviceProfile::Setting::Phone:
        return AppStrings::tr(QStringLiteral("Teléfono"), language);
    case DeviceProfile::Setting::Tablet:
        return AppStrings::tr(QStringLiteral("Tablet"), language);
    case DeviceProfile::Setting::Tv:
        return AppStrings::tr(QStringLiteral("TV"), language);
    case DeviceProfile::Setting::Auto:
        break;
    }
    return AppStrings::tr(QStringLiteral("Automático"), language);
}

QString DeviceTypeDialogController::kindLabel(DeviceProfile::Kind kind)
{
    switch (kind) {
    case DeviceProfile::Kind::Tablet:
        return modeLabel(DeviceProfile::Setting::Tablet);
    case DeviceProfile::Kind::Tv:
        return modeLabel(DeviceProfile::Setting::Tv);
    case DeviceProfile::Kind::Phone:
        break;
    }
    return modeLabel(DeviceProfile::Setting::Phone);
}

QString DeviceTypeDialogController::title() const
{
    return AppStrings::tr(QStringLiteral("Tipo de dispositivo"));
}

QString DeviceTypeDialogController::detected() const
{
    // The placeholder is filled after translation, so each language can put the kind where its
    // sentence needs it.
    return AppStrings::tr(QStringLiteral("Detectado: {n}")).replace(QStringLiteral("{n}"), kindLabel(m_detected));
}

QString DeviceTypeDialogController::closeLabel() const
{
    return AppStrings::tr(QStringLiteral("Cerrar"));
}

QVariantList DeviceTypeDialogController::rowList() const
{
    QVariantList list;
    for (int i = 0; i < kModeCount; ++i) {
        // The selected mark follows the profile's stored setting, not the focus: moving up and
        // down leaves it where it is.
        list.append(QVariantMap{
                {QStringLiteral("label"), modeLabel(kModes[i])},
                {QStringLiteral("subtitle"), kModes[i] == DeviceProfile::Setting::Auto
                                                     ? AppStrings::tr(QStringLiteral("Detecta TV/tablet/teléfono solo"))
                                                     : QString()},
                {QStringLiteral("selected"), m_profile && m_profile->setting() == kModes[i]},
        });
    }
    return list;
}

bool DeviceTypeDialogController::handleKey(const KeyInput &input)
{
    // Once closed, the dialog no longer claims keys. While it is open, repeats move the focus, but
    // OK and Back act on the first press only; their repeats are still consumed.
    if (m_closed || !input.isDownOrRepeat())
        return false;
    switch (input.action) {
    case KeyInput::Action::Up:
        if (m_focus > 0) {
            --m_focus;
            emit changed();
        }
        return true;
    case KeyInput::Action::Down:
        // The limit is kModeCount itself, not one less: from row 3 Down reaches 4, the close
        // button.
        if (m_focus < kModeCount) {
            ++m_focus;
            emit changed();
        }
        return true;
    case KeyInput::Action::Ok:
        if (input.isDown())
            choose(m_focus);
        return true;
    case KeyInput::Action::Back:
        if (input.isDown())
            finish();
        return true;
    default:
        // The dialog is modal: nothing reaches the page below.
        return true;
    }
}

void DeviceTypeDialogController::choose(int index)
{
    // m_choosing refuses a second choice while the first is still being stored. Index 4 passes the
    // range check because it stands for the close button and is handled before kModes is read,
    // which has no entry 4.
    if (m_closed || m_choosing || index < 0 || index > kModeCount)
        return;
    m_focus = index;
    emit changed();
    if (index == kModeCount) {
        finish();
        return;
    }
    detach(chooseMode(kModes[index]), "device type");
}

QCoro::Task<> DeviceTypeDialogController::chooseMode(DeviceProfile::Setting mode)
{
    // Back or a tap outside can close the dialog during the write, and showDeviceTypeDialog() then
    // destroys it. After the wait, members are therefore reached through the guarded pointer only.
    QPointer<DeviceTypeDialogController> self(this);
    QPointer<DeviceProfile> profile = m_profile;
    m_choosing = true;
    if (profile)
        co_await profile->setSetting(mode);
    if (!self)
        co_return;
    self->m_choosing = false;
    self->finish();
}

void DeviceTypeDialogController::dismiss()
{
    finish();
}

void DeviceTypeDialogController::finish()
{
    if (m_closed)
        return;
    // Set before the signal, so that code reached from closed() already finds the dialog closed
    // and cannot emit it twice.
    m_closed = true;
    emit closed();
}

QCoro::Task<> showDeviceTypeDialog(DialogHost *host, DeviceProfile *profile, std::optional<QSizeF> screenSize)
{
    if (!host)
        co_return;
    SettingsPages::keepViewsRegistered();
    if (!screenSize) {
        const QScreen *screen = QGuiApplication::primaryScreen();
        // Without a primary screen the kind is judged on a default QSizeF, which is an invalid
        // size.
        screenSize = screen ? QSizeF(screen->size()) : QSizeF();
    }
    // The coroutine frame owns the controller and the host gets a plain pointer, so host->close()
    // has to come before the frame ends and deletes it.
    auto dialog = std::make_unique<DeviceTypeDialogController>(profile, DeviceProfile::detectedKind(*screenSize));
    host->open(dialog.get());
    co_await qCoro(dialog.get(), &DeviceTypeDialogController::closed);
    host->close(dialog.get());
}

} // namespace tesk
