// The loader tool run twice over one profile folder against a loopback playlist host:
// the first run downloads the list once, the second starts from the stored index.
#ifdef TESK_LOADERCTL
#include "support/loopback_server.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tesk::testing;

namespace {

// Runs the tool to its end and returns what it printed, with the exit code passed back through the
// pointer.
QString runLoaderctl(const QStringList &args, int *exitCode)
{
    QProcess process;
    // Both output streams land in one text, so the checks below need not know which of them a line
    // was written to.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(TESK_LOADERCTL), args);
    process.waitForFinished(120000);
    *exitCode = process.exitCode();
    return QString::fromUtf8(process.readAll());
}

} // namespace

// Both runs share one profile folder, and the server's request log shows what each of them asked
// for. The printed lines tell which road was taken: a full download first, then the index from
// disk.
TEST(LoaderCtl, SecondRunServesTheStoredIndexWithoutARequest)
{
    LoopbackServer host;
    host.on("GET", QStringLiteral("/list.m3u"),
            Reply::withBody("#EXTM3U\n#EXTINF:-1 group-title=\"Noticias\",Uno\nhttp://s/u/p/1.ts\n"
                            "#EXTINF:-1 group-title=\"Deportes\",Dos\nhttp://s/u/p/2.ts\n",
                            "audio/x-mpegurl")
                    .header("ETag", "\"t1\""));
    // Has to outlive both runs, since the index that the second run starts from is stored in it.
    QTemporaryDir profile;
    const QStringList args{QStringLiteral("--profile"), profile.path(), QStringLiteral("--url"),
                           host.baseUrl() + QStringLiteral("/list.m3u")};
    int exitCode = -1;
    const QString first = runLoaderctl(args, &exitCode);
    EXPECT_EQ(exitCode, 0) << first.toStdString();
    EXPECT_TRUE(first.contains(QStringLiteral("state: loading"))) << first.toStdString();
    EXPECT_TRUE(first.contains(QStringLiteral("loadActivePlaylist (cache MISS → full download+build)")));
    EXPECT_TRUE(first.contains(QStringLiteral("state: success · Loaded · ")));
    // An assertion that ends the test, because the next line reads the first recorded request.
    ASSERT_EQ(host.requestCount(), 1);
    EXPECT_EQ(host.requests()[0].method, QByteArray("GET"));

    // Empties the request log so that the count below covers the second run alone.
    host.clearRequests();
    // The update check is asked for only here; it accounts for the one HEAD request, while the
    // list itself is not fetched again.
    const QString second = runLoaderctl(args + QStringList{QStringLiteral("--check-updates")}, &exitCode);
    EXPECT_EQ(exitCode, 0) << second.toStdString();
    EXPECT_TRUE(second.contains(QStringLiteral("loadActivePlaylist (índice-solo desde disco)"))) << second.toStdString();
    EXPECT_FALSE(second.contains(QStringLiteral("state: loading")));
    EXPECT_TRUE(second.contains(QStringLiteral("update: upToDate")));
    ASSERT_EQ(host.requestCount(), 1) << "only the update check's HEAD";
    EXPECT_EQ(host.requests()[0].method, QByteArray("HEAD"));
}
#endif
