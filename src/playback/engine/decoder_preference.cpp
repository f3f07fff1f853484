/*
 * Translates the decoder choice between the enum, its stored name and the engine's option value.
 * The repository passes through the stored name on both reading and writing, so storageKey() and
 * fromStorageKey() must stay inverses of each other.
 */
#include "playback/engine/decoder_preference.h"

namespace tesk {

QString DecoderPreferenceMapping::storageKey(DecoderPreference preference)
{
    switch (preference) {
    case DecoderPreference::hardware:
        return QStringLiteral("hardware");
    case DecoderPreference::software:
        return QStringLiteral("software");
    // Leaves the switch for the shared return below; without a default label, a compiler can warn
    // about an enumerator not handled here.
    case DecoderPreference::automatic:
        break;
    }
    return QStringLiteral("auto");
}

DecoderPreference DecoderPreferenceMapping::fromStorageKey(const QString &key)
{
    if (key == QLatin1String("hardware"))
        return DecoderPreference::hardware;
    if (key == QLatin1String("software"))
        return DecoderPreference::software;
    return DecoderPreference::automatic;
}

QString DecoderPreferenceMapping::hwdecValue(DecoderPreference preference)
{
    switch (preference) {
    case DecoderPreference::hardware:
        // Not the stored "auto": the stored name "hardware" becomes the engine's "auto", and the
        // stored "auto" becomes "auto-safe".
        return QStringLiteral("auto");
    case DecoderPreference::software:
        return QStringLiteral("no");
    case DecoderPreference::automatic:
        break;
    }
    return QStringLiteral("auto-safe");
}

PlayerSettingsRepository::PlayerSettingsRepository(Preferences *preferences)
    : m_preferences(preferences)
{
}

Preferences &PlayerSettingsRepository::store() const
{
    // A store passed in is not owned and must outlive the repository.
    return m_preferences ? *m_preferences : Preferences::instance();
}

QCoro::Task<DecoderPreference> PlayerSettingsRepository::getDecoderPreference() const
{
    co_return DecoderPreferenceMapping::fromStorageKey(store().getString(QString::fromLatin1(kDecoderKey), QString()));
}

QCoro::Task<> PlayerSettingsRepository::setDecoderPreference(DecoderPreference preference) const
{
    // Nothing is awaited, and a QCoro task starts at once, so this runs within the call itself.
    store().setString(QString::fromLatin1(kDecoderKey), DecoderPreferenceMapping::storageKey(preference));
    co_return;
}

} // namespace tesk
