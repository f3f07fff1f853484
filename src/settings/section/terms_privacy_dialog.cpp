/*
 * Shows a fixed text in a scrollable dialog driven by keys. The view reports the scroll range
 * through setMaxOffset(), handleKey() moves the offset inside it and offsetChanged() tells the
 * view. dismiss() emits closed(), on which showTermsPrivacyDialog() waits before it takes the
 * dialog off its host and frees it. Until a range has been reported the maximum is 0, so Up and
 * Down move nothing.
 */
#include "settings/section/terms_privacy_dialog.h"

#include "build_settings.h"
#include "settings/section/settings_pages.h"

#include <QCoro/QCoroSignal>

#include <algorithm>
#include <memory>

namespace tesk {

QString TermsPrivacyDialogController::text()
{
    const QString maker = QStringLiteral(TESK_MAKER_NAME);
    // One arg() call fills every %1 in the text, so a new mention of the maker needs no further
    // argument.
    return QStringLiteral("TÉRMINOS DE USO — TESK PLAYER\n"
                          "Un producto de %1\n\n"
                          "1. NATURALEZA DEL SERVICIO\n"
                          "TESK Player es un reproductor multimedia. No ofrece, aloja ni distribuye contenido propio: "
                          "todo lo que se reproduce procede de las listas (M3U, Xtream Codes u otras fuentes) que el "
                          "usuario añade bajo su propia responsabilidad.\n\n"
                          "2. RESPONSABILIDAD DEL USUARIO\n"
                          "El usuario declara que tiene los derechos o permisos necesarios sobre las fuentes que "
                          "configura. %1 no responde del mal uso de la aplicación ni del contenido de terceros que se "
                          "reproduzca con ella.\n\n"
                          "3. CUENTAS Y PERFILES\n"
                          "Los perfiles locales guardan sus preferencias (historial, favoritos, idioma) solo en este "
                          "dispositivo.\n\n"
                          "4. PRIVACIDAD\n"
                          "La aplicación no recoge ni comparte datos personales con terceros. Las credenciales de las "
                          "listas se quedan en el dispositivo. El tiempo y los metadatos (TMDB) se consultan de forma "
                          "anónima.\n\n"
                          "5. CONTENIDO PARA ADULTOS\n"
                          "El contenido marcado como adulto se oculta de las pantallas principales y puede protegerse "
                          "con el PIN parental. Configurar estas protecciones corresponde al usuario.\n\n"
                          "6. MODIFICACIONES\n"
                          "%1 puede actualizar estos términos. Las versiones vigentes de los términos y del aviso de "
                          "privacidad se publican en las páginas web de %1.\n\n"
                          "© %1")
            .arg(maker);
}

void TermsPrivacyDialogController::setMaxOffset(double maxOffset)
{
    // A text shorter than its view can give a negative range; it counts as 0, nothing to scroll.
    maxOffset = std::max(0.0, maxOffset);
    if (maxOffset == m_maxOffset)
        return;
    m_maxOffset = maxOffset;
    // A shrinking range pulls the offset back: at offset 480 a new maximum of 400 gives 400. The
    // one signal serves both properties.
    m_offset = std::clamp(m_offset, 0.0, m_maxOffset);
    emit offsetChanged();
}

bool TermsPrivacyDialogController::handleKey(const KeyInput &input)
{
    if (m_closed || !input.isDownOrRepeat())
        return false;
    switch (input.action) {
    case KeyInput::Action::Up:
    case KeyInput::Action::Down: {
        const double step = input.action == KeyInput::Action::Down ? kStep : -kStep;
        // With a maximum of 400, Down goes 0, 160, 320, 400 and then stays; at a limit no signal
        // is sent, but the key still counts as handled.
        const double next = std::clamp(m_offset + step, 0.0, m_maxOffset);
        if (next != m_offset) {
            m_offset = next;
            emit offsetChanged();
        }
        return true;
    }
    case KeyInput::Action::Ok:
    case KeyInput::Action::Back:
        // Held down, it closes once.
        if (input.isDown())
            dismiss();
        return true;
    default:
        return true;
    }
}

void TermsPrivacyDialogController::dismiss()
{
    // Keys and a barrier tap may both end here; the flag lets closed() go out once.
    if (m_closed)
        return;
    m_closed = true;
    emit closed();
}

QCoro::Task<> showTermsPrivacyDialog(DialogHost *host)
{
    if (!host)
        co_return;
    SettingsPages::keepViewsRegistered();
    auto dialog = std::make_unique<TermsPrivacyDialogController>();
    host->open(dialog.get());
    co_await qCoro(dialog.get(), &TermsPrivacyDialogController::closed);
    // The host was given a plain pointer, so it has to let go before the unique_ptr destroys the
    // controller at the end of the coroutine.
    host->close(dialog.get());
}

} // namespace tesk
