#pragma once

#include "playlist/parser/playlist_manifest.h"
#include "content/models/m3u_entry.h"

#include <QStringList>

#include <QCoro/QCoroTask>

#include <exception>
#include <memory>

namespace tesk::testing {

// Entries have no equality of their own: tests compare this text of every field.
inline QString entryText(const M3UEntry &entry)
{
    QString text = QString::number(entry.index) + u' ' + contentSectionName(entry.section) + u' ' + entry.name + u'|'
                   + entry.group + u'|' + entry.url;
    auto add = [&text](const char *label, const QString &value) {
        if (!value.isEmpty())
            text += u' ' + QLatin1String(label) + u'=' + value;
    };
    add("id", entry.id);
    add("logo", entry.logo);
    add("sub", entry.subtitle);
    if (entry.seriesTitle)
        add("series", *entry.seriesTitle);
    if (entry.season)
        add("season", QString::number(*entry.season));
    if (entry.episode)
        add("episode", QString::number(*entry.episode));
    if (entry.episodeTitle)
        text += QStringLiteral(" episodeTitle=") + *entry.episodeTitle;
    if (entry.year)
        add("year", QString::number(*entry.year));
    return text;
}

inline QStringList entryTexts(const M3UEntryList &entries)
{
    QStringList texts;
    for (const M3UEntry &entry : entries)
        texts.append(entryText(entry));
    return texts;
}

// "total=N live=N[titles] series=N[…] …" in map order, without the hash.
inline QString manifestText(const PlaylistManifest &manifest)
{
    QString text = QStringLiteral("total=") + QString::number(manifest.total);
    for (const auto &[section, count] : manifest.counts)
        text += u' ' + contentSectionName(section) + u'=' + QString::number(count) + u'['
                + manifest.groups.value(section).join(u',') + u']';
    return text;
}

namespace detail {
template <typename T>
QCoro::Task<T> keepingFailure(QCoro::Task<T> task, std::shared_ptr<std::exception_ptr> failure)
{
    try {
        co_return co_await std::move(task);
    } catch (...) {
        *failure = std::current_exception();
    }
    co_return T{};
}
} // namespace detail

// QCoro::waitFor never returns when the task fails (its nested loop is only left
// on success): this waits for the task and rethrows its failure here.
template <typename T>
T waitForResult(QCoro::Task<T> task)
{
    auto failure = std::make_shared<std::exception_ptr>();
    QCoro::Task<T> guarded = detail::keepingFailure(std::move(task), failure);
    T result = QCoro::waitFor(guarded);
    if (*failure)
        std::rethrow_exception(*failure);
    return result;
}

} // namespace tesk::testing
