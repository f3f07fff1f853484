#pragma once

#include "shell/device/device_profile.h"
#include "playback/engine/decoder_preference.h"

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

namespace tesk {

// The categories of the settings, in the order the rail shows them.
enum class SettingsCategoryId { account, playlistsAndData, parentalControl, player, about };

// How a card behaves, and the glyph its row shows at the right end: navigation a
// chevron, action a play arrow, valuePicker a tune glyph, info none.
enum class SettingsCardKind { navigation, action, valuePicker, info };

// What choosing a card does (SettingsActivation). Nothing stores an action.
enum class SettingsAction {
    exportDiagnostics,
    openPlaylists,
    addPlaylist,
    refreshPlaylist,
    openRecordings,
    metadataSettings,
    parentalSettings,
    accountProfile,
    timeFormat,
    deviceType,
    groupOrdering,
    languageSettings,
    cacheSettings,
    iptvPerformance,
    multiListMode,
    termsPrivacy,
    renameProfile,
    checkForUpdate,
    decoderPreference,
    cloudSignIn,
    cloudSignOut,
    cloudSwitchAccount,
};

// One option card. Immutable value.
struct SettingsCardData {
    QString title;
    QString icon; // Material icon name
    SettingsCardKind kind = SettingsCardKind::navigation;
    SettingsAction action = SettingsAction::openPlaylists;
    QString subtitle; // empty: none
    QString value;    // empty: none
    bool disabled = false;
    std::optional<QColor> accent; // focus frame, tint and glyphs; the app accent when none

    static constexpr QRgb kDefaultAccent = 0xFF1E88E5;
    static constexpr QRgb kRecordingsAccent = 0xFFE53935;
};

// One category of cards. Immutable value.
struct SettingsCategory {
    SettingsCategoryId id = SettingsCategoryId::account;
    QString title;
    QString icon;
    QList<SettingsCardData> cards;
    QString subtitle;
};

// The whole catalogue for one interface language, fresh on every call: five
// categories in the order of SettingsCategoryId. `email` is the signed-in cloud
// account's address (none: signed out); `deviceMode` the device profile's setting.
// Category titles are fixed words per language ("es", "pt", "fr", anything else
// English); the other texts go through AppStrings::tr with `language`, except those
// shown as they stand. Never fails.
QList<SettingsCategory> buildSettingsCategories(DecoderPreference decoder, const QString &language,
                                                const std::optional<QString> &email, bool use24h,
                                                DeviceProfile::Setting deviceMode);
// The same, with the process-wide device profile's setting.
QList<SettingsCategory> buildSettingsCategories(DecoderPreference decoder, const QString &language,
                                                const std::optional<QString> &email, bool use24h);

// The decoder card's value in `language` (none: the current interface language).
QString decoderPreferenceLabel(DecoderPreference preference, const QString &language = QString());
// The time-format card's value in the current interface language.
QString timeFormatLabel(bool use24h);

} // namespace tesk
