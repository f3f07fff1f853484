#pragma once

#include "platform/storage/safe_file.h"

#include <QByteArray>

namespace tesk {

// Pieces a text written to a file is handed on in: a large file's text is never whole in
// memory beside what it is made from.
inline constexpr qsizetype kTextPieceBytes = 1 << 20;

// Hands the text `fill(out, spill)` appends to `out` to `write` a piece of about
// kTextPieceBytes at a time: `fill` calls spill() after each record, and stops with false
// when it answers false (a write failed). Returns false once a write failed.
template <typename Fill>
bool writeTextInPieces(const SafeFile::PieceWriter &write, Fill fill)
{
    QByteArray out;
    out.reserve(kTextPieceBytes + kTextPieceBytes / 4);
    const auto spill = [&out, &write] {
        if (out.size() < kTextPieceBytes)
            return true;
        const bool written = write(out);
        out.resize(0); // keeps its room for the next piece
        return written;
    };
    return fill(out, spill) && write(out);
}

} // namespace tesk
