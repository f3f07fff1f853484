/*
 * Checks playlist sources coming from the add and edit forms and turns them into changes of the
 * stored list. An add or edit first passes the field rules for its type; then a lambda handed to
 * the repository's `update` tests the list it receives and returns either a changed list or the
 * same one. The lambda leaves its verdict in a shared object, which the coroutine reads after the
 * await. Delete, default and enable requests go straight to the repository, while the static
 * helpers answer limit and guide-address questions from a list or fields passed in.
 */
#include "playlist/manager/playlist_service.h"

#include "content/utils/string_utils.h"

#include "content/sources/xtream_url_builder.h"
#include "platform/i18n/app_strings.h"
#include "platform/async/clock.h"

#include <QSet>
#include <QUrl>

#include <memory>

namespace tesk {

namespace {

std::optional<QString> validateUrl(const QString &value, const QString &label)
{
    const QString trimmed = value.trimmed();
    if (trimmed.isEmpty())
        return label + QStringLiteral(" cannot be empty.");
    // Only web addresses: a local path, a file: address or another protocol would let
    // a typed source read files or reach services the loader was never meant to.
    const QUrl url(trimmed, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return label + QStringLiteral(" must start with http:// or https://");
    return std::nullopt;
}

// A missing or blank guide address counts as not given and passes; anything else must meet the
// same rule as a required address.
std::optional<QString> validateOptionalUrl(const std::optional<QString> &epgUrl)
{
    if (!epgUrl || epgUrl->trimmed().isEmpty())
        return std::nullopt;
    return validateUrl(epgUrl->trimmed(), QStringLiteral("EPG URL"));
}

// The first failing message for the fields of `type`, or none.
std::optional<QString> validateForType(const PlaylistSource &fields)
{
    const QString name = fields.name.trimmed();
    if (name.isEmpty())
        return QStringLiteral("Name cannot be empty.");
    // `size()` counts UTF-16 units, so a character outside the basic plane, such as most emoji,
    // uses two of the 60. The message spells the number out and has to change along with
    // `kMaxNameLength`.
    if (name.size() > PlaylistService::kMaxNameLength)
        return QStringLiteral("Name is too long (max 60 characters).");
    // Both are worked out before the switch because the Xtream, Jellyfin and Emby cases share
    // them; absent and blank text both count as missing.
    const bool noUser = StringUtils::trimmedOrEmpty(fields.xtreamUsername).isEmpty();
    const bool noPassword = StringUtils::trimmedOrEmpty(fields.xtreamPassword).isEmpty();
    switch (fields.type) {
    case PlaylistType::m3u:
        if (auto error = validateUrl(fields.source, QStringLiteral("M3U URL")))
            return error;
        return validateOptionalUrl(fields.epgUrl);
    case PlaylistType::xtream:
        // Tested apart from `validateUrl` although that refuses blank text too; both give the same
        // wording for an empty server address.
        if (fields.source.trimmed().isEmpty())
            return QStringLiteral("Server URL cannot be empty.");
        if (auto error = validateUrl(fields.source, QStringLiteral("Server URL")))
            return error;
        if (noUser)
            return QStringLiteral("Username cannot be empty.");
        if (noPassword)
            return QStringLiteral("Password cannot be empty.");
        return validateOptionalUrl(fields.epgUrl);
    // For these two types the name is the only field checked.
    case PlaylistType::stalker:
    case PlaylistType::providerCode:
        return std::nullopt;
    case PlaylistType::xmltv:
        // The source of this type is itself the guide, hence the guide label and no look at
        // `epgUrl`.
        return validateUrl(fields.source, QStringLiteral("EPG URL"));
    case PlaylistType::hdhomerun:
        // A tuner is reached by its bare host or address, so there is no scheme to test.
        if (fields.source.trimmed().isEmpty())
            return QStringLiteral("Device host cannot be empty.");
        return std::nullopt;
    case PlaylistType::jellyfin:
    case PlaylistType::emby: {
        const QString label = (fields.type == PlaylistType::jellyfin ? QStringLiteral("Jellyfin")
                                                                     : QStringLiteral("Emby"))
                              + QStringLiteral(" Server URL");
        if (auto error = validateUrl(fields.source, label))
            return error;
        if (noUser)
            return QStringLiteral("Username cannot be empty.");
        if (noPassword)
            return QStringLiteral("Password cannot be empty.");
        return std::nullopt;
    }
    case PlaylistType::plex:
        if (auto error = validateUrl(fields.source, QStringLiteral("Plex Server URL")))
            return error;
        if (StringUtils::trimmedOrEmpty(fields.accessToken).isEmpty())
            return QStringLiteral("Plex token cannot be empty.");
        return std::nullopt;
    }
    return std::nullopt;
}

// Decides what counts as a duplicate: type, address and username. Name, password, token and guide
// address play no part, so the same server and user with another password is still a duplicate,
// while a second username on that server is not. The comparison is case-sensitive, and an absent
// username equals a blank one.
bool sameSettings(const PlaylistSource &entry, PlaylistType type, const QString &source,
                  const std::optional<QString> &username)
{
    return entry.type == type && entry.source.trimmed() == source.trimmed()
           && StringUtils::trimmedOrEmpty(entry.xtreamUsername) == StringUtils::trimmedOrEmpty(username);
}

// The guide address that was derived, not typed, for a stored record: the one a record
// gets without a typed address, or the panel export behind an M3U export address.
std::optional<QString> derivedEpgUrl(const PlaylistSource &record)
{
    // M3U is handled here because `resolveEpgUrl` derives nothing for that type; it would return
    // nullopt.
    if (record.type == PlaylistType::m3u)
        return XtreamUrlBuilder::tryXmltvFromM3uPlaylistUrl(record.source.trimmed());
    // The record's own `epgUrl` is deliberately not passed: as the manual address it would win and
    // come back as if it had been derived.
    return PlaylistService::resolveEpgUrl(record.source, record.type, record.xtreamPassword, record.xtreamUsername);
}

// Decides whether an add stores the username and password; for other types they are dropped even
// when the request carries them.
bool carriesCredentials(PlaylistType type)
{
    return type == PlaylistType::xtream || type == PlaylistType::jellyfin || type == PlaylistType::emby;
}

// Keeps absent apart from empty: nullopt stays nullopt, and a text of blanks becomes a present but
// empty string.
std::optional<QString> trimmedIfGiven(const std::optional<QString> &text)
{
    return text ? std::optional<QString>(text->trimmed()) : std::nullopt;
}

// The id is the current time in milliseconds as decimal text, moved up until it is free. With
// "1000" and "1001" taken and the clock at 1000, the result is "1002". It is unique only against
// the list passed in, so that must be the list the entry is appended to.
QString newId(const PlaylistSourceList &list)
{
    QSet<QString> taken;
    for (const PlaylistSource &entry : list)
        taken.insert(entry.id);
    qint64 millis = Clock::instance().now().toMSecsSinceEpoch();
    // Two adds in one millisecond must not share an id.
    while (taken.contains(QString::number(millis)))
        ++millis;
    return QString::number(millis);
}

} // namespace

QString playlistFormModeText(PlaylistFormMode mode)
{
    // Indexed by the enum's numeric value, so the order must match `PlaylistFormMode`; a new mode
    // needs its name at the same position.
    static const char *const names[] = {"m3u", "xtream", "xmltv", "hdhomerun", "jellyfin", "emby", "plex", "providerCode"};
    return QStringLiteral("PlaylistFormMode.") + QLatin1String(names[int(mode)]);
}

PlaylistType playlistTypeOf(PlaylistFormMode mode)
{
    // There is no default label, which lets a compiler warn when a new mode lacks a case. The
    // return after the switch serves values outside the enum.
    switch (mode) {
    case PlaylistFormMode::m3u: return PlaylistType::m3u;
    case PlaylistFormMode::xtream: return PlaylistType::xtream;
    case PlaylistFormMode::xmltv: return PlaylistType::xmltv;
    case PlaylistFormMode::hdhomerun: return PlaylistType::hdhomerun;
    case PlaylistFormMode::jellyfin: return PlaylistType::jellyfin;
    case PlaylistFormMode::emby: return PlaylistType::emby;
    case PlaylistFormMode::plex: return PlaylistType::plex;
    case PlaylistFormMode::providerCode: return PlaylistType::providerCode;
    }
    return PlaylistType::m3u;
}

QString playlistActionText(PlaylistAction action)
{
    // The order must match `PlaylistAction`, whose value is the index. The fourth name is written
    // without the underscore that the enumerator needs.
    static const char *const names[] = {"edit", "toggleEnabled", "setDefault", "delete", "cancel"};
    return QStringLiteral("PlaylistAction.") + QLatin1String(names[int(action)]);
}

QCoro::Task<PlaylistSourceList> PlaylistService::loadAll() const
{
    return m_repository.load();
}

// Field errors end the add before the repository is touched. Duplicates and limits are judged
// inside the change instead, against the list the repository supplies at that moment rather than
// one loaded earlier.
QCoro::Task<AddPlaylistOutcome> PlaylistService::addPlaylist(NewPlaylistRequest request) const
{
    PlaylistSource fields;
    fields.name = request.name;
    fields.source = request.source;
    fields.type = request.type;
    fields.accessToken = request.accessToken;
    fields.epgUrl = request.epgUrl;
    fields.xtreamUsername = request.xtreamUsername;
    fields.xtreamPassword = request.xtreamPassword;
    if (auto error = validateForType(fields))
        co_return AddPlaylistOutcome{error, false};

    // Shared between this coroutine and the lambda, which is moved away into the repository; the
    // lambda writes the verdict and the code after the await reads it.
    auto outcome = std::make_shared<AddPlaylistOutcome>();
    auto change = [request, outcome](PlaylistSourceList list) {
        // Comes before the limit check, so adding a duplicate to a full list reports the
        // duplicate.
        if (std::any_of(list.cbegin(), list.cend(), [&](const PlaylistSource &entry) {
                return sameSettings(entry, request.type, request.source, request.xtreamUsername);
            })) {
            outcome->error = request.type == PlaylistType::xtream
                                     ? QStringLiteral("An Xtream account with this server and username already exists.")
                                     : QStringLiteral("A playlist with this URL already exists.");
            return list;
        }
        if (!canAddPlaylist(list)) {
            outcome->error = listLimitMessage();
            return list;
        }
        // Must be read before the append, since the new entry would itself make the user's own
        // list non-empty. Protected entries do not count here.
        const bool firstOwn = userPlaylists(list).isEmpty();
        // The user's first own source takes over as default, so the flag is cleared on the entries
        // already there, protected ones included, to leave a single default.
        if (firstOwn) {
            for (PlaylistSource &entry : list)
                entry = entry.copyWith({.isDefault = false});
        }
        PlaylistSource entry;
        entry.id = newId(list);
        entry.name = request.name.trimmed();
        entry.source = request.source.trimmed();
        entry.type = request.type;
        if (carriesCredentials(request.type)) {
            entry.xtreamUsername = trimmedIfGiven(request.xtreamUsername);
            entry.xtreamPassword = trimmedIfGiven(request.xtreamPassword);
        }
        // A blank token is left absent instead of being stored as an empty string.
        if (!StringUtils::trimmedOrEmpty(request.accessToken).isEmpty())
            entry.accessToken = request.accessToken->trimmed();
        // A typed guide address wins; otherwise one is derived from the source address and
        // credentials where the type allows it.
        entry.epgUrl = resolveEpgUrl(request.source, request.type, request.xtreamPassword, request.xtreamUsername,
                                     request.epgUrl);
        // A fourth enabled list would break the limit the rest of the program keeps;
        // it is stored switched off and the user is told.
        entry.enabled = activeCount(list) < kMaxEnabledLists;
        // The count above was taken before the append: with two lists enabled the new one becomes
        // the third and is on, with three it is stored off and this flag is set.
        outcome->storedDisabled = !entry.enabled;
        entry.isDefault = firstOwn;
        entry.createdAt = Clock::instance().now();
        entry.updatedAt = entry.createdAt;
        list.append(entry);
        return list;
    };
    const bool stored = co_await m_repository.update(std::move(change));
    // Looked at before `stored`, so a refusal reports its own reason whatever the write of the
    // unchanged list returned.
    if (outcome->error)
        co_return AddPlaylistOutcome{outcome->error, false};
    if (!stored)
        co_return AddPlaylistOutcome{storeFailureMessage(), false};
    co_return AddPlaylistOutcome(*outcome);
}

// Returns the error text, or nullopt on success. The given record replaces the stored one whole,
// so a caller must fill in the fields it wants kept, not just the edited ones.
QCoro::Task<std::optional<QString>> PlaylistService::updatePlaylist(PlaylistSource source) const
{
    // Clearing the guide field asks for the derived address again. This runs before validation, so
    // the filled-in address is checked as well; when nothing can be derived the field stays blank,
    // which the types with an optional guide accept.
    if (source.epgUrl.value_or(QString()).trimmed().isEmpty()) {
        if (auto resolved = resolveEpgUrl(source.source, source.type, source.xtreamPassword, source.xtreamUsername))
            source = source.copyWith({.epgUrl = resolved});
    }
    if (auto error = validateForType(source))
        co_return error;

    auto error = std::make_shared<std::optional<QString>>();
    auto change = [source, error](PlaylistSourceList list) {
        for (const PlaylistSource &entry : list) {
            // The entry being edited is skipped, as it would otherwise clash with itself whenever
            // its address and username stay the same.
            if (entry.id != source.id && sameSettings(entry, source.type, source.source, source.xtreamUsername)) {
                *error = QStringLiteral("A source with these settings already exists.");
                return list;
            }
        }
        for (PlaylistSource &entry : list) {
            if (entry.id != source.id)
                continue;
            PlaylistSource updated = source;
            // A guide address that was derived from the old address or credentials
            // follows them; one the user typed stays as it is.
            const std::optional<QString> oldDerived = derivedEpgUrl(entry);
            // Suppose an Xtream source moves from server A to B and the record still carries the
            // guide address built for A: it equals `oldDerived`, so it is rebuilt for B. For an
            // M3U source whose new address yields no guide, the result is nullopt and the outdated
            // address is dropped.
            if (oldDerived && updated.epgUrl && updated.epgUrl->trimmed() == *oldDerived)
                updated.epgUrl = derivedEpgUrl(updated);
            entry = updated;
        }
        return list;
    };
    const bool stored = co_await m_repository.update(std::move(change));
    // As in `addPlaylist`, the duplicate message takes precedence over a storage failure.
    if (*error)
        co_return std::optional<QString>(*error);
    if (!stored)
        co_return storeFailureMessage();
    co_return std::nullopt;
}

QCoro::Task<bool> PlaylistService::deletePlaylist(QString id) const
{
    return m_repository.deletePlaylist(std::move(id));
}

QCoro::Task<bool> PlaylistService::setDefault(QString id) const
{
    return m_repository.setDefault(std::move(id));
}

QCoro::Task<bool> PlaylistService::setEnabled(QString id, bool enabled) const
{
    return m_repository.setEnabled(std::move(id), enabled);
}

// Leaves out protected entries and keeps the order of the rest; the result holds copies, so
// changing it does not alter `list`.
PlaylistSourceList PlaylistService::userPlaylists(const PlaylistSourceList &list)
{
    PlaylistSourceList own;
    for (const PlaylistSource &entry : list) {
        if (!entry.isProtected)
            own.append(entry);
    }
    return own;
}

// Protected entries take no place: four own lists plus three protected ones still leave room, five
// own lists do not.
bool PlaylistService::canAddPlaylist(const PlaylistSourceList &list)
{
    return userPlaylists(list).size() < kMaxOwnLists;
}

QString PlaylistService::listLimitMessage()
{
    // The number goes in after the lookup, so the text passed to `tr` stays the same when the
    // limit changes.
    return AppStrings::tr("Has alcanzado el máximo de {n} listas. Elimina una para añadir otra.")
            .replace(QStringLiteral("{n}"), QString::number(kMaxOwnLists));
}

// Counts protected entries too, unlike the limit on own lists.
int PlaylistService::activeCount(const PlaylistSourceList &list)
{
    return int(std::count_if(list.cbegin(), list.cend(), [](const PlaylistSource &entry) { return entry.enabled; }));
}

// A source that is already on passes whatever the count, since it adds nothing to it. With three
// lists on, a fourth that is off gets false.
bool PlaylistService::canEnable(const PlaylistSourceList &list, const PlaylistSource &source)
{
    return source.enabled || activeCount(list) < kMaxEnabledLists;
}

QString PlaylistService::activeLimitMessage()
{
    return AppStrings::tr("Máximo {n} listas activas a la vez. Desactiva una para activar otra.")
            .replace(QStringLiteral("{n}"), QString::number(kMaxEnabledLists));
}

std::optional<QString> PlaylistService::resolveEpgUrl(const QString &source, PlaylistType type,
                                                      const std::optional<QString> &xtreamPassword,
                                                      const std::optional<QString> &xtreamUsername,
                                                      const std::optional<QString> &manualEpg)
{
    // Takes precedence for all types, even an XMLTV source, whose own address is used only when
    // none was typed.
    if (!StringUtils::trimmedOrEmpty(manualEpg).isEmpty())
        return manualEpg->trimmed();
    const QString address = source.trimmed();
    if (type == PlaylistType::xmltv && !address.isEmpty())
        return address;
    const QString user = StringUtils::trimmedOrEmpty(xtreamUsername);
    const QString password = StringUtils::trimmedOrEmpty(xtreamPassword);
    // Address, username and password are all needed to build the export address; with one of them
    // blank the source simply has no derived guide.
    if (type == PlaylistType::xtream && !address.isEmpty() && !user.isEmpty() && !password.isEmpty())
        return XtreamUrlBuilder::buildXmltvUrl(address, user, password);
    return std::nullopt;
}

} // namespace tesk
