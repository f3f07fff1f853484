/*
 * Stands between the shell and services that may or may not be plugged in. Each query looks in one
 * shared set of functions and falls back to a default when its function is unset. Group lists are
 * returned as jobs: their input is gathered at the call, and the sorting out of titles happens
 * when the job runs. A revision counter tells SectionListGroups when rows it has kept no longer
 * fit, and a notifier tells listeners about bumps.
 */
#include "shell/navigation/shell_seams.h"
#include "shell/root_playlist_index.h"

#include "playlist/index/lazy_playlist_index.h"

namespace tesk {

namespace {
// Part of the key under which SectionListGroups keeps rows. It only goes up, so rows made under an
// earlier value stop matching.
quint64 g_revision = 0;

// The manifest's group titles of each section that makes up a kind (shared, not copied).
QList<QStringList> manifestTitles(const PlaylistIndexReader &index, ContentType kind)
{
    const auto &manifest = index.manifest();
    if (!manifest)
        return {};
    QList<ContentSection> sections;
    switch (kind) {
    case ContentType::liveTv:
        // The order matters: distinctTitles() keeps a repeated title where it first occurs, so
        // live titles come before those found only in channels247.
        sections = {ContentSection::live, ContentSection::channels247};
        break;
    case ContentType::movies:
        sections = {ContentSection::movies};
        break;
    case ContentType::series:
        sections = {ContentSection::series};
        break;
    case ContentType::radio:
        sections = {ContentSection::radio};
        break;
    default:
        return {};
    }
    QList<QStringList> titles;
    // A section the manifest lacks is skipped and adds no empty list.
    for (ContentSection section : sections)
        if (const QStringList *found = manifest->groups.find(section))
            titles << *found;
    return titles;
}

// The titles of the sections in order, without empty ones or repeats.
QStringList distinctTitles(const QList<QStringList> &sections)
{
    QStringList groups;
    // The set answers "already taken?" while the list keeps the order: {A, B} and {B, C} give A,
    // B, C.
    QSet<QString> seen;
    for (const QStringList &titles : sections)
        for (const QString &title : titles)
            if (!title.isEmpty() && !seen.contains(title)) {
                seen.insert(title);
                groups << title;
            }
    return groups;
}

using Services = ShellSeams::Services;

// The queries below read through this, not services(), because services() raises the revision on
// each call and would make kept rows stale on a mere read.
Services &plugged()
{
    static Services services;
    return services;
}
} // namespace

ShellSeams::Services &ShellSeams::services()
{
    // Whoever plugs a service in changes what the rows are made of.
    ++g_revision;
    return plugged();
}

quint64 ShellSeams::revision()
{
    return g_revision;
}

void ShellSeams::bumpRevision()
{
    // Raised before the signal, so a listener that rebuilds at once already sees the new revision.
    ++g_revision;
    emit notifier().revisionChanged();
}

ShellSeamsNotifier &ShellSeams::notifier()
{
    // Created on first use and never deleted, so it stays valid for connections until the process
    // ends.
    static ShellSeamsNotifier *notifier = new ShellSeamsNotifier;
    return *notifier;
}

GroupBlockTest ShellSeams::groupBlockTest()
{
    // The plugged function is called now and returns the test itself, which a row job then carries
    // into the worker.
    if (plugged().groupBlockTest)
        return plugged().groupBlockTest();
    return [](const QString &) { return false; };
}

bool ShellSeams::hideAdultGroups()
{
    return plugged().hideAdultGroups ? plugged().hideAdultGroups() : false;
}

QSet<QString> ShellSeams::myListAddresses()
{
    return plugged().myListAddresses ? plugged().myListAddresses() : QSet<QString>();
}

bool ShellSeams::myListEmpty()
{
    return plugged().myListEmpty ? plugged().myListEmpty() : true;
}

bool ShellSeams::historyEmpty()
{
    return plugged().historyEmpty ? plugged().historyEmpty() : true;
}

bool ShellSeams::canPopPage()
{
    return plugged().canPopPage ? plugged().canPopPage() : false;
}

void ShellSeams::popPage()
{
    if (plugged().popPage)
        plugged().popPage();
}

void ShellSeams::openPlaylistManager()
{
    if (plugged().openPlaylistManager)
        plugged().openPlaylistManager();
    else
        qInfo("[Tesk][Shell] the playlist manager is not part of the program yet");
}

void ShellSeams::showUpdateDialogIfNeeded()
{
    if (plugged().showUpdateDialogIfNeeded)
        plugged().showUpdateDialogIfNeeded();
}

void ShellSeams::leftHome()
{
    if (plugged().leftHome)
        plugged().leftHome();
}

void ShellSeams::afterAccountsLoaded()
{
    if (plugged().afterAccountsLoaded)
        plugged().afterAccountsLoaded();
}

void ShellSeams::plugIndexRows()
{
    // Each services() call raises the revision, so plugging in both functions raises it by 2.
    services().groupsForContentType = [](ContentType type) -> std::optional<WorkerJob<OrderedTitles>> {
        // A kind without an index section gives nullopt, which sends groupsForContentType() to the
        // manifest titles.
        if (!LazyPlaylistIndex::sectionForContentType(type))
            return std::nullopt;
        return rootPlaylistIndex().groupIdsJob(type);
    };
    services().catalogSections = [](ContentType type,
                                    bool hideAdult) -> std::optional<WorkerJob<SmartCatalogSectionList>> {
        if (type != ContentType::movies && type != ContentType::series)
            return std::nullopt;
        return rootPlaylistIndex().catalogSectionsJob(type, hideAdult);
    };
}

WorkerJob<OrderedTitles> ShellSeams::groupsForContentType(const PlaylistIndexReader &index, ContentType kind)
{
    // An unset function and a nullopt answer both fall through to the manifest.
    if (plugged().groupsForContentType)
        if (auto groups = plugged().groupsForContentType(kind))
            return std::move(*groups);
    // The titles are captured here, on the calling thread; the job holds no reference to the index
    // and only removes repeats.
    return [titles = manifestTitles(index, kind)] { return OrderedTitles(distinctTitles(titles)); };
}

WorkerJob<SmartCatalogSectionList> ShellSeams::catalogSections(const PlaylistIndexReader &index, ContentType kind,
                                                               bool hideAdult)
{
    if (plugged().catalogSections)
        if (auto sections = plugged().catalogSections(kind, hideAdult))
            return std::move(*sections);
    return [titles = manifestTitles(index, kind)]() -> SmartCatalogSectionList {
        const QStringList groups = distinctTitles(titles);
        // No section at all, rather than one without groups; SectionListGroups then drops its
        // pinned rows too.
        if (groups.isEmpty())
            return {};
        SmartCatalogSection section;
        for (const QString &group : groups)
            section.groups << GroupSummary{group, group, 0, {}};
        return {section};
    };
}

} // namespace tesk
