#pragma once

#include <QByteArrayView>
#include <QString>

namespace tesk {

// The lines of a list's text that the M3U adapter's reads after a load look at: the
// header sample, the guide address of the "#EXTM3U" line or of the first stream
// address, and the panel account of the first stream addresses. It holds the list's
// head (its whole lines up to the header sample's length), then, in list order, only
// the first "#EXTM3U" line, the first stream address and the first 50 lines starting
// with "http"; it ends at the line by which each read has what it looks for.
// Decoded line by line from the list's UTF-8 bytes (valid UTF-8), so a list held as
// bytes is never decoded whole, whatever its addresses or comments: those reads give
// on it what they give on the whole text.
QString m3uLeadText(QByteArrayView utf8);

} // namespace tesk
