// Text rules applied to outside text: address masking, title rules, header hints,
// expiry dates, group slugs and ECMAScript patterns.

#include "catalog/classification/title_normalizer.h"
#include "content/sources/hdhomerun_content_source_adapter.h"
#include "content/sources/m3u_epg_url_extractor.h"
#include "content/sources/m3u_expiry_extractor.h"
#include "content/sources/m3u_parser.h"
#include "content/sources/xtream_catalog_mapper.h"
#include "platform/regex/ecma_regex.h"
#include "content/security/credential_masker.h"
#include "support/fuzz_support.h"

using namespace tesk;

namespace {

// checkMasking leaves a password made only of these characters unjudged, since it could stand in
// the address as a host name or plain word: "user" is in each address anyway.
bool canAppearInHost(QChar c)
{
    return c.isLetterOrNumber() || c == u'.' || c == u'-';
}

// A password placed in an address never appears in its masked form, unless the rest
// of the address (read any way a URL parser may) holds it as well.
void checkMasking(const QString &host, const QString &password, const QString &path)
{
    // The password goes in raw, as user info, query value and path segment, so a '/', '@' or '&'
    // inside it can move the point where a URL parser ends that part.
    const QString addresses[] = {
        u"http://user:"_qs + password + u"@"_qs + host + u"/"_qs + path,
        u"http://"_qs + host + u"/get.php?username=user&password="_qs + password + u"&type=m3u"_qs,
        u"https://"_qs + host + u"/live/user/"_qs + password + u"/1.ts"_qs,
    };
    const QString rest = host + u"/"_qs + path;
    // A password a@bc may sit in the path as a%40bc, which shows only after percent-decoding.
    const QString decodedRest = QString::fromUtf8(QByteArray::fromPercentEncoding(rest.toUtf8()));
    // Shorter passwords turn up by chance: "p@ss" with its four characters can be checked, "p@s"
    // and "pass" are not.
    const bool checkable = password.size() >= 4 && !std::all_of(password.begin(), password.end(), canAppearInHost)
        && !rest.contains(password, Qt::CaseInsensitive) && !decodedRest.contains(password, Qt::CaseInsensitive);
    for (const QString &address : addresses) {
        const QString masked = CredentialMasker::maskUrl(address);
        FUZZ_CHECK(!masked.isEmpty());
        if (checkable)
            FUZZ_CHECK(!masked.contains(password, Qt::CaseInsensitive));
    }
}

void checkTitleRules(const QString &title)
{
    // The title may be empty, and even then the cleaned form must hold something.
    const QString cleaned = TitleNormalizer::clean(title);
    FUZZ_CHECK(!cleaned.isEmpty());
    TitleNormalizer::forDisplay(title);
    TitleNormalizer::extractYear(title);
    if (const std::optional<int> year = parseMovieYear(title))
        FUZZ_CHECK(*year >= 1900 && *year <= 2030);
    // The yes-or-no test and the parser must agree, also on titles with no year.
    FUZZ_CHECK(parseMovieYear(title).has_value() == titleHasMovieYear(title));
    if (const std::optional<EpisodeInfo> info = parseEpisodeInfo(title)) {
        FUZZ_CHECK(info->season >= 0 && info->episode >= 0);
        // Where episode info is found the marker must be found too, with offsets that cut the
        // title into a front and a rest that do not overlap.
        const std::optional<EpisodeMarker> marker = findEpisodeMarker(title);
        FUZZ_CHECK(marker.has_value());
        FUZZ_CHECK(marker->titleEnd <= marker->restStart && marker->restStart <= title.size());
    }
    classifyEntrySection(title, title);
    subFileFromExtVlcOpt(title);

    const QString slug = XtreamCatalogMapper::slug(title);
    // Holds for a title without one ASCII letter or digit as well, so a slug can be neither empty
    // nor a lone underscore.
    FUZZ_CHECK(!slug.isEmpty() && !slug.startsWith(u'_') && !slug.endsWith(u'_'));
    for (QChar c : slug)
        FUZZ_CHECK((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_');
    const QString channelId = HdhomerunContentSourceAdapter::unnumberedChannelId(title);
    FUZZ_CHECK(channelId.startsWith(u"hdhr_"_qs));
}

void checkHeaderHints(const QString &url, const QString &content)
{
    M3uExpiryExtractor::extract(url, content);
    M3uExpiryExtractor::fromFreeText(content);
    // Only the first 64 UTF-16 units are tried as a date.
    M3uExpiryExtractor::parseDateValue(content.left(64));
    if (const auto credentials = M3uExpiryExtractor::xtreamCredentialsFromUrl(url))
        FUZZ_CHECK(!credentials->username.trimmed().isEmpty() && !credentials->password.trimmed().isEmpty());
    if (const std::optional<QString> guide = M3uEpgUrlExtractor::fromContent(content))
        FUZZ_CHECK(!guide->isEmpty());
    M3uEpgUrlExtractor::siblingCandidatesFromPlaylistUrl(url);
}

// Patterns of the kind the title rules use, matched against outside text: every
// capture lies inside the subject. The pattern translation itself takes any text.
void checkPatterns(const QString &subject, const QString &pattern)
{
    static const QRegularExpression fixed[] = {
        EcmaRegex::compile(u"\\b(19\\d{2}|20[0-3]\\d)\\b"_qs),
        EcmaRegex::compile(u"[sS](\\d{1,2})\\s*[eE](\\d{1,3})"_qs),
        EcmaRegex::compile(u"^\\s*\\[[^\\]]*\\]\\s*|\\s*\\([^)]*\\)\\s*$"_qs, EcmaRegex::IgnoreCase),
        EcmaRegex::compile(u"(?:https?://)?(?:www\\.)?[a-z0-9-]+\\.[a-z]{2,}"_qs, EcmaRegex::IgnoreCase),
    };
    for (const QRegularExpression &re : fixed) {
        FUZZ_CHECK(re.isValid());
        QRegularExpressionMatchIterator it = re.globalMatch(subject);
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            // Index 0 is the whole match, so the bound is inclusive: "S01E02" under the second
            // pattern has captures 0 to 2 ending at 6, 3 and 6, within its size of 6.
            for (int i = 0; i <= match.lastCapturedIndex(); ++i) {
                // A group that took no part in the match starts at -1 and is passed over.
                if (match.capturedStart(i) >= 0)
                    FUZZ_CHECK(match.capturedEnd(i) <= subject.size());
            }
        }
    }
    EcmaRegex::translate(pattern);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::ensureApplication();
    // Input ab, zero byte, cd, zero byte, ef gives host ab, password cd and path ef; ab then
    // serves as title, address and subject, cd as pattern.
    const std::vector<QByteArray> parts = fuzz::splitInput(data, size, 3);
    const QString first = QString::fromUtf8(parts[0]);
    const QString second = QString::fromUtf8(parts[1]);
    const QString third = QString::fromUtf8(parts[2]);
    checkMasking(first, second, third);
    checkTitleRules(first);
    checkHeaderHints(first, second + u"\n"_qs + third);
    checkPatterns(first, second);
    return 0;
}
