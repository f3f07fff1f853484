/*
 * Runs the page that switches the IPTV performance mode, turning remote-control keys into focus
 * moves, a toggle or a close request. The mode itself lives in the settings object; the page keeps
 * just the focused row and builds its texts from the current mode on each read. A toggle writes to
 * the settings object, whose changed signal is passed on as the page's own, and that makes the
 * view read its properties again.
 */
#include "settings/pages/iptv_performance_settings_screen.h"

#include "content/epg/iptv_performance_settings.h"
#include "platform/i18n/app_strings.h"
#include "platform/async/async.h"
#include "shell/ui/snack_bar_host.h"
#include "shell/view_url.h"

#include <memory>

namespace tesk {

// Forwarding the signal also covers a mode changed elsewhere while the page is open. toggle()
// relies on it and emits nothing itself.
IptvPerformanceSettingsScreen::IptvPerformanceSettingsScreen(IptvPerformanceSettings *settings, SnackBarHost *snacks,
                                                             QObject *parent)
    : PageController(parent), m_settings(settings ? settings : &IptvPerformanceSettings::instance()), m_snacks(snacks)
{
    connect(m_settings, &IptvPerformanceSettings::changed, this, &IptvPerformanceSettingsScreen::changed);
}

QUrl IptvPerformanceSettingsScreen::view() const
{
    return viewUrl(u"Tesk.Settings", u"IptvPerformanceSettingsView");
}

// Reads as off once the settings object has been destroyed, since the QPointer is then null.
bool IptvPerformanceSettingsScreen::isEnabled() const
{
    return m_settings && m_settings->enabled();
}

bool IptvPerformanceSettingsScreen::handleKey(const KeyInput &input)
{
    // This is the release phase of a key, not the Up arrow, which is handled below as an action.
    if (input.phase == KeyInput::Phase::Up)
        return false;
    // A repeat of a held Back fails this test and ends in the default branch, which passes it on.
    if (input.action == KeyInput::Action::Back && input.isDown()) {
        emit closeRequested();
        return true;
    }
    if (!input.isDownOrRepeat())
        return false;
    switch (input.action) {
    case KeyInput::Action::Up:
    case KeyInput::Action::Down: {
        // With two rows the direction alone names the target, so no clamping is needed. Down on
        // row 1 gives 1 again: the key counts as handled, but nothing is emitted.
        const int row = input.action == KeyInput::Action::Up ? 0 : 1;
        if (row != m_focused) {
            m_focused = row;
            emit changed();
        }
        return true;
    }
    case KeyInput::Action::Ok:
        if (m_focused == 1)
            emit closeRequested();
        else
            toggle();
        return true;
    default:
        return false;
    }
}

void IptvPerformanceSettingsScreen::toggle()
{
    if (!m_settings)
        return;
    // Worked out once before the write, which is not awaited, so the message below does not depend
    // on when the setting changes.
    const bool on = !m_settings->enabled();
    detach(m_settings->setEnabled(on), "IPTV performance mode");
    if (m_snacks) {
        // Clearing first lets the newest message replace earlier ones when the mode is switched
        // several times quickly.
        m_snacks->clearSnackBars();
        m_snacks->show(AppStrings::tr(on ? QStringLiteral("Modo rendimiento activado · se aplica al recargar la lista o "
                                                          "volver a entrar a las secciones")
                                         : QStringLiteral("Modo rendimiento desactivado · se aplica al recargar la lista "
                                                          "o volver a entrar a las secciones")),
                       kSnackMs);
    }
}

QString IptvPerformanceSettingsScreen::info() const
{
    // Translated first; the number goes into the translation's first "{h}".
    QString text = isEnabled()
                           ? AppStrings::tr(QStringLiteral("Activo: imágenes del proveedor (M3U), sin TMDB en tarjetas, "
                                                           "EPG limitado a {h} h y precarga de logos de canales."))
                           : AppStrings::tr(QStringLiteral("Desactivado: posters TMDB en series, EPG de {h} h y "
                                                           "enriquecimiento al enfocar tarjetas."));
    // A translation without the placeholder gives -1 and is shown unchanged. Otherwise its three
    // characters are replaced, so "EPG de {h} h" becomes "EPG de 168 h" with the mode off.
    const qsizetype at = text.indexOf(QStringLiteral("{h}"));
    if (at >= 0)
        text.replace(at, 3, isEnabled() ? QStringLiteral("48") : QStringLiteral("168"));
    return text;
}

QVariantMap IptvPerformanceSettingsScreen::texts() const
{
    const bool on = isEnabled();
    return QVariantMap{
            {QStringLiteral("title"), AppStrings::tr(QStringLiteral("Modo Rendimiento IPTV"))},
            {QStringLiteral("subtitle"), AppStrings::tr(QStringLiteral("Navegación más fluida en TV sticks de poca potencia"))},
            {QStringLiteral("info"), info()},
            {QStringLiteral("rowTitle"), AppStrings::tr(QStringLiteral("Modo Rendimiento IPTV"))},
            {QStringLiteral("rowSubtitle"), AppStrings::tr(on ? QStringLiteral("ON — logos M3U, navegación más rápida")
                                                              : QStringLiteral("OFF — posters TMDB y metadata completa"))},
            {QStringLiteral("chip"), on ? QStringLiteral("ON") : QStringLiteral("OFF")},
            {QStringLiteral("back"), AppStrings::tr(QStringLiteral("Volver"))},
            {QStringLiteral("hint"),
             AppStrings::tr(QStringLiteral("↑↓ Navegar  ·  Select activar/desactivar  ·  Back volver"))},
    };
}

// A null settings pointer is passed through, and the constructor then picks the process-wide
// object.
QCoro::Task<> IptvPerformanceSettingsScreen::open(SettingsContext context, IptvPerformanceSettings *settings)
{
    if (!context.pages)
        co_return;
    auto page = std::make_unique<IptvPerformanceSettingsScreen>(settings, context.snackBars);
    co_await pushPage(context.pages, page.get());
}

} // namespace tesk
