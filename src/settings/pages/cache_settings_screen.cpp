/*
 * Shows how much the app has cached and clears it row by row. Keys move a cursor or start
 * activate, which runs clearRow and then loadStats, so the figures follow what was deleted. m_busy
 * admits one action at a time. The coroutines can outlast the page: they share ownership of the
 * stores and check a QPointer and m_closed before touching the page again. The texts and rows are
 * built on demand from the last m_stats.
 */
#include "settings/pages/cache_settings_screen.h"
#include "shell/ui/icon_name.h"

#include "content/epg/epg_cache_repository.h"
#include "metadata/images/image_stores.h"
#include "platform/i18n/app_strings.h"
#include "platform/i18n/counted_text.h"
#include "settings/pages/settings_row_cursor.h"
#include "shell/view_url.h"

#include <QPointer>
#include <QVariantMap>

#include <exception>
#include <memory>
#include <vector>

namespace tesk {

// Rounds up, so any content shows as at least 1 MB: 1 byte gives 1, and 1,048,577 bytes give 2.
// Zero or negative sizes give 0.
qint64 CacheStats::megabytesOf(qint64 bytes)
{
    constexpr qint64 kMegabyte = 1'048'576;
    return bytes <= 0 ? 0 : (bytes + kMegabyte - 1) / kMegabyte;
}

// Each service left out falls back to the app's usual one. The stores sit behind a shared pointer,
// so a clear or a count still running keeps them alive after the page is destroyed.
CacheSettingsScreen::CacheSettingsScreen(Services services, QObject *parent)
    : PageController(parent),
      m_stores(std::make_shared<Stores>(Stores{
              services.playlists ? *services.playlists : PlaylistCacheRepository(),
              services.metadata ? std::move(*services.metadata) : MetadataCacheRepository(),
              services.guides ? services.guides : &EpgCacheRepository::instance(),
              services.clearImages ? std::move(services.clearImages) : &ImageCacheService::clearAll}))
{
}

QUrl CacheSettingsScreen::view() const
{
    return viewUrl(u"Tesk.Settings", u"CacheSettingsView");
}

bool CacheSettingsScreen::handleKey(const KeyInput &input)
{
    // Releases of a key are left unhandled.
    if (!input.isDownOrRepeat())
        return false;
    switch (input.action) {
    case KeyInput::Action::Back:
        // Held down, Back closes once.
        if (!input.isDown())
            return false;
        emit closeRequested();
        return true;
    case KeyInput::Action::Up:
    case KeyInput::Action::Down:
        // Handled also when the cursor stays at an end.
        if (stepRowCursor(m_focused, kRowCount, input.action))
            emit changed();
        return true;
    case KeyInput::Action::Ok:
        // A held OK comes here on each repeat too; activate drops it while an action is running.
        detach(activate(m_focused), "cache settings row");
        return true;
    default:
        return false;
    }
}

// Reads all figures into a local CacheStats and publishes it in one step, so the page never shows
// a mix of old and new numbers.
QCoro::Task<> CacheSettingsScreen::loadStats()
{
    QPointer<CacheSettingsScreen> self(this);
    // This copy keeps the stores alive across the awaits, even if the page goes away meanwhile.
    const std::shared_ptr<Stores> stores = m_stores;
    // Started together, then awaited together.
    QCoro::Task<qint64> playlistCount = stores->playlists.entriesCount();
    QCoro::Task<qint64> playlistBytes = stores->playlists.sizeBytes();
    QCoro::Task<int> metadataCount = stores->metadata.count();
    QCoro::Task<qint64> metadataBytes = stores->metadata.sizeBytes();
    // The number of guides is available at once; the other figures come from tasks.
    const qint64 guideCount = stores->guides->entriesCount();
    QCoro::Task<qint64> guideBytes = stores->guides->sizeBytes();
    CacheStats stats;
    stats.playlists = co_await std::move(playlistCount);
    const qint64 listBytes = co_await std::move(playlistBytes);
    stats.metadata = co_await std::move(metadataCount);
    const qint64 metaBytes = co_await std::move(metadataBytes);
    stats.guides = guideCount;
    const qint64 epgBytes = co_await std::move(guideBytes);
    // The bytes are added before rounding: three stores of 1 byte each show as 1 MB, not 3. Images
    // are not part of the total.
    stats.totalMb = CacheStats::megabytesOf(listBytes + metaBytes + epgBytes);
    // The page may have closed or been destroyed during the awaits, so members are reached through
    // self from here on.
    if (!self || self->m_closed)
        co_return;
    self->m_stats = stats;
    emit self->changed();
}

// Static in effect: it works only on the stores it is given, by value, so a clear runs to its end
// whatever happens to the page.
QCoro::Task<> CacheSettingsScreen::clearRow(std::shared_ptr<Stores> stores, int index)
{
    switch (index) {
    case 0:
        co_await stores->playlists.clearAll();
        break;
    case 1:
        co_await stores->metadata.clearAll();
        break;
    case 2:
        co_await stores->clearImages();
        break;
    case 3:
        co_await stores->guides->clearAll();
        break;
    // Reached for row 4 only, as activate rejects indexes out of range and handles the last row
    // itself.
    default: {
        // All four at once, each awaited before the figures are read again.
        std::vector<QCoro::Task<>> clears;
        // A QCoro task starts running when it is called, so all four clears are under way before
        // the loop awaits the first.
        clears.push_back(stores->playlists.clearAll());
        clears.push_back(stores->metadata.clearAll());
        clears.push_back(stores->clearImages());
        clears.push_back(stores->guides->clearAll());
        for (QCoro::Task<> &clear : clears)
            co_await std::move(clear);
        break;
    }
    }
}

QCoro::Task<> CacheSettingsScreen::activate(int index)
{
    // Drops the request while another action runs, so two clears started from this page never
    // overlap.
    if (m_busy || index < 0 || index >= kRowCount)
        co_return;
    QPointer<CacheSettingsScreen> self(this);
    m_busy = true;
    // Lets the view show the busy state before the work starts.
    emit changed();
    // The last row goes back and clears nothing.
    if (index == kRowCount - 1) {
        emit closeRequested();
        // A handler of closeRequested may have destroyed the page. If it is still there and open,
        // it must accept actions again.
        if (self && !self->m_closed) {
            self->m_busy = false;
            emit self->changed();
        }
        co_return;
    }
    std::exception_ptr failure;
    // The failure is held back so that the busy state is lifted below before it goes on; otherwise
    // the page would refuse every later action.
    try {
        co_await clearRow(m_stores, index);
    } catch (...) {
        failure = std::current_exception();
    }
    // The figures are read again while the page is still busy, and only after a successful clear.
    if (!failure && self && !self->m_closed)
        co_await self->loadStats();
    if (self && !self->m_closed) {
        self->m_busy = false;
        // Counts failed clears as well as successful ones; the Back row does not count.
        ++self->m_actionsFinished;
        emit self->changed();
    }
    // A clear that failed after all goes on to the error hook; the figures stay.
    if (failure)
        std::rethrow_exception(failure);
}

QString CacheSettingsScreen::banner() const
{
    const CacheStats &s = m_stats;
    // Only lists, metadata and guides are counted. Cached images have no figure here, so they do
    // not keep the cache from being called empty.
    if (s.playlists + s.metadata + s.guides == 0)
        return AppStrings::tr(QStringLiteral("Caché vacío — el contenido se descargará en el próximo inicio."));
    const QString separator = QStringLiteral("  ·  ");
    return AppStrings::tr(QStringLiteral("Total: ~{n} MB")).replace(QStringLiteral("{n}"), QString::number(s.totalMb))
           + separator
           + countedText(s.playlists, AppStrings::tr(QStringLiteral("{n} lista")),
                                 AppStrings::tr(QStringLiteral("{n} listas")))
           + separator
           + countedText(s.metadata, AppStrings::tr(QStringLiteral("{n} entrada de metadatos")),
                                 AppStrings::tr(QStringLiteral("{n} entradas de metadatos")))
           + separator
           + countedText(s.guides, AppStrings::tr(QStringLiteral("{n} fuente EPG")),
                                 AppStrings::tr(QStringLiteral("{n} fuentes EPG")));
}

// The order of these six titles is the row index used throughout: rowSubtitles, the icons in
// rowList and the cases of clearRow must all follow it.
QStringList CacheSettingsScreen::rowTitles() const
{
    return {AppStrings::tr(QStringLiteral("Caché de listas")),   AppStrings::tr(QStringLiteral("Caché de metadatos")),
            AppStrings::tr(QStringLiteral("Caché de imágenes")), AppStrings::tr(QStringLiteral("Caché EPG")),
            AppStrings::tr(QStringLiteral("Limpiar todo el caché")), AppStrings::tr(QStringLiteral("Volver"))};
}

// One subtitle per row, in the order of rowTitles. A store with no entries gets its own sentence
// instead of a zero count, the images row has a fixed text because they are not counted, and the
// Back row stays empty.
QStringList CacheSettingsScreen::rowSubtitles() const
{
    const CacheStats &s = m_stats;
    return {
        s.playlists > 0
                ? countedText(
                          s.playlists,
                          AppStrings::tr(QStringLiteral(
                                  "{n} snapshot guardado (no es una lista activa)  ·  Borrar fuerza recarga completa")),
                          AppStrings::tr(QStringLiteral(
                                  "{n} snapshots guardados (no son listas activas)  ·  Borrar fuerza recarga completa")))
                : AppStrings::tr(QStringLiteral("No hay snapshots de listas en caché")),
        s.metadata > 0 ? countedText(s.metadata, AppStrings::tr(QStringLiteral("{n} entrada  ·  TTL 7 días")),
                                             AppStrings::tr(QStringLiteral("{n} entradas  ·  TTL 7 días")))
                       : AppStrings::tr(QStringLiteral("Sin metadatos en caché")),
        AppStrings::tr(QStringLiteral("Posters, fondos y logos de canales · TTL 30 días")),
        s.guides > 0 ? countedText(s.guides, AppStrings::tr(QStringLiteral("{n} fuente en caché  ·  TTL 12 horas")),
                                           AppStrings::tr(QStringLiteral("{n} fuentes en caché  ·  TTL 12 horas")))
                     : AppStrings::tr(QStringLiteral("Sin EPG en caché")),
        AppStrings::tr(QStringLiteral("Elimina listas, metadatos, imágenes y EPG")),
        QString(),
    };
}

// Joins titles, subtitles and icons by index into one map per row for the view, so the three lists
// must each have kRowCount items.
QVariantList CacheSettingsScreen::rowList() const
{
    static const QString icons[kRowCount] = {"playlist_play"_icon, "auto_awesome"_icon, "image"_icon, "event_note"_icon,
                                                 "delete_sweep"_icon,  "arrow_back"_icon};
    const QStringList titles = rowTitles();
    const QStringList subtitles = rowSubtitles();
    QVariantList list;
    for (int i = 0; i < kRowCount; ++i) {
        // Rows 0 to 3 clear one store each and row 4 clears them all; the Back row keeps an empty
        // label.
        QString label;
        if (i < 4)
            label = AppStrings::tr(QStringLiteral("Limpiar"));
        else if (i == 4)
            label = AppStrings::tr(QStringLiteral("Limpiar todo"));
        list.append(QVariantMap{
                {QStringLiteral("title"), titles[i]},
                {QStringLiteral("subtitle"), subtitles[i]},
                {QStringLiteral("label"), label},
                {QStringLiteral("icon"), icons[i]},
                {QStringLiteral("accent"), QColor::fromRgba(i == 4 ? kDestructiveAccent : 0xFF1E88E5)},
        });
    }
    return list;
}

QVariantMap CacheSettingsScreen::texts() const
{
    return QVariantMap{
            {QStringLiteral("title"), AppStrings::tr(QStringLiteral("Caché"))},
            {QStringLiteral("subtitle"), AppStrings::tr(QStringLiteral("Listas, metadatos, imágenes y EPG"))},
            {QStringLiteral("hint"), AppStrings::tr(QStringLiteral("↑↓ Navegar  ·  Select limpiar  ·  Back volver"))},
    };
}

QCoro::Task<> CacheSettingsScreen::open(SettingsContext context, Services services)
{
    if (!context.pages)
        co_return;
    auto page = std::make_unique<CacheSettingsScreen>(std::move(services));
    // Detached, so the page opens without waiting for the figures; loadStats emits changed when
    // they arrive.
    detach(page->loadStats(), "cache settings figures");
    // This frame owns the page until pushPage completes; the page is destroyed when the coroutine
    // ends.
    co_await pushPage(context.pages, page.get());
    page->markClosed();
}

} // namespace tesk
