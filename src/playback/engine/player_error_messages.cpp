/*
 * Chooses the text for a playback failure and passes it through AppStrings::tr. The functions that
 * take a source classify it with kindOf and switch on the result, while the offline and live
 * preview texts need no source. diagnose is the one that waits: it asks the reachability probe
 * once and then picks the server text or the offline text.
 */
#include "playback/engine/player_error_messages.h"

#include "platform/i18n/app_strings.h"

namespace tesk {

namespace {
enum class SourceKind { radio, live, other };

// Radio is tested before live, so a source with both flags set gets the radio wording. A null
// source counts as other, so callers may pass nullptr.
SourceKind kindOf(const PlayableSource *source)
{
    if (source && source->isRadio)
        return SourceKind::radio;
    if (source && source->isLive)
        return SourceKind::live;
    return SourceKind::other;
}
} // namespace

QString PlayerErrorMessages::forInvalidLink(const PlayableSource *source)
{
    switch (kindOf(source)) {
    case SourceKind::radio:
        return AppStrings::tr(QStringLiteral("Esta estación no tiene un enlace reproducible."));
    case SourceKind::live:
        return AppStrings::tr(QStringLiteral("Este canal no tiene un enlace reproducible."));
    // Leaves the switch for the general text below it. Without a default label, compilers can warn
    // when a new SourceKind has no case here.
    case SourceKind::other:
        break;
    }
    return AppStrings::tr(QStringLiteral("No hay un enlace reproducible para este contenido."));
}

QString PlayerErrorMessages::forServerDown(const PlayableSource *source)
{
    switch (kindOf(source)) {
    case SourceKind::radio:
        return AppStrings::tr(QStringLiteral("La estación no responde.\nEl servidor puede estar caído."));
    case SourceKind::live:
        return AppStrings::tr(QStringLiteral("El canal no responde.\nEl servidor de tu proveedor puede estar caído."));
    case SourceKind::other:
        break;
    }
    return AppStrings::tr(
        QStringLiteral("El servidor no responde.\nPuede estar caído o el contenido ya no está disponible."));
}

QString PlayerErrorMessages::defaultFor(const PlayableSource *source)
{
    switch (kindOf(source)) {
    case SourceKind::radio:
        return AppStrings::tr(QStringLiteral("Estación de radio no disponible en este momento."));
    case SourceKind::live:
        return AppStrings::tr(QStringLiteral("Canal no disponible en este momento."));
    case SourceKind::other:
        break;
    }
    return AppStrings::tr(
        QStringLiteral("No se pudo reproducir este contenido.\nPuede estar fuera de línea o no disponible por ahora."));
}

QString PlayerErrorMessages::forOffline()
{
    return AppStrings::tr(QStringLiteral("Sin conexión a internet.\nComprueba tu red y vuelve a intentarlo."));
}

QString PlayerErrorMessages::forLivePreview()
{
    return AppStrings::tr(QStringLiteral("Canal no disponible en este momento."));
}

// The source is taken by value because the coroutine suspends at the probe: the copy lives in the
// coroutine's frame, so the caller's own source may be gone by then.
QCoro::Task<QString> PlayerErrorMessages::diagnose(std::optional<PlayableSource> source,
                                                   InternetReachability *reachability)
{
    InternetReachability &probe = reachability ? *reachability : InternetReachability::standard();
    const bool online = co_await probe.hasInternet();
    // An empty optional becomes a null pointer, which yields the general server text.
    co_return online ? forServerDown(source ? &*source : nullptr) : forOffline();
}

} // namespace tesk
