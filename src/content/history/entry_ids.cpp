#include "content/history/entry_ids.h"
#include "content/network/web_address.h"
#include "content/security/credential_masker.h"

#include <QRegularExpression>
#include <QUrl>

namespace tesk {

namespace {

// White space as a regular-expression "\s" knows it: ASCII blanks and line breaks,
// no-break space, the Unicode space separators, the line and paragraph separators
// and the byte-order mark.
bool isTitleSpace(char16_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A)
           || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

void removeLastSegment(QString &output)
{
    const qsizetype slash = output.lastIndexOf(QLatin1Char('/'));
    output.truncate(slash < 0 ? 0 : slash);
}

// The path without its "." and ".." segments, resolved the standard way (RFC 3986,
// 5.2.4); empty segments ("//") stay. QUrl's own path normalising merges some
// doubled slashes, which would change the id.
QString withoutDotSegments(QString input)
{
    QString output;
    while (!input.isEmpty()) {
        if (input.startsWith(QLatin1String("../"))) {
            input.remove(0, 3);
        } else if (input.startsWith(QLatin1String("./"))) {
            input.remove(0, 2);
        } else if (input.startsWith(QLatin1String("/./"))) {
            input.remove(0, 2);
        } else if (input == QLatin1String("/.")) {
            input = QStringLiteral("/");
        } else if (input.startsWith(QLatin1String("/../"))) {
            input.remove(0, 3);
            removeLastSegment(output);
        } else if (input == QLatin1String("/..")) {
            input = QStringLiteral("/");
            removeLastSegment(output);
        } else if (input == QLatin1String(".") || input == QLatin1String("..")) {
            input.clear();
        } else {
            qsizetype next = input.indexOf(QLatin1Char('/'), 1);
            if (next < 0)
                next = input.size();
            output += QStringView(input).first(next);
            input.remove(0, next);
        }
    }
    return output;
}

bool isStreamFileName(const QString &segment)
{
    static const QRegularExpression pattern(QStringLiteral("^\\d+(\\.[A-Za-z0-9]+)?$"));
    return pattern.match(segment).hasMatch();
}

// Xtream Codes stream addresses carry the user name and password as path segments:
// "/live/U/P/42.ts" (also movie, series, timeshift) and the short "/U/P/42.ts".
// Those two segments are replaced by the mask, so an id never holds a credential.
QString withoutPathCredentials(const QString &encodedPath)
{
    QStringList parts = encodedPath.split(QLatin1Char('/'));
    QList<int> named; // indices of the non-empty segments
    for (int i = 0; i < parts.size(); ++i)
        if (!parts[i].isEmpty())
            named << i;
    static const QStringList kStreamKinds{QStringLiteral("live"), QStringLiteral("movie"), QStringLiteral("series"),
                                          QStringLiteral("timeshift")};
    int user = -1;
    if (named.size() >= 4 && kStreamKinds.contains(parts[named[0]].toLower()))
        user = 1;
    else if (named.size() == 3 && isStreamFileName(parts[named[2]]))
        user = 0;
    if (user < 0)
        return encodedPath;
    const QString mask = QString::fromLatin1(QUrl::toPercentEncoding(CredentialMasker::mask()));
    parts[named[user]] = mask;
    parts[named[user + 1]] = mask;
    return parts.join(QLatin1Char('/'));
}

// The parsed address in normal form, without the credentials it may carry (user
// info, Xtream Codes path segments). Normal form: scheme and host in lower case,
// escapes of plain characters decoded, "." and ".." segments resolved, the scheme's
// own default port left out.
QString normalisedWithoutCredentials(QUrl parsed)
{
    parsed.setUserInfo(QString());
    const QString scheme = parsed.scheme();
    if (parsed.port() >= 0 && parsed.port() == WebAddress::defaultPort(scheme))
        parsed.setPort(-1);
    if (!scheme.isEmpty())
        parsed.setPath(withoutPathCredentials(withoutDotSegments(parsed.path(QUrl::FullyEncoded))),
                       QUrl::TolerantMode);
    return parsed.toString(QUrl::FullyEncoded);
}

// The address in normal form with everything in its query dropped but the "?"
// kept, so ids of streams that differ only by a token agree, and without its
// credentials: entry ids are stored and synced.
QString addressWithoutQuery(const QString &url)
{
    QUrl parsed(url);
    if (!parsed.isValid())
        return url.section(QLatin1Char('?'), 0, 0);
    parsed.setQuery(QStringLiteral(""));
    return normalisedWithoutCredentials(parsed);
}

// Query parameters that hold an account's secret: the panel's user name and password
// (the names the loader itself writes and reads) and a token.
bool isCredentialParameter(QStringView encodedPair)
{
    const qsizetype equals = encodedPair.indexOf(u'=');
    const QStringView encodedName = equals < 0 ? encodedPair : encodedPair.first(equals);
    QByteArray bytes = encodedName.toUtf8();
    bytes.replace('+', ' ');
    const QString name = QUrl::fromPercentEncoding(bytes).trimmed().toLower();
    return name == u"username" || name == u"password" || name == u"token";
}

// An address cut at its query and fragment, each part as written.
struct AddressParts {
    QString location;
    std::optional<QString> query;    // after "?", without it
    std::optional<QString> fragment; // after "#", without it
};

AddressParts partsOf(const QString &address)
{
    AddressParts parts;
    QString rest = address;
    if (const qsizetype hash = rest.indexOf(QLatin1Char('#')); hash >= 0) {
        parts.fragment = rest.sliced(hash + 1);
        rest.truncate(hash);
    }
    if (const qsizetype question = rest.indexOf(QLatin1Char('?')); question >= 0) {
        parts.query = rest.sliced(question + 1);
        rest.truncate(question);
    }
    parts.location = rest;
    return parts;
}

// Whether the part of an address before its query holds user info or Xtream Codes
// user and password segments.
bool holdsLocationCredentials(const QUrl &location)
{
    if (!location.isValid() || location.scheme().isEmpty())
        return false;
    const QString path = location.path(QUrl::FullyEncoded);
    return !location.userInfo().isEmpty() || withoutPathCredentials(path) != path;
}

// The id a title and its kind give; none for an untitled entry, whose address
// (without its query) stands in.
std::optional<QString> titleIdOf(const QString &rawTitle, bool isLive, bool isRadio, std::optional<int> season,
                                 std::optional<int> episode)
{
    const QString title = normalizeTitle(rawTitle);
    QString kind;
    if (isRadio) {
        kind = QStringLiteral("radio");
    } else if (isLive) {
        kind = QStringLiteral("live");
    } else if (season && episode) {
        // A numbered episode keeps its numbers even without a title.
        return QStringLiteral("series_") + title + QStringLiteral("_s") + QString::number(*season) + QLatin1Char('e')
               + QString::number(*episode);
    } else if (season || episode) {
        kind = QStringLiteral("series");
    } else {
        kind = QStringLiteral("movie");
    }
    if (!title.isEmpty())
        return kind + QLatin1Char('_') + title;
    return std::nullopt;
}

} // namespace

QString normalizeTitle(const QString &title)
{
    const QString lower = title.toLower();
    QString out;
    out.reserve(lower.size());
    bool pendingBlank = false;
    for (const QChar ch : lower) {
        if (isTitleSpace(ch.unicode())) {
            pendingBlank = !out.isEmpty();
            continue;
        }
        if (pendingBlank) {
            out += QLatin1Char(' ');
            pendingBlank = false;
        }
        out += ch;
    }
    return out;
}

QString addressWithoutCredentials(const QString &address)
{
    const AddressParts parts = partsOf(address);
    bool queryChanged = false;
    QStringList keptPairs;
    if (parts.query) {
        for (const QString &pair : parts.query->split(QLatin1Char('&'))) {
            if (isCredentialParameter(pair))
                queryChanged = true;
            else
                keptPairs << pair;
        }
    }
    const QUrl location(parts.location);
    const bool locationChanged = holdsLocationCredentials(location);
    if (!queryChanged && !locationChanged)
        return address; // nothing secret in it: the id stays the address, byte for byte
    QString out = locationChanged ? normalisedWithoutCredentials(location) : parts.location;
    // A query that held nothing but credentials goes with them: the same stream
    // reached with another account keeps the same id.
    if (parts.query && !(queryChanged && keptPairs.isEmpty()))
        out += QLatin1Char('?') + keptPairs.join(QLatin1Char('&'));
    if (parts.fragment)
        out += QLatin1Char('#') + *parts.fragment;
    return out;
}

QString queryLessListId(const QString &addressOrId)
{
    return credentialFreeEntryId(addressOrId);
}

QString credentialFreeEntryId(const QString &entryId)
{
    // Ids built from a title never hold "://"; those built from an address do.
    if (!entryId.contains(QLatin1String("://")))
        return entryId;
    return addressWithoutQuery(entryId);
}

QString entryIdForSource(const PlayableSource &source)
{
    if (std::optional<QString> id = titleIdOf(source.title, source.isLive, source.isRadio, source.season, source.episode))
        return *std::move(id);
    return addressWithoutQuery(source.url);
}

QString entryIdForM3UEntry(const M3UEntry &entry)
{
    // The same fields PlayableSource::fromM3UEntry would carry, without building its
    // header map: ids are looked up for whole lists of entries.
    const bool isRadio = entry.section == ContentSection::radio;
    const bool isLive = entry.section == ContentSection::live || entry.section == ContentSection::channels247;
    // The address is read only when the title gives no id.
    if (std::optional<QString> id = titleIdOf(entry.name, isLive, isRadio, entry.season, entry.episode))
        return *std::move(id);
    return addressWithoutQuery(entry.url);
}

QString userListId(const QString &addressOrId)
{
    if (!addressOrId.contains(QLatin1String("://")))
        return addressOrId;
    return addressWithoutCredentials(addressOrId);
}

namespace {

// The address's last path segment, without query or fragment.
QStringView lastPathSegment(QStringView address)
{
    const qsizetype end = [&address] {
        for (qsizetype i = 0; i < address.size(); ++i) {
            if (address[i] == u'?' || address[i] == u'#')
                return i;
        }
        return address.size();
    }();
    const QStringView path = address.first(end);
    return path.sliced(path.lastIndexOf(u'/') + 1);
}

} // namespace

UserListAddressIndex::UserListAddressIndex(const QStringList &listIds) : m_ids(listIds.cbegin(), listIds.cend())
{
    for (const QString &id : listIds) {
        if (!id.contains(QLatin1String("://")))
            continue;
        const QString segment = lastPathSegment(id).toString();
        m_lastSegments.insert(segment);
        m_lastSegments.insert(QUrl::fromPercentEncoding(segment.toUtf8()));
    }
}

QString UserListAddressIndex::idOf(const QString &address) const
{
    if (address.isEmpty())
        return QString();
    // The listed copy is handed out, never `address`: it may be a window on a
    // caller's buffer (see the entry address form below).
    if (const auto listed = m_ids.constFind(address); listed != m_ids.cend())
        return *listed;
    const QStringView segment = lastPathSegment(address);
    // Looked up without a copy: most addresses of a large list stop here.
    if (!m_lastSegments.contains(QString::fromRawData(segment.data(), segment.size())))
        return QString();
    const auto listed = m_ids.constFind(userListId(address));
    return listed == m_ids.cend() ? QString() : *listed;
}

QString UserListAddressIndex::idOf(const EntryAddress &address) const
{
    // Whole lists of entries are matched: their addresses are read in place.
    return address.withView(
        [this](QStringView text) { return idOf(QString::fromRawData(text.data(), text.size())); });
}

} // namespace tesk
