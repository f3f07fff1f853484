/*
 * Claims the one notice under a mutex, then posts it with the lock released.
 */
#include "platform/notices/folder_notice.h"

#include "platform/notices/user_notices.h"

#include <QDir>

namespace tesk {

void FolderNotice::setText(Text text)
{
    std::lock_guard lock(m_mutex);
    m_text = std::move(text);
}

void FolderNotice::report(const QString &folder)
{
    Text text;
    {
        std::lock_guard lock(m_mutex);
        // Without a text, m_told stays false, so a report after setText() can still post.
        if (m_told || !m_text)
            return;
        m_told = true;
        // Copied, so the post below needs no lock.
        text = m_text;
    }
    UserNotices::post([text = std::move(text), shown = QDir::toNativeSeparators(folder)] { return text(shown); });
}

void FolderNotice::resetForTesting()
{
    std::lock_guard lock(m_mutex);
    m_text = {};
    m_told = false;
}

} // namespace tesk
