#include "playlist/parser/line_splitter.h"

#include "playlist/parser/char16_search.h"

#include <cstring>

namespace tesk {

LineSplitter::LineSplitter(QString wholeText) : m_text(std::move(wholeText)), m_finished(true)
{
}

void LineSplitter::append(QStringView piece)
{
    // Keep only the unread rest (a partial line), so the buffer stays about one piece
    // long. The rest moves to the front of the same buffer and the piece is copied
    // behind it: QString::remove(0, n) only moves the start of the text, so each piece
    // appended after it asked for a fresh block of the whole piece's size, whose first
    // touch takes far longer than the copy.
    const qsizetype rest = m_text.size() - m_pos;
    if (m_pos > 0) {
        char16_t *text = reinterpret_cast<char16_t *>(m_text.data());
        std::memmove(text, text + m_pos, size_t(rest) * sizeof(char16_t));
        m_text.truncate(rest);
    }
    const qsizetype needed = rest + piece.size();
    if (m_text.capacity() < needed)
        m_text.reserve(needed * 2); // room for a longer next piece too
    m_text.append(piece);
    m_pos = 0;
}

void LineSplitter::finish()
{
    m_finished = true;
}

bool LineSplitter::next(QStringView &line)
{
    const qsizetype size = m_text.size();
    if (m_pos >= size)
        return false;
    const char16_t *text = QStringView(m_text).utf16();
    const qsizetype end = char16_search::findLineBreak(text, m_pos, size);
    if (end < 0) {
        if (!m_finished)
            return false;
        line = QStringView(text + m_pos, size - m_pos);
        m_pos = size;
        return true;
    }
    qsizetype after = end + 1;
    if (text[end] == u'\r') {
        // A "\r" that ends the piece may be the first half of "\r\n".
        if (after == size && !m_finished)
            return false;
        if (after < size && text[after] == u'\n')
            ++after;
    }
    line = QStringView(text + m_pos, end - m_pos);
    m_pos = after;
    return true;
}

} // namespace tesk
