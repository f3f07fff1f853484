/*
 * Moves the shell's focus between the sidebar menu, a section's list column and its body, and
 * remembers where Back lands. Menu moves change only the cursor; enterContent() turns that cursor
 * into the open section and picks its starting row with initialRowFor(). If the rows come later,
 * rowsArrived() finishes the choice while m_initialRowPending is set. enterContent(),
 * goToSectionBody(), exitToHome() and popReturnPoint() end in enterSection(), which notifies and
 * then runs the callback, so the state must be complete by then. Section numbers and positions
 * within m_mainIndices are different numberings, and positionOf() translates between them.
 */
#include "shell/navigation/tv_nav_controller.h"
#include "shell/root_playlist_index.h"

#include "platform/debug/perf_log.h"
#include "content/history/entry_ids.h"
#include "shell/navigation/pinned_section_groups.h"
#include "shell/navigation/shell_seams.h"
#include "playlist/index/lazy_playlist_index.h"

#include <QMetaEnum>

#include <tuple>

namespace tesk {

namespace {
QString kindName(ContentType kind)
{
    return QString::fromLatin1(QMetaEnum::fromType<ContentType>().valueToKey(int(kind)));
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// The user's list holds none of the loaded entries of the sections behind `kind`; false
// while none of them is loaded (the row then counts by the list's emptiness alone).
bool noLoadedEntryInMyList(ContentType kind)
{
    const auto &sections = rootPlaylistIndex().sections();
    // Live TV draws on two sections, so a listed entry in either one makes its row count as
    // filled.
    QList<ContentSection> wanted;
    if (kind == ContentType::liveTv)
        wanted = {ContentSection::live, ContentSection::channels247};
    else if (kind == ContentType::radio)
        wanted = {ContentSection::radio};
    else
        return false;
    // Asked on every menu move while live TV or radio previews: the answer is kept until
    // the user's list (it raises the seams' revision) or the loaded entries change.
    struct Memo {
        // Loaded entries are recognised by the address and length of their storage, not by their
        // contents, so checking the memo needs no walk over them.
        ContentType kind;
        quint64 revision;
        QList<const M3UEntry *> lists;
        QList<qsizetype> sizes;
        bool value;
    };
    // Holds a single answer: asking for radio after live TV replaces it. Nothing guards it, so
    // calls must stay on one thread.
    static std::optional<Memo> memo;
    QList<const M3UEntry *> lists;
    QList<qsizetype> sizes;
    for (ContentSection section : wanted) {
        const auto it = sections.find(section);
        // A section that is not in the index is recorded as null and 0, so its later arrival with
        // entries no longer matches the memo.
        lists << (it == sections.end() ? nullptr : it->constData());
        sizes << (it == sections.end() ? 0 : it->size());
    }
    const quint64 revision = ShellSeams::revision();
    if (memo && memo->kind == kind && memo->revision == revision && memo->lists == lists && memo->sizes == sizes)
        return memo->value;
    // The first listed entry settles the answer as false. With live absent and three entries in
    // channels247, none of them listed, anyLoaded becomes true and so does the result; with both
    // sections empty the result is false.
    const auto compute = [&] {
        bool anyLoaded = false;
        const QSet<QString> myList = ShellSeams::myListAddresses();
        // The list keeps addresses without credentials (userListId).
        const UserListAddressIndex addresses(QStringList(myList.cbegin(), myList.cend()));
        for (ContentSection section : wanted) {
            const auto it = sections.find(section);
            if (it == sections.end() || it->isEmpty())
                continue;
            anyLoaded = true;
            for (const M3UEntry &entry : *it)
                if (addresses.contains(entry.url))
                    return false;
        }
        return anyLoaded;
    };
    const bool value = compute();
    memo = Memo{kind, revision, lists, sizes, value};
    return value;
}
} // namespace

QString tvNavLayerName(TvNavLayer layer)
{
    return QString::fromLatin1(QMetaEnum::fromType<TvNavLayer>().valueToKey(int(layer)));
}

// The range is clamped here because qBound() needs a lower limit no greater than the upper one,
// which zero sections would break. An openIndex of 9 with 4 sections becomes 3. `typeOf` must be
// callable, since it is invoked without a check.
TvNavController::TvNavController(int openIndex, int sectionCount, TypeOf typeOf, QObject *parent)
    : QObject(parent),
      m_sectionCount(sectionCount),
      m_typeOf(std::move(typeOf)),
      m_openIndex(sectionCount < 1 ? 0 : qBound(0, openIndex, sectionCount - 1))
{
}

bool TvNavController::sectionHasList(int index) const
{
    // Checked first so that an index out of range does not reach the callback.
    if (index < 0 || index >= m_sectionCount)
        return false;
    switch (m_typeOf(index)) {
    case ContentType::liveTv:
    case ContentType::movies:
    case ContentType::series:
    case ContentType::radio:
    case ContentType::games:
        return true;
    default:
        return false;
    }
}

// Gives 0 when there are no sections, so openType() and focusedType() can ask the callback about
// section 0 even then.
int TvNavController::clampSection(int index) const
{
    return m_sectionCount < 1 ? 0 : qBound(0, index, m_sectionCount - 1);
}

ContentType TvNavController::openType() const
{
    return m_typeOf(clampSection(m_openIndex));
}

// Returns a section number, not a menu position. A slot without a section falls back to its
// nearest main neighbour: profile and search to the first, refresh and settings to the last. With
// main sections {2, 3, 5} and no refresh section, the refresh slot gives 5.
int TvNavController::focusedSectionIndex() const
{
    const int firstMain = m_mainIndices.isEmpty() ? 0 : m_mainIndices.first();
    const int lastMain = m_mainIndices.isEmpty() ? 0 : m_mainIndices.last();
    switch (m_menuSlot) {
    case TvMenuSlot::profile:
        return m_profileIndex.value_or(firstMain);
    case TvMenuSlot::search:
        return m_searchIndex.value_or(firstMain);
    case TvMenuSlot::main:
        return m_mainIndices.isEmpty() ? 0 : m_mainIndices[qBound(0, m_menuIndex, int(m_mainIndices.size()) - 1)];
    case TvMenuSlot::refresh:
        return m_refreshIndex.value_or(lastMain);
    case TvMenuSlot::settings:
        return m_settingsIndex.value_or(lastMain);
    }
    return 0;
}

ContentType TvNavController::focusedType() const
{
    return m_typeOf(clampSection(focusedSectionIndex()));
}

// With main sections {2, 3, 5}, section 5 stands at position 2, and section 4 has no position.
std::optional<int> TvNavController::positionOf(int sectionIndex) const
{
    const qsizetype position = m_mainIndices.indexOf(sectionIndex);
    return position < 0 ? std::nullopt : std::optional<int>(int(position));
}

// Puts the menu cursor on the open section without notifying; callers emit changed() once their
// own updates are done.
void TvNavController::syncMenuIndexToOpenSection()
{
    if (m_mainIndices.isEmpty()) {
        m_menuIndex = 0;
        return;
    }
    if (m_profileIndex && *m_profileIndex == m_openIndex) {
        m_menuSlot = TvMenuSlot::profile;
        return;
    }
    // An empty optional is unequal to any number, so an absent slot needs no check of its own.
    if (m_searchIndex == m_openIndex) {
        m_menuSlot = TvMenuSlot::search;
    } else if (m_refreshIndex == m_openIndex) {
        m_menuSlot = TvMenuSlot::refresh;
    } else if (m_settingsIndex == m_openIndex) {
        m_menuSlot = TvMenuSlot::settings;
    } else if (const auto position = positionOf(m_openIndex)) {
        m_menuSlot = TvMenuSlot::main;
        m_menuIndex = *position;
    } else {
        // The open section is not in the menu, so the cursor keeps its place as far as the new
        // list allows: position 6 becomes 3 when four main sections are left. It does not stay on
        // the profile slot.
        if (m_menuSlot == TvMenuSlot::profile)
            m_menuSlot = m_searchIndex ? TvMenuSlot::search : TvMenuSlot::main;
        m_menuIndex = qBound(0, m_menuIndex, int(m_mainIndices.size()) - 1);
    }
}

// Replaces the menu's parts but leaves the section count and the return points alone. Unlike
// refreshMenuStructure(), it notifies even when nothing differs.
void TvNavController::configureMenu(const QList<int> &main, OptIndex profile, OptIndex refresh, OptIndex search,
                                    OptIndex settings)
{
    m_mainIndices = main;
    m_profileIndex = profile;
    m_refreshIndex = refresh;
    m_searchIndex = search;
    m_settingsIndex = settings;
    syncMenuIndexToOpenSection();
    emit changed();
}

void TvNavController::refreshMenuStructure(const QList<int> &main, int count, OptIndex profile, OptIndex refresh,
                                           OptIndex search, OptIndex settings, const QList<int> &movedTo)
{
    if (count < 1)
        return;
    // The loader's periodic change probe lands here with the same structure: only a real
    // change notifies, so the views (and the focus they take) stay as they are.
    const auto snapshot = [this] {
        // Holds what a new structure can alter in the visible state. The return frames are left
        // out, so renumbering them alone does not notify.
        return std::tuple(m_sectionCount, m_mainIndices, m_profileIndex, m_refreshIndex, m_searchIndex, m_settingsIndex,
                          m_openIndex, m_menuIndex, m_menuSlot);
    };
    const auto before = snapshot();
    // Return frames store positions in the old main list, so it must be copied before it is
    // replaced.
    const QList<int> oldMain = m_mainIndices;
    m_sectionCount = count;
    m_mainIndices = main;
    m_profileIndex = profile;
    m_refreshIndex = refresh;
    m_searchIndex = search;
    m_settingsIndex = settings;
    // Needs the new count and main list already in place, and must run before the sync, which
    // looks for the open section by its new number.
    followMovedSections(movedTo, oldMain);
    syncMenuIndexToOpenSection();
    if (snapshot() != before)
        emit changed();
}

void TvNavController::followMovedSections(const QList<int> &movedTo, const QList<int> &oldMain)
{
    // A section that appeared or went before the open one shifts every position after
    // it: kept by position, Back would land on a neighbour of the section the user left.
    const auto follow = [&](int index) {
        // If a section is inserted at 1, `movedTo` is {0, 2, 3} and section 2 becomes 3. A value
        // of -1, or an index `movedTo` does not cover, keeps the old number, clamped to the new
        // count.
        const int moved = movedTo.value(index, -1);
        return moved >= 0 && moved < m_sectionCount ? moved : clampSection(index);
    };
    m_openIndex = follow(m_openIndex);
    if (movedTo.isEmpty())
        return;
    for (TvNavReturnFrame &frame : m_returnStack) {
        // A saved menu position is translated in three steps: old position to old section, to new
        // section, to new position. With old main {0, 1, 2}, `movedTo` {0, 2, 3} and new main {0,
        // 1, 2, 3}, position 2 names section 2, which is now section 3 at position 3. Without a
        // result the position is only clamped.
        const bool wasOnMain = frame.menuIndex >= 0 && frame.menuIndex < oldMain.size();
        const std::optional<int> position = wasOnMain ? positionOf(follow(oldMain[frame.menuIndex])) : std::nullopt;
        frame.openIndex = follow(frame.openIndex);
        if (position)
            frame.menuIndex = *position;
        else if (!m_mainIndices.isEmpty())
            frame.menuIndex = qBound(0, frame.menuIndex, int(m_mainIndices.size()) - 1);
    }
}

// A reset rather than an update: the focus returns to the menu and the row to 0, whatever had the
// focus. The menu's parts and the return points stay as they were, and the section callback is not
// run.
void TvNavController::reconcileSections(int count, int open)
{
    if (count < 1)
        return;
    m_sectionCount = count;
    m_openIndex = clampSection(open);
    m_listIndex = 0;
    m_initialRowPending = false;
    m_layer = TvNavLayer::menu;
    m_menuSlot = TvMenuSlot::main;
    m_chromeVisible = true;
    m_listColumnVisible = false;
    // Runs after the slot was set to main, because it may move the cursor to another slot when the
    // open section belongs there.
    syncMenuIndexToOpenSection();
    emit changed();
}

// Moves the cursor only; the open section changes once enterContent() runs. A section that is in
// no part of the menu leaves everything as it is, without a notification.
void TvNavController::goToMenuIndex(int sectionIndex)
{
    if (const auto position = positionOf(sectionIndex)) {
        m_menuSlot = TvMenuSlot::main;
        m_menuIndex = *position;
    } else if (m_searchIndex == sectionIndex) {
        m_menuSlot = TvMenuSlot::search;
    } else if (m_settingsIndex == sectionIndex) {
        m_menuSlot = TvMenuSlot::settings;
    } else if (m_refreshIndex == sectionIndex) {
        m_menuSlot = TvMenuSlot::refresh;
    } else if (m_profileIndex == sectionIndex) {
        m_menuSlot = TvMenuSlot::profile;
    } else {
        return;
    }
    emit changed();
}

// Steps through the slots in sidebar order and skips absent ones. From the last of three main
// sections (position 2) it goes to refresh, or to settings if there is no refresh. At the bottom
// the cursor stays, yet changed() is still emitted.
void TvNavController::moveMenuDown()
{
    if (m_layer != TvNavLayer::menu || m_mainIndices.isEmpty())
        return;
    switch (m_menuSlot) {
    case TvMenuSlot::profile:
        if (m_searchIndex) {
            m_menuSlot = TvMenuSlot::search;
        } else {
            m_menuSlot = TvMenuSlot::main;
            m_menuIndex = 0;
        }
        break;
    case TvMenuSlot::search:
        m_menuSlot = TvMenuSlot::main;
        m_menuIndex = 0;
        break;
    case TvMenuSlot::main:
        if (m_menuIndex < m_mainIndices.size() - 1)
            ++m_menuIndex;
        else if (m_refreshIndex)
            m_menuSlot = TvMenuSlot::refresh;
        else if (m_settingsIndex)
            m_menuSlot = TvMenuSlot::settings;
        break;
    case TvMenuSlot::refresh:
        if (m_settingsIndex)
            m_menuSlot = TvMenuSlot::settings;
        break;
    case TvMenuSlot::settings:
        break;
    }
    emit changed();
}

// The mirror of moveMenuDown(): coming from below, the main part is entered at its last section
// instead of its first.
void TvNavController::moveMenuUp()
{
    if (m_layer != TvNavLayer::menu || m_mainIndices.isEmpty())
        return;
    const int last = int(m_mainIndices.size()) - 1;
    switch (m_menuSlot) {
    case TvMenuSlot::settings:
        if (m_refreshIndex) {
            m_menuSlot = TvMenuSlot::refresh;
        } else {
            m_menuSlot = TvMenuSlot::main;
            m_menuIndex = last;
        }
        break;
    case TvMenuSlot::refresh:
        m_menuSlot = TvMenuSlot::main;
        m_menuIndex = last;
        break;
    case TvMenuSlot::main:
        if (m_menuIndex > 0)
            --m_menuIndex;
        else if (m_searchIndex)
            m_menuSlot = TvMenuSlot::search;
        else if (m_profileIndex)
            m_menuSlot = TvMenuSlot::profile;
        break;
    case TvMenuSlot::search:
        if (m_profileIndex)
            m_menuSlot = TvMenuSlot::profile;
        break;
    case TvMenuSlot::profile:
        break;
    }
    emit changed();
}

void TvNavController::enterContent(const std::optional<ListColumnRows> &rows)
{
    // The log tells rows not supplied (-1) from an empty list (0); the code below treats both as
    // rows still to come.
    const int rowCount = rows ? int(rows->size()) : -1;
    PerfLog::_emit(QStringLiteral("NAV enterContent capa=") + tvNavLayerName(m_layer) + QStringLiteral(" foco=")
                    + QString::number(focusedSectionIndex()) + QStringLiteral(" abierta=")
                    + QString::number(m_openIndex) + QStringLiteral(" tipo=") + kindName(focusedType())
                    + QStringLiteral(" filas=") + QString::number(rowCount));
    if (m_layer != TvNavLayer::menu)
        return;
    const int target = focusedSectionIndex();
    // Must be compared before m_openIndex is overwritten. Entering the section that is already
    // open keeps its row, so a trip to the menu does not lose the user's place.
    const bool sectionChanged = target != m_openIndex;
    m_openIndex = target;
    if (sectionChanged)
        m_listIndex = 0;
    m_initialRowPending = sectionChanged && (!rows || rows->isEmpty()) && sectionHasList(target);
    if (sectionChanged && rows && !rows->isEmpty()) {
        const ContentType kind = m_typeOf(clampSection(target));
        m_listIndex = initialRowFor(kind, *rows);
        const QString chosen = m_listIndex >= 0 && m_listIndex < rows->size() ? rows->at(m_listIndex).id
                                                                               : QStringLiteral("?");
        PerfLog::_emit(QStringLiteral("NAV entrar sec=") + kindName(kind) + QStringLiteral(" filas=")
                        + QString::number(rowCount) + QStringLiteral(" elegido=") + QString::number(m_listIndex)
                        + QStringLiteral(" nombre=\"") + chosen + QStringLiteral("\" favVacio=")
                        + boolText(pinnedRowEmpty(kind, QStringLiteral("Favoritos"))));
    } else {
        PerfLog::_emit(QStringLiteral("NAV entrar SIN recalcular: changed=") + boolText(sectionChanged)
                        + QStringLiteral(" filas=") + QString::number(rowCount) + QStringLiteral(" listIndex=")
                        + QString::number(m_listIndex));
    }
    const bool hasList = sectionHasList(m_openIndex);
    m_listColumnVisible = hasList;
    m_chromeVisible = true;
    // A section without a list column gives the focus straight to its body, with the sidebar still
    // showing.
    m_layer = hasList ? TvNavLayer::list : TvNavLayer::body;
    enterSection(m_openIndex);
}

// A label that is not pinned for this kind is an ordinary group and does not count as empty. For
// kinds other than live TV and radio, the favourites row depends on the user's list being empty
// and nothing else.
bool TvNavController::pinnedRowEmpty(ContentType kind, const QString &label)
{
    const auto pinned = PinnedSectionGroups::kindOf(kind, label);
    if (!pinned)
        return false;
    switch (*pinned) {
    case PinnedKind::favorites:
    case PinnedKind::myList:
        // The emptiness test comes first, so an empty list skips the walk over the loaded entries.
        return ShellSeams::myListEmpty() || noLoadedEntryInMyList(kind);
    case PinnedKind::history:
        return ShellSeams::historyEmpty();
    case PinnedKind::recent:
        return false;
    }
    return false;
}

// If rows 0 and 1 are pinned and empty and row 2 is an ordinary group, the result is 2.
int TvNavController::initialRowFor(ContentType kind, const ListColumnRows &rows)
{
    for (int i = 0; i < rows.size(); ++i)
        if (!pinnedRowEmpty(kind, rows[i].id))
            return i;
    return 0;
}

// Jumps to a section's body from any layer. The row is held within 0 to 9999 but not checked
// against the real rows. No return point is saved here, so a caller that wants Back to return must
// call pushReturnPoint() first.
void TvNavController::goToSectionBody(int sectionIndex, int row)
{
    m_openIndex = sectionIndex;
    m_listIndex = qBound(0, row, 9999);
    // The caller chose the row, so rows arriving later must not replace it.
    m_initialRowPending = false;
    if (m_searchIndex == sectionIndex) {
        m_menuSlot = TvMenuSlot::search;
    } else if (m_settingsIndex == sectionIndex) {
        m_menuSlot = TvMenuSlot::settings;
    } else {
        m_menuSlot = TvMenuSlot::main;
        if (const auto position = positionOf(sectionIndex))
            m_menuIndex = *position;
    }
    m_listColumnVisible = sectionHasList(sectionIndex);
    // The panels are hidden while the body has the focus, but m_listColumnVisible is still set for
    // a section with a list.
    m_chromeVisible = false;
    m_layer = TvNavLayer::body;
    enterSection(sectionIndex);
}

// Opens the first main section of the home kind, else the first main section, else section 0. The
// return points are left in place.
void TvNavController::exitToHome()
{
    int target = m_mainIndices.isEmpty() ? 0 : m_mainIndices.first();
    for (int index : m_mainIndices)
        if (m_typeOf(index) == ContentType::home) {
            target = index;
            break;
        }
    m_openIndex = target;
    m_listIndex = 0;
    m_initialRowPending = false;
    m_menuSlot = TvMenuSlot::main;
    if (const auto position = positionOf(target))
        m_menuIndex = *position;
    const bool hasList = sectionHasList(target);
    m_listColumnVisible = false;
    m_chromeVisible = !hasList;
    m_layer = hasList ? TvNavLayer::list : TvNavLayer::body;
    enterSection(target);
}

void TvNavController::enterBody()
{
    if (m_layer != TvNavLayer::list)
        return;
    m_layer = TvNavLayer::body;
    m_chromeVisible = false;
    m_listColumnVisible = true;
    emit changed();
}

// Does nothing for a section without a list column; handleBack() leaves such a body through
// exitToMenu().
void TvNavController::exitToList()
{
    if (m_layer != TvNavLayer::body || !openHasListColumn())
        return;
    m_layer = TvNavLayer::list;
    m_chromeVisible = true;
    m_listColumnVisible = true;
    emit changed();
}

void TvNavController::revealChrome()
{
    exitToList();
}

// Puts the cursor back on the open section, in whichever slot it belongs. Its list column stays
// visible beside the menu if it has one.
void TvNavController::exitToMenu()
{
    if (m_layer == TvNavLayer::menu)
        return;
    m_layer = TvNavLayer::menu;
    m_chromeVisible = true;
    m_listColumnVisible = openHasListColumn();
    if (m_settingsIndex == m_openIndex) {
        m_menuSlot = TvMenuSlot::settings;
    } else if (m_refreshIndex == m_openIndex) {
        m_menuSlot = TvMenuSlot::refresh;
    } else if (m_searchIndex == m_openIndex) {
        m_menuSlot = TvMenuSlot::search;
    } else if (m_profileIndex == m_openIndex) {
        m_menuSlot = TvMenuSlot::profile;
    } else {
        m_menuSlot = TvMenuSlot::main;
        if (const auto position = positionOf(m_openIndex))
            m_menuIndex = *position;
    }
    emit changed();
}

void TvNavController::setListIndex(int row)
{
    m_listIndex = row;
    // A move by the user settles the row, so rowsArrived() will not override it.
    m_initialRowPending = false;
    emit changed();
}

bool TvNavController::rowsArrived(ContentType kind, const ListColumnRows &rows)
{
    // Empty rows leave the choice pending, so a later call with real rows can still make it.
    if (!m_initialRowPending || rows.isEmpty())
        return false;
    m_initialRowPending = false;
    const int row = initialRowFor(kind, rows);
    if (row == m_listIndex)
        return false;
    m_listIndex = row;
    emit changed();
    return true;
}

// A saved return point goes before the layers. Without one, each Back climbs a single step: body
// to list, list to menu, or body to menu where there is no list. In the menu nothing happens here.
void TvNavController::handleBack()
{
    if (popReturnPoint())
        return;
    switch (m_layer) {
    case TvNavLayer::body:
        if (!m_chromeVisible && openHasListColumn())
            revealChrome();
        else if (openHasListColumn())
            exitToList();
        else
            exitToMenu();
        break;
    case TvNavLayer::list:
        exitToMenu();
        break;
    case TvNavLayer::menu:
        break;
    }
}

TvNavReturnFrame TvNavController::captureFrame() const
{
    // The values are matched by position to the fields of TvNavReturnFrame. Several share a type,
    // so reordering the fields there would mix them up without a compile error.
    return {m_openIndex, m_listIndex, m_layer, m_menuSlot, m_menuIndex, m_chromeVisible, m_listColumnVisible};
}

// Does not notify; popReturnPoint() does so through enterSection() once the whole frame is in
// place.
void TvNavController::applyFrame(const TvNavReturnFrame &frame)
{
    m_openIndex = frame.openIndex;
    m_listIndex = frame.listIndex;
    m_initialRowPending = false;
    m_layer = frame.layer;
    m_menuSlot = frame.menuSlot;
    m_menuIndex = frame.menuIndex;
    m_chromeVisible = frame.chromeVisible;
    m_listColumnVisible = frame.listColumnVisible;
}

// Must be called before the jump changes any state. Frames come off last in, first out, so nested
// jumps unwind in reverse order.
void TvNavController::pushReturnPoint()
{
    m_returnStack.append(captureFrame());
}

bool TvNavController::popReturnPoint()
{
    if (m_returnStack.isEmpty())
        return false;
    const TvNavReturnFrame frame = m_returnStack.takeLast();
    // Done before enterSection() notifies, so handlers of changed() run after the series
    // navigation was cleared.
    rootPlaylistIndex().clearSeriesNavigation();
    applyFrame(frame);
    enterSection(m_openIndex);
    return true;
}

// The signal goes out before the callback, so directly connected views have seen the new state
// when the callback runs. The callback may be unset.
void TvNavController::enterSection(int index)
{
    emit changed();
    if (m_onEnterSection)
        m_onEnterSection(index);
}

} // namespace tesk
