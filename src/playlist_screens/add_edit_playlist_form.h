#pragma once

#include "playlist/manager/playlist_service.h"

#include <QList>
#include <QString>

namespace tesk {

// The six text inputs the add and edit form shares between all source kinds.
enum class PlaylistInput { name, address, server, user, password, guide };
inline constexpr int kPlaylistInputCount = 6;

// One input of the form's fields column.
struct PlaylistFormField {
    enum class Kind { text, address, hidden };
    QString label;
    PlaylistInput input = PlaylistInput::name;
    QString hint;
    Kind kind = Kind::text;
};

// Positions in the fields column: the mode's inputs, then Save, then Cancel.
int fieldCountForMode(PlaylistFormMode mode);
int saveIndexForMode(PlaylistFormMode mode);
int cancelIndexForMode(PlaylistFormMode mode);

// The inputs of a mode in position order (none for providerCode).
QList<PlaylistFormField> fieldsForMode(PlaylistFormMode mode);
// The label ("M3U URL", "Xtream Login", ...) and icon name of a kind.
QString formModeLabel(PlaylistFormMode mode);
QString formModeIcon(PlaylistFormMode mode);
// The form mode that shows a stored source (stalker and provider-code entries as M3U).
PlaylistFormMode formModeForType(PlaylistType type);
// The mode at a position among the seven listed kinds (clamped).
PlaylistFormMode listedFormMode(int typeIndex);

} // namespace tesk
