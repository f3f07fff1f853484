#pragma once

#include "content/models/m3u_entry.h"
#include "shell/ui/key_input.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

class QObject;

namespace tesk {

class PlaylistIndexReader;
class TvNavController;

// Which view a films or series screen shows: "loading", "error", "empty" or `shownView`,
// in the order of the rules: the index not ready, a load running or the section loading
// show the loading view; a failed section the error view; a section not loaded yet the
// loading view while `loadSection` is asked for; then the list, once a load showed the
// section, or the loading view while `loadList` is asked for.
struct VodSectionView {
    QString view;
    bool loadSection = false;
    bool loadList = false;
};
VodSectionView vodSectionView(PlaylistIndexReader &index, ContentSection section, bool loading,
                              bool sectionShown, bool listEmpty, const QString &shownView);

// Whether a change of the index asks a films or series screen for a load: once the
// section is ready, while the list was never shown or is empty. Not while a load runs
// on the index's present contents (`runningOn`: the cache generation the running load
// started on; none without one): the change left the entries as they were (its
// statistics came in), and that load shows what a second one would.
// The view a films or series screen shows, worked out again by `refresh` on every
// change of the index or of the screen's list, and the loads that view waits on: each
// asked for once, on the owner's event loop, until that request has run (the section
// from the index; the list through `loadList`).
class VodSectionViewState {
public:
    VodSectionViewState(QObject *owner, PlaylistIndexReader &index, ContentSection section, QString shownView,
                        std::function<void()> loadList);

    const QString &view() const { return m_view; }
    // True when the view changed. `started`: the screen runs, so it may be asked for its list.
    bool refresh(bool loading, bool sectionShown, bool listEmpty, bool started);
    // A key (pressed or held) while the screen shows no cards: `cardCount` is 0 or the view
    // is not the list. On the error view OK pressed retries (its button has the focus) and
    // everything else is the shell's; on the others Left and Up hand the keys to the
    // shell's chrome and everything else, Back too, is left alone. None while cards show:
    // the screen's own keys follow.
    std::optional<bool> keyWithoutCards(const KeyInput &input, int cardCount, TvNavController &nav,
                                        const std::function<void()> &retry) const;

private:
    QObject *m_owner;
    PlaylistIndexReader &m_index;
    ContentSection m_section;
    QString m_shownView;
    QByteArray m_sectionLoadName;
    std::function<void()> m_loadList;
    bool m_sectionRequestQueued = false;
    bool m_loadQueued = false;
    QString m_view = QStringLiteral("loading");
};

bool vodIndexChangeNeedsLoad(PlaylistIndexReader &index, ContentSection section, bool sectionShown,
                             bool listEmpty, std::optional<qint64> runningOn);

} // namespace tesk
