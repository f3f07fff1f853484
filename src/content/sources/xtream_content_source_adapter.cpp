#include "content/sources/xtream_content_source_adapter.h"

#include "content/account/playlist_account_store.h"
#include "content/sources/index_hand_off.h"
#include "content/sources/m3u_content_source_adapter.h"
#include "content/sources/xtream_url_builder.h"
#include "platform/async/async.h"

#include <QPointer>

// Every task below is created in a statement of its own and awaited by name: GCC 12
// destroys temporaries written inside a co_await expression twice.

namespace tesk {

namespace {

bool emptyOrAbsent(const std::optional<QString> &value)
{
    return !value || value->isEmpty();
}

QCoro::Task<> detectAccount(QPointer<PlaylistAccountStore> accounts, QString server, QString password,
                            QString playlistId, QString playlistName, QString username, QDateTime revision)
{
    if (!accounts)
        co_return;
    QCoro::Task<> detecting = accounts->detectFromXtreamLogin(std::move(server), std::move(password),
                                                               std::move(playlistId), std::move(playlistName),
                                                               std::move(username), std::move(revision));
    co_await std::move(detecting);
}

// The account detection of a panel whose fast load succeeded; only the account
// provider hears of its outcome.
void startAccountDetection(PlaylistAccountStore *accounts, const ContentSourceProfile &profile)
{
    const QString server = profile.serverUrl.value_or(QString()).trimmed();
    const QString username = profile.username.value_or(QString()).trimmed();
    const QString password = profile.password.value_or(QString()).trimmed();
    if (server.isEmpty() || username.isEmpty() || password.isEmpty())
        return;
    detach(detectAccount(accounts, server, password, profile.id, profile.name, username, profile.updatedAt),
           "Xtream account detection");
}

QCoro::Task<ContentSourceLoadResult> loadWith(std::shared_ptr<M3uContentSourceAdapter> m3u,
                                              XtreamIncrementalLoader loader, ContentSourceProfile profile)
{
    // Untrimmed: a password of one blank is a password here.
    if (emptyOrAbsent(profile.serverUrl) || emptyOrAbsent(profile.username) || emptyOrAbsent(profile.password))
        co_return XtreamContentSourceAdapter::missingCredentialsResult();

    QCoro::Task<std::optional<ContentSourceLoadResult>> fast = loader.tryLoadFast(profile);
    std::optional<ContentSourceLoadResult> result = co_await std::move(fast);
    if (!result || !result->library) {
        const ContentSourceProfile exportProfile = profile.copyWith(
            {.type = ContentSourceType::m3u,
             .m3uUrl = std::optional<QString>(
                 XtreamUrlBuilder::buildM3uUrl(*profile.serverUrl, *profile.username, *profile.password))});
        QCoro::Task<ContentSourceLoadResult> loading = m3u->load(exportProfile);
        ContentSourceLoadResult viaExport = co_await std::move(loading);
        co_return viaExport;
    }

    startAccountDetection(m3u->accounts(), profile);
    result->background = std::make_shared<BackgroundIndexLoad>(loader.seriesInBackground(profile));
    co_return std::move(*result);
}

} // namespace

XtreamContentSourceAdapter::XtreamContentSourceAdapter(std::shared_ptr<M3uContentSourceAdapter> m3u)
    : m_m3u(m3u), m_loader(std::move(m3u))
{
}

QCoro::Task<ContentSourceLoadResult> XtreamContentSourceAdapter::load(ContentSourceProfile profile)
{
    // Handed over by value: the load never touches the adapter after its first wait.
    return loadWith(m_m3u, m_loader, std::move(profile));
}

ContentSourceLoadResult XtreamContentSourceAdapter::missingCredentialsResult()
{
    ContentSourceLoadResult result;
    result.state = ContentSourceLoadState::error;
    result.message = QStringLiteral("Missing Xtream credentials");
    return result;
}

} // namespace tesk
