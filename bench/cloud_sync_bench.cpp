// The cloud sync and the update download against loopback peers:
// - the merge of a 20,000-entry watch history downloaded from the backend, with the
//   upload of the merged state that follows, then the upload of one changed entry;
// - the reading of that history's downloaded rows alone (the worker's parse);
// - a 256 MiB update package fetched, written and hashed, against a plain read of the
//   same body plus `sha256sum` of it.
// Each reports the longest time the UI thread's event loop was kept from running over
// all iterations ("stall_ms", to stay under 50 ms) and the most processor time the UI
// thread spent within one such gap ("stall_busy_ms": on a machine busy with other work
// the rest of a gap is time spent waiting for a processor); the download also reports
// its time over the plain read's ("ratio", to stay at or under 1.5).
#include "profiles/cloud/cloud_auth_service.h"
#include "profiles/cloud/cloud_sync_engine.h"
#include "profiles/cloud/cloud_sync_rows.h"
#include "profiles/cloud/supabase_client_holder.h"
#include "content/account/playlist_account_store.h"
#include "content/network/http_request.h"
#include "platform/channels/platform_channels.h"
#include "platform/storage/secure_store.h"
#include "settings/update/apk_installer.h"
#include "profiles/user_content/user_content_state_repository.h"
#include "playback/history/watch_history_repository.h"
#include "support/loopback_backend.h"
#include "support/loopback_server.h"
#include "support/stall_meter.h"
#include "support/wait.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace tesk;
using namespace tesk::testing;

namespace {

constexpr int kEntries = 20'000;

// Builds the watch history as one JSON object keyed by entry id, so two entries cannot share an
// id. The merge benchmark looks one up by this same id pattern, so a change to it here has to be
// made there too.
LoopbackBackend::Json historyPayload(int count, qint64 resumedAtMs)
{
    LoopbackBackend::Json payload = LoopbackBackend::Json::object();
    for (int i = 0; i < count; ++i) {
        const std::string id = "movie_film number " + std::to_string(i);
        // Positions cycle through 1200 to 1799 seconds (entry 605 gets 1200 + 605 % 600 = 1205),
        // below the 5400 second duration. Each resume time is 1 ms later than the one before, so
        // no two entries tie.
        payload[id] = {{"entryId", id},
                       {"title", "Film number " + std::to_string(i)},
                       {"imageUrl", "https://images.example/poster/" + std::to_string(i) + ".jpg"},
                       {"type", "movie"},
                       {"positionSeconds", 1200 + i % 600},
                       {"durationSeconds", 5400},
                       {"watchedAtMs", resumedAtMs - 3'600'000},
                       {"lastResumedAtMs", resumedAtMs + i}};
    }
    return payload;
}

// The worst of the iterations' stalls.
struct WorstStall {
    qint64 gapMs = 0;
    double busyMs = 0;
    // The two maxima are taken apart, so the longest gap and the busiest gap may come from
    // different iterations.
    void add(const StallMeter &meter)
    {
        gapMs = std::max(gapMs, meter.longestGapMs());
        busyMs = std::max(busyMs, meter.longestBusyMs());
    }
    // Plain counters are overwritten on assignment, so calling this after every iteration leaves
    // the worst of all of them in the report.
    void report(benchmark::State &state) const
    {
        state.counters["stall_ms"] = double(gapMs);
        state.counters["stall_busy_ms"] = busyMs;
    }
};

// Every iteration builds its own folder, backend, session and empty history with the clock paused,
// then times two syncs: one that merges the download and uploads the result, and one that uploads
// a single changed entry.
void BM_WatchHistoryMergeAndPush(benchmark::State &state)
{
    WorstStall worst;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        Preferences preferences(dir.filePath(QStringLiteral("prefs.json")));
        Preferences::setInstance(&preferences);
        InMemorySecureStore secrets;
        SecureStore::setInstance(&secrets);
        LoopbackBackend backend;
        backend.setTokenLifetime(24 * 3600);
        const QString user = backend.addUser(QStringLiteral("bench@example.com"), QStringLiteral("pw"));
        backend.injectRow(user, "watch_history", historyPayload(kEntries, QDateTime::currentMSecsSinceEpoch()),
                          QStringLiteral("2026-01-01T12:00:00Z"));
        SupabaseClientHolder::resetForTests();
        // The client is pointed at this iteration's backend before the sign-in, since each backend
        // object has its own address.
        tesk::testing::waitFor(SupabaseClientHolder::init({backend.baseUrl(), backend.anonKey()}));
        tesk::testing::waitFor(CloudAuthService::instance().signInWithPassword(QStringLiteral("bench@example.com"), QStringLiteral("pw")));
        WatchHistoryRepository history(std::make_unique<WatchHistoryStore>(dir.filePath(QStringLiteral("history.db"))),
                                       &preferences);
        tesk::testing::waitFor(history.initialize());
        UserContentStateRepository userContent(&preferences);
        PlaylistAccountStore account;
        // The engine gets raw pointers to objects declared above it. Locals are destroyed in
        // reverse order, so they outlive the engine; keep it declared after them.
        CloudSyncEngine engine(CloudSyncEngine::Services{&userContent, &account, &preferences, [] { return nullptr; }});
        // The callbacks capture the history by reference, which also relies on it being declared
        // before the engine. The payload is taken by value, so it lives in the coroutine's own
        // frame and can be moved on from there.
        engine.registerWorkerBuiltScope(
                QStringLiteral("watch_history"), [&history] { return history.exportPayloadBuilder(); },
                [&history](Json payload, bool) -> QCoro::Task<> { co_await history.applyRemoteEntries(std::move(payload)); },
                {}, [&history] { return history.removeAll(); });
        StallMeter meter;
        state.ResumeTiming();

        QElapsedTimer merge;
        merge.start();
        // One meter spans both syncs, so the stall counters cover the merge and the single upload
        // together, while the two elapsed timers keep their durations apart.
        meter.start();
        tesk::testing::waitFor(engine.syncNow(), 600'000);
        const qint64 mergeMs = merge.elapsed();
        QElapsedTimer push;
        push.start();
        // The id historyPayload() builds for i = 7, so the entry is there only once the first sync
        // has merged the download.
        WatchHistoryEntry changed = *history.entryFor(QStringLiteral("movie_film number 7"));
        changed.lastResumedAt = QDateTime::currentDateTimeUtc();
        tesk::testing::waitFor(history.save(changed));
        tesk::testing::waitFor(engine.syncNow(), 600'000);
        meter.stop();
        const qint64 pushMs = push.elapsed();

        state.PauseTiming();
        // Two uploads are expected: the merged state from the first sync and the changed entry
        // from the second. A different count means the times measured something else.
        if (history.entries().size() != kEntries || backend.upsertCount(QStringLiteral("watch_history")) != 2)
            state.SkipWithError("the merge or the uploads did not happen");
        // These times are replaced in each iteration, so the report shows the last one's, unlike
        // the stalls, which are the worst of all.
        state.counters["merge_ms"] = double(mergeMs);
        state.counters["push_one_ms"] = double(pushMs);
        worst.add(meter);
        worst.report(state);
        // The pruning works on the history, so it is waited for before the history and its folder
        // go. The shared instances are then cleared because they point at locals of this
        // iteration.
        tesk::testing::waitFor(history.waitForPrune());
        SupabaseClientHolder::resetForTests();
        SecureStore::setInstance(nullptr);
        Preferences::setInstance(nullptr);
        // The clock has to be running again here, as the next iteration starts by pausing it.
        state.ResumeTiming();
    }
}
BENCHMARK(BM_WatchHistoryMergeAndPush)->Unit(benchmark::kMillisecond)->Iterations(3);

// The select answer of the watch history above, read into rows as the sync's worker does.
void BM_ParseRows(benchmark::State &state)
{
    LoopbackBackend::Json row = LoopbackBackend::Json::object();
    row["scope"] = "watch_history";
    // A fixed base time instead of the current one keeps the body the same from run to run.
    row["payload"] = historyPayload(int(state.range(0)), 1'767'225'600'000);
    row["updated_at"] = "2026-01-01T12:00:00.000000+00:00";
    LoopbackBackend::Json rows = LoopbackBackend::Json::array();
    rows.push_back(std::move(row));
    const QByteArray body = QByteArray::fromStdString(rows.dump());
    for (auto _ : state) {
        // The parsed rows are freed at the end of each iteration, so the time includes releasing
        // them.
        const std::vector<CloudSyncRows::Row> parsed = CloudSyncRows::parseRows(body);
        if (parsed.size() != 1 || parsed.front().payload.size() != size_t(state.range(0)))
            state.SkipWithError("the rows were not read whole");
    }
    // Decimal megabytes, not MiB.
    state.counters["body_mb"] = double(body.size()) / 1e6;
}
// A tenfold step in entries shows how the parse grows; the larger size equals kEntries.
BENCHMARK(BM_ParseRows)->Arg(2'000)->Arg(20'000)->Unit(benchmark::kMillisecond);

// Stands in for the platform's installer: it answers true to the two methods named and false to
// others, so a download can run to its end with nothing installed.
class OpeningInstaller final : public ChannelHandler {
public:
    ChannelReply handle(const QString &method, const QVariantList &) override
    {
        return ChannelReply::success(method == QLatin1String("canInstall") || method == QLatin1String("install"));
    }
};

// Built on first use and kept for the process, so runs that leave out the download benchmark do
// not pay for it.
const QByteArray &package()
{
    static const QByteArray body = [] {
        QByteArray bytes(256 * 1024 * 1024, Qt::Uninitialized);
        quint64 x = 0x9E3779B97F4A7C15ull;
        // Writes 8 bytes a step, which fills the buffer exactly because 268,435,456 is a multiple
        // of 8. The starting value must not be zero: xor and shift would then give only zeros.
        for (qsizetype i = 0; i < bytes.size(); i += 8) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            memcpy(bytes.data() + i, &x, 8);
        }
        return bytes;
    }();
    return body;
}

// A plain read of the body (nothing kept) and `sha256sum` of the same bytes on disk.
qint64 plainReadAndSumMs(const QString &url, const QString &file)
{
    QElapsedTimer timer;
    timer.start();
    HttpRequest::Options options;
    // 2^31 bytes, well above the 268,435,456 of the package.
    options.maxBodyBytes = qint64(1) << 31;
    options.stream.idleMs = 30'000;
    options.stream.onPiece = [](QByteArray) { return true; };
    tesk::testing::waitFor(HttpRequest::get(url, {}, options), 600'000);
    QProcess sum;
    sum.start(QStringLiteral("sha256sum"), {file});
    // Blocks this thread without running the event loop. The stall counters do not see it, because
    // the meter starts only after this function has returned.
    sum.waitForFinished(600'000);
    return timer.elapsed();
}

void BM_UpdatePackage256MiB(benchmark::State &state)
{
    OpeningInstaller platform;
    // The channel keeps a pointer to a local, so it is unregistered at the end of the function.
    PlatformChannels::instance().registerChannel(QStringLiteral("tesk/installer"), &platform);
    LoopbackServer server;
    server.on("GET", QStringLiteral("/p.apk"), Reply::withBody(package(), "application/octet-stream"));
    const QString url = server.url(QStringLiteral("/p.apk")).toString();
    const QString digest = QString::fromLatin1(QCryptographicHash::hash(package(), QCryptographicHash::Sha256).toHex());
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("body.bin"));
    QFile out(copy);
    out.open(QIODevice::WriteOnly);
    out.write(package());
    out.close();
    WorstStall worst;
    for (auto _ : state) {
        state.PauseTiming();
        // Measured anew right before each download, so both sides of the ratio meet a similar load
        // on the machine.
        const qint64 plainMs = plainReadAndSumMs(url, copy);
        ApkInstaller installer(nullptr);
        StallMeter meter;
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        meter.start();
        const bool handedOver = tesk::testing::waitFor(installer.downloadAndInstall(url, digest), 600'000);
        meter.stop();
        const qint64 downloadMs = timer.elapsed();
        state.PauseTiming();
        if (!handedOver)
            state.SkipWithError(installer.errorText().toStdString().c_str());
        state.counters["download_ms"] = double(downloadMs);
        state.counters["plain_read_and_sum_ms"] = double(plainMs);
        // A download of 900 ms against 600 ms gives 1.5. The lower bound of 1 ms avoids a division
        // by zero.
        state.counters["ratio"] = double(downloadMs) / double(std::max<qint64>(plainMs, 1));
        worst.add(meter);
        worst.report(state);
        state.ResumeTiming();
    }
    PlatformChannels::instance().registerChannel(QStringLiteral("tesk/installer"), nullptr);
}
BENCHMARK(BM_UpdatePackage256MiB)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    // The application object comes first because the waits in the benchmarks run on its event
    // loop.
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("tesk.perf=false"));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
