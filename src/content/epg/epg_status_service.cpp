/*
 * Holds the latest outcome of loading the programme guide in one shared object and turns it into
 * two user-facing texts. update() overwrites the state and emits changed(); label() and
 * railMessage() build their text from that state at each call, so a listener asks again after the
 * signal.
 */
#include "content/epg/epg_status_service.h"

#include "platform/i18n/app_strings.h"

namespace tesk {

EpgStatusService &EpgStatusService::instance()
{
    static EpgStatusService *service = new EpgStatusService(nullptr); // lives for the whole process
    return *service;
}

EpgStatusService::EpgStatusService(QObject *parent) : QObject(parent) {}

void EpgStatusService::update(EpgStatus status, std::optional<QString>, std::optional<int>, int programmes)
{
    // Both fields are set before the signal, so a slot that calls label() sees a matching pair; an
    // unchanged status is signalled too.
    m_status = status;
    m_programmes = programmes;
    emit changed();
}

QString EpgStatusService::label() const
{
    switch (m_status) {
    case EpgStatus::notConfigured:
        return AppStrings::tr(QStringLiteral("Sin EPG configurado"));
    case EpgStatus::loading:
        return AppStrings::tr(QStringLiteral("Cargando…"));
    case EpgStatus::unreachable:
        return AppStrings::tr(QStringLiteral("No se pudo cargar"));
    case EpgStatus::noProgrammes:
        return AppStrings::tr(QStringLiteral("El servidor no ofrece programación"));
    case EpgStatus::ready:
        return QStringLiteral("OK · ") + QString::number(m_programmes) + QLatin1Char(' ')
            + AppStrings::tr(QStringLiteral("programas"));
    }
    return QString();
}

QString EpgStatusService::railMessage() const
{
    switch (m_status) {
    case EpgStatus::loading:
        return AppStrings::tr(QStringLiteral("Cargando EPG…"));
    case EpgStatus::ready:
        return AppStrings::tr(QStringLiteral("Sin programación para este canal"));
    default:
        return AppStrings::tr(QStringLiteral("EPG no disponible · verifica Ajustes"));
    }
}

} // namespace tesk
