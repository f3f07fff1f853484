/*
 * Keeps the combining switch and turns several playlists into one M3U text. A caller filters its
 * list with combinablePlaylists() and passes the result to downloadAndCombine(), which forms each
 * address, fetches the bodies in list order and hands them to combineParts() in a worker. The
 * merge works line by line and touches nothing shared but a constant, while the remembered switch
 * stays with the calling thread.
 */
#include "playlist/loader/multi_list_combiner.h"

#include "content/sources/xtream_url_builder.h"
#include "content/network/http_fetcher.h"
#include "platform/async/async.h"
#include "platform/preferences/preferences.h"

#include <algorithm>

namespace tesk {

namespace {

// Empty until the switch is first read or set; after that a change written straight to the
// preferences goes unnoticed until resetMemo().
std::optional<bool> g_enabledMemo;

const QString kGroupTitleOpen = QStringLiteral("group-title=\"");

// A playlist name as the value of a quoted attribute: a quotation mark would end the
// value early and a line break would split the entry, so both are replaced.
QString attributeSafe(QString name)
{
    name.replace(u'"', u'\'');
    name.replace(u'\r', u' ');
    name.replace(u'\n', u' ');
    return name;
}

QString groupTitleAttribute(const QString &value)
{
    return kGroupTitleOpen + value + u'"';
}

} // namespace

QCoro::Task<bool> MultiListCombiner::isEnabled()
{
    if (!g_enabledMemo)
        g_enabledMemo = Preferences::instance().getBool(enabledKey(), false);
    co_return *g_enabledMemo;
}

QCoro::Task<> MultiListCombiner::setEnabled(bool value)
{
    g_enabledMemo = value;
    Preferences::instance().setBool(enabledKey(), value);
    co_return;
}

void MultiListCombiner::resetMemo()
{
    g_enabledMemo.reset();
}

PlaylistSourceList MultiListCombiner::combinablePlaylists(const PlaylistSourceList &playlists)
{
    PlaylistSourceList kept;
    for (const PlaylistSource &playlist : playlists)
        if (playlist.enabled && (playlist.type == PlaylistType::m3u || playlist.type == PlaylistType::xtream))
            kept.append(playlist);
    return kept;
}

// Sorting makes the scope independent of list order: playlists 9 and 10 give "multi:10+9"
// whichever comes first.
QString MultiListCombiner::scopeFor(const PlaylistSourceList &playlists)
{
    QStringList ids;
    for (const PlaylistSource &playlist : playlists)
        ids.append(playlist.id);
    // QString's ordering compares UTF-16 code units: "10" before "9".
    std::sort(ids.begin(), ids.end());
    return QStringLiteral("multi:") + ids.join(u'+');
}

std::optional<QString> MultiListCombiner::m3uUrlFor(const PlaylistSource &playlist)
{
    if (playlist.type == PlaylistType::m3u) {
        const QString address = playlist.source.trimmed();
        return address.isEmpty() ? std::nullopt : std::optional<QString>(address);
    }
    // Whatever is not M3U is treated as a panel from here on, so callers pass what
    // combinablePlaylists() kept. Blank values count as missing, but the address and login go on
    // untrimmed.
    const QString user = playlist.xtreamUsername.value_or(QString());
    const QString password = playlist.xtreamPassword.value_or(QString());
    if (playlist.source.trimmed().isEmpty() || user.trimmed().isEmpty() || password.trimmed().isEmpty())
        return std::nullopt;
    return XtreamUrlBuilder::buildM3uUrl(playlist.source, user, password);
}

QCoro::Task<std::optional<QString>> MultiListCombiner::downloadAndCombine(PlaylistSourceList playlists)
{
    QList<Part> parts;
    for (const PlaylistSource &playlist : playlists) {
        const auto address = m3uUrlFor(playlist);
        if (!address)
            continue;
        auto body = co_await HttpFetcher::fetch(*address);
        // A failed or blank download drops just this playlist, so the combined text may hold fewer
        // playlists than were asked for.
        if (!body || body->trimmed().isEmpty())
            continue;
        parts.append(Part{playlist.name, std::move(*body)});
    }
    if (parts.isEmpty())
        co_return std::nullopt;
    auto work = [parts = std::move(parts)] { return combineParts(parts); };
    co_return co_await runInWorker(std::move(work));
}

QString MultiListCombiner::withPlaylistGroup(const QString &line, const QString &name)
{
    const qsizetype open = line.indexOf(kGroupTitleOpen);
    if (open >= 0) {
        // With the name Casa, a line holding group-title="Cine" at position 11 has its value from
        // 24 to the quotation mark at 28, and the group becomes "Casa • Cine". An empty value
        // becomes the name alone, without the dot.
        const qsizetype valueStart = open + kGroupTitleOpen.size();
        const qsizetype close = line.indexOf(u'"', valueStart);
        if (close >= 0) {
            const QString value = line.mid(valueStart, close - valueStart);
            const QString merged = value.isEmpty() ? name : name + QStringLiteral(" • ") + value;
            return line.left(open) + groupTitleAttribute(merged) + line.mid(close + 1);
        }
    }
    // Without a complete group the attribute goes in front of the first comma: "#EXTINF:-1,Uno"
    // becomes "#EXTINF:-1 group-title="Casa",Uno". A line with no comma, or one that starts with
    // it, is returned as it is.
    const qsizetype comma = line.indexOf(u',');
    if (comma <= 0)
        return line;
    return line.left(comma) + u' ' + groupTitleAttribute(name) + line.mid(comma);
}

QString MultiListCombiner::combineParts(const QList<Part> &parts)
{
    QString out = QStringLiteral("#EXTM3U\n");
    for (const Part &part : parts) {
        const QString name = attributeSafe(part.name.trimmed());
        qsizetype start = 0;
        // A body without a final line feed ends at its size, which moves start past it and stops
        // the loop. With a final line feed, start equals the size for one more pass, whose empty
        // line is skipped.
        while (start <= part.body.size()) {
            qsizetype end = part.body.indexOf(u'\n', start);
            if (end < 0)
                end = part.body.size();
            QStringView line = QStringView(part.body).mid(start, end - start);
            start = end + 1;
            // Also takes off the carriage return of a CRLF file, which would otherwise end up
            // inside the merged lines.
            while (!line.isEmpty() && line.back().isSpace())
                line.chop(1);
            if (line.isEmpty() || line.startsWith(QLatin1String("#EXTM3U")))
                continue;
            if (line.startsWith(QLatin1String("#EXTINF")))
                out += withPlaylistGroup(line.toString(), name);
            else
                out += line;
            out += u'\n';
        }
    }
    return out;
}

} // namespace tesk
