#pragma once

#include "platform/preferences/preferences.h"

#include <QString>

#include <QCoro/QCoroTask>

namespace tesk {

// How video is decoded, chosen by the user in the settings. Stored by name.
enum class DecoderPreference { automatic, hardware, software };

class DecoderPreferenceMapping {
public:
    // "auto", "hardware", "software": the stored name.
    static QString storageKey(DecoderPreference preference);
    // The value whose name equals `key` exactly; anything else (an older or damaged
    // entry, a missing one) is automatic.
    static DecoderPreference fromStorageKey(const QString &key);
    // The engine's "hwdec" value: "auto-safe" (only decoders known to work), "auto"
    // (any hardware decoder), "no" (software).
    static QString hwdecValue(DecoderPreference preference);
};

// The stored decoder choice. No state: every call goes to the preference store, so a
// new choice takes effect at the next opening.
class PlayerSettingsRepository {
public:
    static constexpr const char *kDecoderKey = "tesk_decoder_preference";

    // `preferences` null: the process-wide store.
    explicit PlayerSettingsRepository(Preferences *preferences = nullptr);

    QCoro::Task<DecoderPreference> getDecoderPreference() const;
    QCoro::Task<> setDecoderPreference(DecoderPreference preference) const;

private:
    Preferences &store() const;
    Preferences *m_preferences;
};

} // namespace tesk
