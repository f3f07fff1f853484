/*
 * Lists the recordings folder, plays the selected file and deletes it after a question. push()
 * starts load() and shows the page at the same time, so the view first sees the loading state.
 * load() builds the whole list aside and swaps it in at the end, and confirmDelete() runs it again
 * after a removal. OK presses pass through m_okHold, which separates a tap from a long press.
 * Coroutines may outlive the page, so they hold a QPointer to it or take what they need by value.
 */
#include "playback/recordings/recordings_screen.h"

#include "shell/app/app_root.h"
#include "platform/debug/perf_log.h"
#include "platform/i18n/app_strings.h"
#include "shell/navigation/ok_hold.h"
#include "platform/async/async.h"
#include "platform/async/clock.h"
#include "playback/engine/recording_storage_service.h"
#include "shell/ui/confirm_dialog.h"
#include "playback/controls/player_format.h"
#include "shell/view_url.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>

#include <algorithm>

namespace tesk {

RecordingsScreen::RecordingsScreen(Services services, QObject *parent)
    : PageController(parent), m_services(services), m_okHold(new OkHold(kLongPressMs, [this] {
          // The selection is checked when the hold completes, not when OK went down, because a
          // reload may have changed the list in between.
          if (m_mounted && m_selected >= 0 && m_selected < m_items.size())
              detach(confirmDelete(m_items[m_selected]), "recordings: delete");
      }, this))
{
}

RecordingsScreen::~RecordingsScreen()
{
    close();
}

void RecordingsScreen::close()
{
    m_mounted = false;
    m_okHold->cancel();
}

QCoro::Task<> RecordingsScreen::push(PageHost *host, Services services)
{
    if (!host)
        co_return;
    // Players opened from this screen then go on the same host as the screen itself, unless the
    // caller chose another.
    if (!services.pages)
        services.pages = host;
    auto screen = std::make_unique<RecordingsScreen>(services);
    // The task is detached: the page can be closed and destroyed before the folder has been read,
    // and load() copes with that itself.
    detach(screen->load(), "recordings: load");
    co_await pushPage(host, screen.get());
    screen->close();
}

QUrl RecordingsScreen::view() const
{
    return viewUrl(u"Tesk.Player", u"RecordingsScreen");
}

RecordingStorageService &RecordingsScreen::storage() const
{
    return m_services.recordings ? *m_services.recordings : RecordingStorageService::instance();
}

QString RecordingsScreen::prettyName(const QString &path)
{
    QString name = playerformat::fileName(path);
    name.remove(QStringLiteral(".ts"), Qt::CaseInsensitive);
    // The prefix is tested while the underscores are still there, and only one is removed:
    // "live_Canal_Uno.ts" becomes "Canal Uno".
    if (name.startsWith(QLatin1String("live_")))
        name.remove(0, 5);
    else if (name.startsWith(QLatin1String("vod_")))
        name.remove(0, 4);
    name.replace(QLatin1Char('_'), QLatin1Char(' '));
    return name;
}

QString RecordingsScreen::detailText(const Rec &rec)
{
    return rec.modified.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm")) + QStringLiteral("   ·   ")
         + playerformat::size(rec.bytes);
}

// Empty while loading, so that a count of 0 is not shown before the folder has been read.
QString RecordingsScreen::countText() const
{
    return m_loading ? QString() : QString::number(m_items.size()) + QStringLiteral(" · en este dispositivo");
}

QVariantList RecordingsScreen::itemList() const
{
    QVariantList out;
    for (const Rec &rec : m_items)
        out.append(QVariantMap{{QStringLiteral("name"), rec.name}, {QStringLiteral("detail"), detailText(rec)}});
    return out;
}

QCoro::Task<> RecordingsScreen::load()
{
    QPointer<RecordingsScreen> self(this);
    m_loading = true;
    emit changed();
    QStringList entries;
    // The storage outlives the screen, which may be closed while the folder is read.
    RecordingStorageService &store = storage();
    try {
        entries = co_await store.listRecordings();
        // Counts by name alone, for the log; the list built below also requires each path to be an
        // existing regular file.
        const qsizetype ts = std::count_if(entries.cbegin(), entries.cend(), [](const QString &path) {
            return path.toLower().endsWith(QLatin1String(".ts"));
        });
        PerfLog::_emit(QStringLiteral("REC list dir=") + store.folderPath() + QStringLiteral(" total=")
                        + QString::number(entries.size()) + QStringLiteral(" ts=") + QString::number(ts));
    } catch (const std::exception &error) {
        PerfLog::_emit(QStringLiteral("REC list dir ERROR: ") + QString::fromUtf8(error.what()));
        // A failed read goes on as an empty folder, so loading still ends and the view is
        // refreshed.
        entries.clear();
    }
    // Nothing since the wait has touched this object: the store was fetched beforehand because
    // storage() reads a member.
    if (!self)
        co_return;
    QList<Rec> items;
    for (const QString &path : std::as_const(entries)) {
        const QFileInfo info(path);
        if (!path.toLower().endsWith(QLatin1String(".ts")) || !info.exists() || !info.isFile())
            continue;
        items.append(Rec{path, prettyName(path), info.size(), info.lastModified()});
    }
    // Newest first; files with equal times keep the order in which the storage listed them.
    std::stable_sort(items.begin(), items.end(), [](const Rec &a, const Rec &b) { return a.modified > b.modified; });
    if (!m_mounted)
        co_return;
    m_items = items;
    m_loading = false;
    // Keeps the selection near its place after a deletion: with three items and index 2, removing
    // the last leaves two and the index becomes 1. An empty list is handled apart, as std::clamp
    // requires an upper bound not below the lower one.
    m_selected = m_items.isEmpty() ? 0 : std::clamp(m_selected, 0, int(m_items.size()) - 1);
    emit changed();
}

bool RecordingsScreen::handleKey(const KeyInput &input)
{
    using A = KeyInput::Action;
    if (!m_mounted)
        return false;
    const bool downOrRepeat = input.isDownOrRepeat();
    // Also the case during the first load: only Back does anything until there are items.
    if (m_items.isEmpty()) {
        if (input.action == A::Back && input.isDown()) {
            emit closeNow();
            return true;
        }
        return false;
    }
    // OK comes before the filter on presses and repeats because m_okHold must also see the release
    // to recognise a tap.
    if (input.action == A::Ok) {
        if (m_okHold->tapped(input) && m_selected < m_items.size())
            detach(play(m_items[m_selected]), "recordings: play");
        return true;
    }
    if (!downOrRepeat)
        return false;
    switch (input.action) {
    case A::Down:
        // The selection stops at the ends of the list and does not wrap.
        m_selected = std::min(m_selected + 1, int(m_items.size()) - 1);
        emit changed();
        return true;
    case A::Up:
        m_selected = std::max(m_selected - 1, 0);
        emit changed();
        return true;
    case A::Back:
    case A::Left:
        emit closeNow();
        return true;
    default:
        return false;
    }
}

// Takes the recording by value, since a reload can replace m_items while the player is open. A
// path the storage refuses opens nothing.
QCoro::Task<> RecordingsScreen::play(Rec rec)
{
    // Local files open only as recordings of the recordings folder.
    const std::optional<PlayableSource> source = storage().sourceForRecording(rec.path, rec.name);
    if (!source)
        co_return;
    PageHost *host = m_services.pages;
    if (!host && AppRoot::instance())
        host = AppRoot::instance()->pages();
    // The services are an aggregate taken by value: made outside the co_await statement,
    // which GCC 12 would make destroy them twice.
    QCoro::Task<> pushing = VideoPlayerScreen::push(host, *source, {}, 0, m_services.player);
    co_await std::move(pushing);
}

// The copy of the recording fixes which file is deleted, even if the selection or the list changes
// while the question is open.
QCoro::Task<> RecordingsScreen::confirmDelete(Rec rec)
{
    QPointer<RecordingsScreen> self(this);
    DialogHost *host = m_services.dialogs;
    if (!host && AppRoot::instance())
        host = AppRoot::instance()->dialogs();
    const bool yes = co_await showConfirmDialog(host, AppStrings::tr(QStringLiteral("¿Eliminar grabación?")), rec.name,
                                                QStringLiteral("Cancelar"), AppStrings::tr(QStringLiteral("Eliminar")),
                                                true);
    // If the screen was closed while the question was open, the file is kept, even when the answer
    // was yes.
    if (!self || !m_mounted)
        co_return;
    if (yes) {
        QFile::remove(rec.path);
        // The list is read from the folder again rather than edited, so it shows what is really
        // there after the removal.
        co_await load();
    }
}

} // namespace tesk
