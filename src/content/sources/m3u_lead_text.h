#pragma once

#include <QByteArrayView>
#include <QString>

namespace tesk {

// The start of a list's text that the M3U adapter's reads after a load look at: the
// header sample, the guide address of the "#EXTM3U" line or of the first stream
// address, and the panel account of the first stream addresses. It runs from the
// first byte to the end of the first line by which each of them has what it looks
// for (the whole text when some never has). Decoded line by line from the list's
// UTF-8 bytes (valid UTF-8), so a list held as bytes is never decoded whole: those
// reads give on it what they give on the whole text.
QString m3uLeadText(QByteArrayView utf8);

} // namespace tesk
