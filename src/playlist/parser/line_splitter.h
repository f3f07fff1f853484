#pragma once

#include <QString>
#include <QStringView>

namespace tesk {

// Splits text into lines at "\n", "\r\n" or a lone "\r"; terminators are not part
// of the lines and a final terminator does not start an empty last line. The text
// may arrive in pieces (a file read block by block): a line, or a "\r\n" pair,
// split between two pieces comes out whole.
class LineSplitter {
public:
    LineSplitter() = default;
    // The whole text at once: no more pieces follow.
    explicit LineSplitter(QString wholeText);

    // Adds the next piece. Lines handed out earlier become invalid.
    void append(QStringView piece);
    // No more pieces: the text after the last terminator becomes the last line.
    void finish();

    // The next complete line, or false when more text is needed (or all is read).
    // The view stays valid until the next append().
    bool next(QStringView &line);

private:
    QString m_text;
    qsizetype m_pos = 0;
    bool m_finished = false;
};

} // namespace tesk
