/*
 * Builds the keyboard's symbol list by walking printable ASCII and skipping letters and digits.
 */
#include "features/playlists/presentation/playlist_text_entry.h"

#include <cctype>

namespace tesk {

QStringList playlistKeyboardSymbols()
{
    QStringList symbols;
    for (char c = '!'; c <= '~'; ++c) {
        if (!std::isalnum(static_cast<unsigned char>(c)))
            symbols << QString(QLatin1Char(c));
    }
    return symbols;
}

} // namespace tesk
