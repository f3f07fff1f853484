/*
 * Collects a text report of the loaded catalogue and guide and saves it to external storage.
 * exportReport() drives it: it finds the folder, takes a DiagnosticsSnapshot from the process-wide
 * services, passes it to writeReport() and turns the Outcome into a snack. writeReport() moves the
 * snapshot into a worker, where buildReport() makes the bytes from the snapshot alone and not from
 * the live services. The snapshot therefore has to be taken before the worker starts.
 */
#include "settings/section/settings_diagnostics.h"
#include "shell/root_playlist_index.h"

#include "content/account/playlist_account_store.h"
#include "content/epg/epg_cache.h"
#include "platform/async/async.h"
#include "platform/storage/safe_file.h"
#include "platform/storage/well_known_folders.h"
#include "content/security/credential_masker.h"
#include "shell/ui/snack_bar_host.h"
#include "content/epg/live_epg_service.h"
#include "playlist/index/lazy_playlist_index.h"

#include <QDir>

#include <algorithm>
#include <map>

namespace tesk {

namespace {

constexpr int kGuideChannelsListed = 5;
constexpr int kEntriesPerGroup = 10;
constexpr int kDiagnosticsSnackMs = 5'000;
constexpr int kErrorSnackMs = 4'000;

void line(QString &out, const QString &text)
{
    out += text;
    out += QLatin1Char('\n');
}

// Plain substring match anywhere in the title: "Estrenos 2025 4K" passes, "Estrenos 2023" does not
// and its group is left out of the report.
bool namesRecentYear(const QString &title)
{
    // Fixed strings, not derived from today's date.
    return title.contains(QLatin1String("2026")) || title.contains(QLatin1String("2025")) ||
           title.contains(QLatin1String("2024"));
}

} // namespace

DiagnosticsSnapshot DiagnosticsSnapshot::current()
{
    DiagnosticsSnapshot snapshot;
    // Both lists are taken from this one index, so the two totals of a report describe the same
    // state.
    const PlaylistIndex index = rootPlaylistIndex().index();
    snapshot.live = index.live;
    snapshot.movies = index.movies;
    snapshot.guide = EpgCache::instance().library();
    snapshot.liveGuideLoaded = LiveEpgService::instance().loaded();
    snapshot.guideSource = PlaylistAccountStore::instance().activeEpgSource();
    return snapshot;
}

QByteArray SettingsDiagnostics::buildReport(const DiagnosticsSnapshot &snapshot)
{
    QString out;
    line(out, QStringLiteral("--- TESK DIAGNOSTICS ---"));
    line(out, QStringLiteral("Build: v1.9.223"));
    line(out, QStringLiteral("Total Movies: ") + QString::number(snapshot.movies.size()));
    line(out, QStringLiteral("Total Live: ") + QString::number(snapshot.live.size()));
    line(out, QStringLiteral("--- EPG ---"));
    const EpgProgramMap &programs = snapshot.guide.programs();
    line(out, QStringLiteral("EpgCache channels: ") + QString::number(programs.size()));
    line(out, QStringLiteral("LiveEpgProvider loaded: ") +
                      (snapshot.liveGuideLoaded ? QStringLiteral("true") : QStringLiteral("false")));
    // The guide address can carry panel credentials: only its host and port go out.
    line(out, QStringLiteral("Resolved EPG URL: ") +
                      (snapshot.guideSource ? CredentialMasker::maskUrl(snapshot.guideSource->url)
                                            : QStringLiteral("(none)")));
    line(out, QStringLiteral("Account EPG format: ") +
                      (snapshot.guideSource ? epgFormatName(snapshot.guideSource->format) : QStringLiteral("(none)")));
    int listed = 0;
    // The size line above gives the full number: with 1200 channels it says 1200 and five follow
    // here, in the map's own order. An empty guide lists none.
    for (auto it = programs.begin(); it != programs.end() && listed < kGuideChannelsListed; ++it, ++listed) {
        line(out, QStringLiteral("  channel \"") + it->first + QStringLiteral("\": ") + QString::number(it->second.size()) +
                          QStringLiteral(" programs"));
    }
    line(out, QStringLiteral("--- M3U GROUPS (recent years) ---"));
    // Group titles in plain character-code order; each group's entries in index order.
    std::map<QString, QList<qsizetype>> groups;
    // Stores positions instead of entries, so the grouping copies no entry; they index
    // snapshot.movies, which is const here and stays valid through the loop below.
    for (qsizetype i = 0; i < snapshot.movies.size(); ++i)
        groups[snapshot.movies[i].group].append(i);
    for (const auto &[title, positions] : groups) {
        if (!namesRecentYear(title))
            continue;
        line(out, QStringLiteral("GROUP: \"") + title + QStringLiteral("\" (Count: ") +
                          QString::number(positions.size()) + QLatin1Char(')'));
        // A group of 37 films prints "Count: 37" and then its first ten names; a group of four
        // prints all four.
        for (qsizetype i = 0; i < std::min<qsizetype>(positions.size(), kEntriesPerGroup); ++i)
            line(out, QStringLiteral("  - tvg-name: \"") + snapshot.movies[positions[i]].name + QLatin1Char('"'));
        line(out, QString());
    }
    return out.toUtf8();
}

QCoro::Task<SettingsDiagnostics::Outcome> SettingsDiagnostics::writeReport(DiagnosticsSnapshot snapshot, QString folder)
{
    const QString path = QDir(folder).filePath(QString::fromLatin1(kFileName));
    // The lambda owns the snapshot and the path, so the worker needs nothing from this coroutine's
    // frame.
    auto work = [snapshot = std::move(snapshot), path]() -> Outcome {
        const QByteArray report = buildReport(snapshot);
        SafeFile::Failure failure = SafeFile::Failure::None;
        if (!SafeFile::writeAtomically(path, report, SafeFile::Default, &failure))
            return Outcome{false, path,
                           QStringLiteral("No se pudo escribir ") + path
                                   + (failure == SafeFile::Failure::DiskFull ? QStringLiteral(": el disco está lleno")
                                                                             : QString())};
        return Outcome{true, path, QString()};
    };
    co_return co_await runInWorker(std::move(work));
}

QCoro::Task<SettingsDiagnostics::Outcome> SettingsDiagnostics::exportReport(SettingsContext context)
{
    Outcome outcome;
    std::optional<QString> folder;
    // A throw here leaves the folder unset, so the write below is skipped and the stored text
    // reaches the error snack.
    try {
        folder = WellKnownFolders::externalStorage();
    } catch (const std::exception &error) {
        outcome.error = QString::fromUtf8(error.what());
    }
    // No folder and no exception gives an outcome with neither written nor error set, for which
    // both branches below stay silent.
    if (folder) {
        DiagnosticsSnapshot snapshot = DiagnosticsSnapshot::current();
        outcome = co_await writeReport(std::move(snapshot), *folder);
    }
    if (outcome.written) {
        // The path is shown as it stands (the messages are not translated).
        context.snack(QStringLiteral("Diagnóstico exportado a: ") + outcome.path, kDiagnosticsSnackMs);
    } else if (!outcome.error.isEmpty()) {
        context.snack(QStringLiteral("Error al exportar: ") + outcome.error, kErrorSnackMs);
    }
    co_return outcome;
}

} // namespace tesk
