/*
 * Keeps the remembered language choices in m_global and m_perKey and mirrors them in Preferences
 * as two JSON texts. Every coroutine that changes them awaits initialize() first, because
 * writeBoth() rewrites both texts whole and would otherwise drop titles that had not been read
 * yet. resolve() and exportPayload() only look at memory, so a caller has to initialise before
 * trusting their answer.
 */
#include "playback/tracks/playback_language_repository.h"

#include "content/history/entry_ids.h"

#include <stdexcept>

namespace tesk {

// One hook for all instances. It starts empty, and calling an empty std::function throws, hence
// the test before the call in saveForContent().
std::function<void()> PlaybackLanguageRepository::onPersisted;

PlaybackLanguageRepository &PlaybackLanguageRepository::instance()
{
    static PlaybackLanguageRepository repository;
    return repository;
}

PlaybackLanguageRepository::PlaybackLanguageRepository(Preferences *preferences)
    : m_preferences(preferences)
{
}

Preferences &PlaybackLanguageRepository::store() const
{
    // Looked up at each call, so constructing the repository does not touch the process-wide
    // store.
    return m_preferences ? *m_preferences : Preferences::instance();
}

QString PlaybackLanguageRepository::keyFor(const PlayableSource &source)
{
    // An empty key makes saveForContent() update the global choice alone.
    if (source.isLive || source.isRadio)
        return QString();
    // Trimmed before the test, so a series title of blanks counts as none and the source is keyed
    // as a film. The prefixes keep a film and a series of the same name apart.
    const QString series = source.seriesTitle.value_or(QString()).trimmed();
    if (!series.isEmpty())
        return QStringLiteral("series:") + normalizeTitle(series);
    return QStringLiteral("movie:") + normalizeTitle(source.title);
}

void PlaybackLanguageRepository::readStored()
{
    Preferences &prefs = store();
    if (const auto text = prefs.getString(QString::fromLatin1(kGlobalKey))) {
        const auto parsed = json::parse(text->toUtf8());
        const auto pref = parsed ? LanguagePref::fromJson(*parsed) : std::nullopt;
        if (!pref)
            return;
        m_global = *pref;
    }
    if (const auto text = prefs.getString(QString::fromLatin1(kPerKeyKey))) {
        const auto parsed = json::parse(text->toUtf8());
        if (!parsed || !parsed->is_object())
            return;
        for (auto it = parsed->begin(); it != parsed->end(); ++it) {
            const auto pref = LanguagePref::fromJson(it.value());
            if (!pref)
                return;
            m_perKey.insert(json::qstr(it.key()), *pref);
        }
    }
}

QCoro::Task<> PlaybackLanguageRepository::initialize()
{
    if (m_initialized)
        co_return;
    // Raised before reading, so a reading that stopped early is not tried again. readStored()
    // never suspends, so no other UI thread caller can find the flag up with the choices half
    // read.
    m_initialized = true;
    readStored();
}

LanguagePref PlaybackLanguageRepository::resolve(const QString &key) const
{
    if (const LanguagePref *own = m_perKey.find(key))
        return *own;
    return m_global;
}

bool PlaybackLanguageRepository::writeBoth()
{
    Preferences &prefs = store();
    // True is returned only when both writes succeed; if this one fails, the per-title text is not
    // attempted.
    if (!prefs.setString(QString::fromLatin1(kGlobalKey), QString::fromUtf8(json::dump(m_global.toJson()))))
        return false;
    Json perKey = Json::object();
    // The whole map is written each time, so titles gone from memory vanish from the store too; an
    // empty map writes an empty object.
    for (const auto &[key, pref] : m_perKey)
        perKey[json::str(key)] = pref.toJson();
    return prefs.setString(QString::fromLatin1(kPerKeyKey), QString::fromUtf8(json::dump(perKey)));
}

QCoro::Task<> PlaybackLanguageRepository::saveForContent(QString key, LanguagePref pref)
{
    co_await initialize();
    if (!key.isEmpty())
        m_perKey.insert(key, pref);
    m_global = pref;
    if (writeBoth() && onPersisted)
        onPersisted();
}

QCoro::Task<> PlaybackLanguageRepository::clear()
{
    // Loading before clearing matters: otherwise a later initialize() could bring stored choices
    // back.
    co_await initialize();
    m_global = LanguagePref();
    m_perKey.clear();
    writeBoth();
}

Json PlaybackLanguageRepository::exportPayload() const
{
    Json perKey = Json::object();
    for (const auto &[key, pref] : m_perKey)
        perKey[json::str(key)] = pref.toJson();
    Json payload = Json::object();
    payload["global"] = m_global.toJson();
    payload["perKey"] = std::move(perKey);
    return payload;
}

QCoro::Task<> PlaybackLanguageRepository::applyRemote(Json payload, bool remoteIsNewer)
{
    co_await initialize();
    bool changed = false;
    const auto perKey = payload.find("perKey");
    if (perKey != payload.end()) {
        if (!perKey->is_object())
            throw std::runtime_error("playback_lang: perKey is not an object");
        for (auto it = perKey->begin(); it != perKey->end(); ++it) {
            const QString key = json::qstr(it.key());
            // The local choice wins even when remoteIsNewer is set: with "series:a" here and
            // "series:a" and "movie:b" in the payload, only "movie:b" is added. A value that is
            // not an object is skipped, whereas an object that fromJson() cannot read throws.
            if (!it.value().is_object() || m_perKey.contains(key))
                continue;
            const auto pref = LanguagePref::fromJson(it.value());
            if (!pref)
                throw std::runtime_error("playback_lang: unreadable choice for " + it.key());
            m_perKey.insert(key, *pref);
            changed = true;
        }
    }
    const auto global = payload.find("global");
    if (global != payload.end()) {
        if (!global->is_object())
            throw std::runtime_error("playback_lang: global is not an object");
        const auto pref = LanguagePref::fromJson(*global);
        if (!pref)
            throw std::runtime_error("playback_lang: unreadable global choice");
        if (remoteIsNewer || m_global.isEmpty()) {
            m_global = *pref;
            changed = true;
        }
    }
    if (changed)
        writeBoth();
}

} // namespace tesk
