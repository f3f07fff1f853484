/*
 * Holds the loader's displayed state and turns it into a line of text. The setters emit nothing,
 * so whoever changes a value must also announce it. The refreshing flag is independent of the
 * state and only selects the wording of the label.
 */
#include "playlist/loader/playlist_load_status.h"

#include "platform/i18n/app_strings.h"

namespace tesk {

void PlaylistLoadStatus::set(PlaylistLoadState state, std::optional<QString> message)
{
    // The message is replaced together with the state, so setting a state without one drops the
    // text of the previous state.
    m_state = state;
    m_message = std::move(message);
}

PlaylistLoadState PlaylistLoadStatus::stateOf(ContentSourceLoadState state)
{
    // An unsupported source shows as an empty list rather than a failure, while network and
    // authorisation problems merge into one error. A value outside the listed cases also ends as
    // an error.
    switch (state) {
    case ContentSourceLoadState::idle:
        return PlaylistLoadState::idle;
    case ContentSourceLoadState::loading:
        return PlaylistLoadState::loading;
    case ContentSourceLoadState::success:
        return PlaylistLoadState::success;
    case ContentSourceLoadState::empty:
    case ContentSourceLoadState::unsupported:
        return PlaylistLoadState::empty;
    case ContentSourceLoadState::error:
    case ContentSourceLoadState::networkError:
    case ContentSourceLoadState::unauthorized:
        return PlaylistLoadState::error;
    }
    return PlaylistLoadState::error;
}

bool PlaylistLoadStatus::takeQueuedRefresh()
{
    const bool queued = m_refreshQueued;
    m_refreshQueued = false;
    return queued;
}

bool PlaylistLoadStatus::setPlaylistChanged(bool value)
{
    // The result lets a caller announce real changes only: setting true over true returns false.
    if (value == m_playlistChanged)
        return false;
    m_playlistChanged = value;
    return true;
}

QString PlaylistLoadStatus::label() const
{
    switch (m_state) {
    case PlaylistLoadState::loading:
        return m_isRefreshing ? AppStrings::tr(QStringLiteral("Actualizando…")) : AppStrings::tr(QStringLiteral("Cargando…"));
    case PlaylistLoadState::idle:
        return AppStrings::tr(QStringLiteral("Contenido demo"));
    case PlaylistLoadState::success: {
        QString label = m_isRefreshing ? AppStrings::tr(QStringLiteral("Actualizado")) : AppStrings::tr(QStringLiteral("Cargado"));
        // The group count is added from one upwards, with its own singular. Before translation, a
        // first load with 1 group reads "Cargado · 1 grupo", a refresh with 12 reads "Actualizado
        // · 12 grupos", and 0 groups leave the bare word.
        if (m_groupCount >= 1)
            label += QStringLiteral(" · ") + QString::number(m_groupCount) + u' '
                + (m_groupCount == 1 ? AppStrings::tr(QStringLiteral("grupo")) : AppStrings::tr(QStringLiteral("grupos")));
        return label;
    }
    case PlaylistLoadState::empty:
        return m_message ? *m_message : AppStrings::tr(QStringLiteral("Sin canales"));
    case PlaylistLoadState::error:
        if (m_message)
            return *m_message;
        return m_isRefreshing ? AppStrings::tr(QStringLiteral("Error al actualizar")) : AppStrings::tr(QStringLiteral("Error de lista"));
    }
    return QString();
}

} // namespace tesk
