/*
 * Decides which view a films or series screen shows and requests the loads that view is waiting
 * for. The pure rules are in vodSectionView; VodSectionViewState applies them on each refresh,
 * remembers the view and queues the requests. A queued flag per load keeps repeated refreshes from
 * posting the same request twice.
 */
#include "screens/vod/vod_section_view.h"

#include "platform/async/async.h"
#include "shell/navigation/tv_nav_controller.h"
#include "playlist/index/lazy_playlist_index.h"

#include <QTimer>

namespace tesk {

VodSectionView vodSectionView(PlaylistIndexReader &index, ContentSection section, bool loading,
                              bool sectionShown, bool listEmpty, const QString &shownView)
{
    const bool indexReady = index.state().status == IndexLoadStatus::ready && index.manifest().has_value();
    // Tested before the error, so a retry under way shows as loading and not as the old failure.
    if (!indexReady || loading || index.isSectionLoading(section))
        return {QStringLiteral("loading")};
    if (index.isSectionError(section))
        return {QStringLiteral("error")};
    if (!index.isSectionReady(section))
        return {QStringLiteral("loading"), true, false};
    if (sectionShown)
        return {listEmpty ? QStringLiteral("empty") : shownView};
    return {QStringLiteral("loading"), false, true};
}

// m_sectionLoadName is built from the member m_shownView, as the parameter has been moved from by
// then; this relies on m_shownView being declared first.
VodSectionViewState::VodSectionViewState(QObject *owner, PlaylistIndexReader &index, ContentSection section,
                                         QString shownView, std::function<void()> loadList)
    : m_owner(owner),
      m_index(index),
      m_section(section),
      m_shownView(std::move(shownView)),
      m_sectionLoadName(m_shownView.toUtf8() + ": section load"),
      m_loadList(std::move(loadList))
{
}

bool VodSectionViewState::refresh(bool loading, bool sectionShown, bool listEmpty, bool started)
{
    const VodSectionView next = vodSectionView(m_index, m_section, loading, sectionShown, listEmpty, m_shownView);
    // Requests do not depend on a change of view: the view can stay "loading" while the load it
    // needs moves from the section to the list.
    if (next.loadSection && !m_sectionRequestQueued) {
        m_sectionRequestQueued = true;
        QTimer::singleShot(0, m_owner, [this] {
            // Cleared before the call, so a refresh during the load can queue a new request.
            m_sectionRequestQueued = false;
            detach(m_index.loadSection(m_section), m_sectionLoadName.constData());
        });
    }
    if (next.loadList && started && !m_loadQueued) {
        m_loadQueued = true;
        QTimer::singleShot(0, m_owner, [this] {
            m_loadQueued = false;
            m_loadList();
        });
    }
    if (next.view == m_view)
        return false;
    m_view = next.view;
    return true;
}

std::optional<bool> VodSectionViewState::keyWithoutCards(const KeyInput &input, int cardCount, TvNavController &nav,
                                                         const std::function<void()> &retry) const
{
    if (m_view == QLatin1String("error")) {
        // A held OK does not retry again; only the first press does.
        if (input.action != KeyInput::Action::Ok || !input.isDown())
            return false;
        retry();
        return true;
    }
    if (m_view == m_shownView && cardCount > 0)
        return std::nullopt;
    if (input.action != KeyInput::Action::Left && input.action != KeyInput::Action::Up)
        return false;
    nav.revealChrome();
    return true;
}

bool vodIndexChangeNeedsLoad(PlaylistIndexReader &index, ContentSection section, bool sectionShown,
                             bool listEmpty, std::optional<qint64> runningOn)
{
    if (!index.isSectionReady(section) || (sectionShown && !listEmpty))
        return false;
    // An empty runningOn differs from any generation, so without a running load the answer is
    // true. A load started on generation 4 suffices while the index is at 4, but not once it is at
    // 5.
    return runningOn != index.cacheGeneration();
}

} // namespace tesk
