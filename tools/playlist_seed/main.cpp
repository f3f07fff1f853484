// playlist_seed ADDRESS [NAME] [--free-catalogue-off]
// Stores ADDRESS as the only, default and enabled M3U playlist source of the current
// user (in the secure store, as the player keeps it), so that a fresh home folder
// starts with that list. With --free-catalogue-off the free catalogue's entry is
// stored too, switched off, so the program neither adds it nor appends its channels.
// Exit code 0 when the list was stored.
#include "platform/async/async.h"
#include "playlist/loader/free_catalog_seeder.h"
#include "content/playlists/local_playlist_repository.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTimer>

#include <cstdio>

namespace {

QCoro::Task<> seed(QString address, QString name, bool freeCatalogOff, int *status)
{
    tesk::PlaylistSource source;
    source.id = QStringLiteral("screenshot");
    source.name = name;
    source.type = tesk::PlaylistType::m3u;
    source.source = address;
    source.enabled = true;
    source.isDefault = true;
    source.createdAt = QDateTime::currentDateTime();
    source.updatedAt = source.createdAt;
    tesk::LocalPlaylistRepository repository;
    tesk::PlaylistSourceList sources{source}; // named first: GCC 12 and co_await temporaries
    if (freeCatalogOff) {
        tesk::PlaylistSource freeCatalog = tesk::FreeCatalogSeeder::seededEntry(false);
        freeCatalog.enabled = false;
        sources.append(freeCatalog);
    }
    const bool stored = co_await repository.save(sources);
    *status = stored ? 0 : 1;
    if (!stored)
        std::fprintf(stderr, "playlist_seed: the secure store did not take the list\n");
    QCoreApplication::quit();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    const bool freeCatalogOff = args.removeAll(QStringLiteral("--free-catalogue-off")) > 0;
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: playlist_seed ADDRESS [NAME] [--free-catalogue-off]\n");
        return 2;
    }
    int status = 1;
    QTimer::singleShot(0, [&] {
        tesk::detach(seed(args[1], args.value(2, QStringLiteral("Lista")), freeCatalogOff, &status), "seed");
    });
    app.exec();
    return status;
}
