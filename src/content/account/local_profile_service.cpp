/*
 * Keeps the list of viewers and the active id in memory and mirrors them to the preferences.
 * init() has to run first, as it replaces the list with the stored one. A change then edits
 * memory, calls persist(), hands the new key prefix to the sink if the active profile changed,
 * and, except for a saved locale, emits changed() last. A stored list that cannot be decoded is
 * held in m_unreadable until persist() has copied it to a key of its own.
 */
#include "content/account/local_profile_service.h"

#include "platform/async/clock.h"

namespace tesk {

namespace {

const QString kProfilesKey = QStringLiteral("tesk.profiles.v1");
const QString kActiveKey = QStringLiteral("tesk.profiles.active");
const QString kUnreadableKey = QStringLiteral("tesk.profiles.v1.unreadable");
const QString kDefaultId = QStringLiteral("default");

// The first entry equals LocalProfile::kDefaultColor.
constexpr quint32 kPalette[] = {0xFF4F8EF7, 0xFFE53935, 0xFF34C78A, 0xFFFF9800, 0xFF9C27B0, 0xFF00BCD4};

// The user lists a profile may have stored, each per playlist scope.
const char *const kUserListKeys[] = {"tesk.user.my_list", "tesk.user.history", "tesk.user.fav_entries"};

// The stored list, or nullopt when the text is not an array of profiles.
std::optional<QList<LocalProfile>> decodeProfiles(const QString &text)
{
    const auto parsed = json::parse(text.toUtf8());
    if (!parsed || !parsed->is_array())
        return std::nullopt;
    QList<LocalProfile> profiles;
    for (const Json &item : *parsed) {
        auto profile = LocalProfile::fromJson(item);
        // One bad element rejects the whole list, so that init() keeps the full text aside instead
        // of later saving a shortened list over it.
        if (!profile)
            return std::nullopt;
        profiles.append(*profile);
    }
    return profiles;
}

} // namespace

LocalProfileService &LocalProfileService::instance()
{
    static LocalProfileService service;
    return service;
}

LocalProfileService::LocalProfileService(Preferences *preferences, QObject *parent)
    : QObject(parent), m_preferences(preferences)
{
}

Preferences &LocalProfileService::store() const
{
    return m_preferences ? *m_preferences : Preferences::instance();
}

// Id "12" gives "pf12|". The default profile gets no prefix, so scopes of other profiles must
// start with something its keys do not.
QString LocalProfileService::prefixFor(const QString &profileId)
{
    return profileId == kDefaultId ? QString() : QStringLiteral("pf") + profileId + QLatin1Char('|');
}

QString LocalProfileService::scopePrefix() const
{
    return prefixFor(m_activeId);
}

int LocalProfileService::indexOf(const QString &id) const
{
    for (int i = 0; i < m_profiles.size(); ++i) {
        if (m_profiles[i].id == id)
            return i;
    }
    return -1;
}

// Returns a copy, and falls back to the built-in default while the list is still empty, as it is
// before init().
LocalProfile LocalProfileService::active() const
{
    const int index = indexOf(m_activeId);
    if (index >= 0)
        return m_profiles[index];
    return m_profiles.isEmpty() ? LocalProfile::defaultProfile() : m_profiles.first();
}

QCoro::Task<> LocalProfileService::init()
{
    if (m_initialized)
        co_return;
    Preferences &preferences = store();
    m_profiles.clear();
    if (const auto text = preferences.getString(kProfilesKey)) {
        if (auto decoded = decodeProfiles(*text))
            m_profiles = *decoded;
        else
            m_unreadable = *text; // the default profile stands in; the text is kept aside
    }
    // Covers a missing key, a stored "[]" and an undecodable text alike. Nothing is written here,
    // so the stored text stays as it is until the first change.
    if (m_profiles.isEmpty())
        m_profiles.append(LocalProfile::defaultProfile());
    m_activeId = preferences.getString(kActiveKey, kDefaultId);
    // The active id may name a profile that is not in the list; the first one then takes over.
    if (indexOf(m_activeId) < 0)
        m_activeId = m_profiles.first().id;
    // Set before the wait, so a second call made while the sink is still working returns instead
    // of loading again.
    m_initialized = true;
    co_await handPrefixToSink();
    emit changed();
}

QCoro::Task<std::optional<LocalProfile>> LocalProfileService::addProfile(QString name)
{
    if (!canAddProfile())
        co_return std::nullopt;
    // Two profiles made in the same millisecond still get distinct ids.
    qint64 idMs = Clock::instance().nowMs();
    // The id is also part of the stored keys, so a duplicate would make two profiles share their
    // lists.
    while (indexOf(QString::number(idMs)) >= 0)
        ++idMs;
    LocalProfile profile;
    profile.id = QString::number(idMs);
    profile.name = name.trimmed();
    // With one profile present, a blank name becomes "Perfil 2".
    if (profile.name.isEmpty())
        profile.name = QStringLiteral("Perfil %1").arg(m_profiles.size() + 1);
    // Picked by the current count: the second profile gets index 1, 0xFFE53935. After a removal a
    // colour can occur twice.
    profile.color = kPalette[m_profiles.size() % 6];
    m_profiles.append(profile);
    persist();
    emit changed();
    co_return profile;
}

QCoro::Task<> LocalProfileService::switchTo(QString id)
{
    if (indexOf(id) < 0 || id == m_activeId)
        co_return;
    m_activeId = id;
    persist();
    // Awaited before the signal, so listeners that reload their lists do so after the sink has
    // taken the new prefix.
    co_await handPrefixToSink();
    emit changed();
}

QCoro::Task<> LocalProfileService::renameActive(QString name)
{
    const QString trimmed = name.trimmed();
    const int index = indexOf(m_activeId);
    // A blank name leaves the old one in place, without a write or a signal.
    if (trimmed.isEmpty() || index < 0)
        co_return;
    m_profiles[index] = m_profiles[index].copyWith(trimmed);
    persist();
    emit changed();
}

QCoro::Task<> LocalProfileService::removeProfile(QString id)
{
    if (id == kDefaultId || indexOf(id) < 0)
        co_return;
    m_profiles.removeIf([&id](const LocalProfile &profile) { return profile.id == id; });
    // The "|" after the id keeps profile "12" from taking the lists of profile "123".
    Preferences &preferences = store();
    for (const char *listKey : kUserListKeys) {
        // For id "12" the history list is looked up under "tesk.user.history.pf12|".
        const QString scoped = QString::fromLatin1(listKey) + QLatin1Char('.') + prefixFor(id);
        for (const QString &key : preferences.keys(scoped))
            preferences.remove(key);
    }
    // Remembered before the id is reset, because the comparison would no longer hold when the sink
    // has to be told.
    const bool wasActive = id == m_activeId;
    if (wasActive)
        m_activeId = kDefaultId;
    persist();
    if (wasActive)
        co_await handPrefixToSink();
    emit changed();
}

QCoro::Task<> LocalProfileService::saveLocaleForActive(QString code)
{
    const int index = indexOf(m_activeId);
    if (index < 0)
        co_return;
    // The nullopt leaves the name alone; the code is stored as given, without a check.
    m_profiles[index] = m_profiles[index].copyWith(std::nullopt, code);
    persist();
}

void LocalProfileService::persist()
{
    Preferences &preferences = store();
    // The old text must reach its own key before the list key is overwritten. If that write fails,
    // m_unreadable stays set and the next change tries again; until then changes live in memory
    // only.
    if (m_unreadable) {
        if (!preferences.setString(kUnreadableKey, *m_unreadable))
            return; // never overwrite the only copy of the old list
        m_unreadable.reset();
    }
    Json array = Json::array();
    for (const LocalProfile &profile : m_profiles)
        array.push_back(profile.toJson());
    preferences.setString(kProfilesKey, QString::fromUtf8(json::dump(array)));
    // Written after the list. Should only the list get stored, the old active id may name a
    // removed profile, which init() handles by taking the first one.
    preferences.setString(kActiveKey, m_activeId);
}

// Reads the prefix from m_activeId, so callers must set the new id first. Without a sink it
// finishes at once.
QCoro::Task<> LocalProfileService::handPrefixToSink()
{
    if (m_sink)
        co_await m_sink->setProfilePrefix(scopePrefix());
}

} // namespace tesk
