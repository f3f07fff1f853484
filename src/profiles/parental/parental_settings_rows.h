#pragma once

#include "content/account/local_profile.h"
#include "shell/ui/tv_settings_page.h"
#include "profiles/parental/parental_control_state.h"
#include "content/playlists/playlist_source.h"

#include <QList>

namespace tesk {

// The rows of the parental settings pages for a given state: pure functions, so each
// page rebuilds from the services whenever they notify. Texts are translated here.
namespace ParentalSettingsRows {

QList<TvSettingsRow> main(const ParentalControlState &state, bool unlocked, const LocalProfile &active, int profileCount);
QList<TvSettingsRow> pin(const ParentalControlState &state, bool unlocked);
// `playlists` nullopt while they are being read.
QList<TvSettingsRow> lists(const std::optional<PlaylistSourceList> &playlists, const QStringList &blocked);
QList<TvSettingsRow> filters(const ParentalControlState &state);
QList<TvSettingsRow> keywords(const ParentalControlState &state);
// The profiles other than `activeId` are the copy targets.
QList<TvSettingsRow> apply(const QList<LocalProfile> &profiles, const QString &activeId);

} // namespace ParentalSettingsRows

} // namespace tesk
