/*
 * Checks the category and card data that buildSettingsCategories returns, without opening a
 * screen. Each test calls the builder with a decoder, a language, an optional email, a clock flag
 * and a device mode, then finds cards by action and compares their texts. The language argument
 * and the current locale of AppStrings are two separate inputs: the builder is handed the first,
 * while label functions called without a language follow the second. That locale is shared by the
 * whole process, so the fixture sets Spanish before and after each test.
 */
#include "settings/section/settings_catalog.h"

#include "platform/i18n/app_strings.h"
#include "support/qstring_printer.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace tesk;

namespace {

// Keeps the catalog's order, so comparing the result with a list checks the order and number of
// categories along with their words.
QStringList titlesOf(const QList<SettingsCategory> &categories)
{
    QStringList titles;
    for (const SettingsCategory &category : categories)
        titles << category.title;
    return titles;
}

// Gives the first card with the action, so a second one with the same action would go unnoticed.
// The pointer leads into the caller's list and is good only while that list lives unchanged; it is
// null when no card matches.
const SettingsCardData *cardWith(const QList<SettingsCategory> &categories, SettingsAction action)
{
    for (const SettingsCategory &category : categories)
        for (const SettingsCardData &card : category.cards)
            if (card.action == action)
                return &card;
    return nullptr;
}

// gtest builds a new fixture object for each test, but the locale is static and would carry over;
// two of the tests leave it at English. TearDown runs even when an ASSERT has ended the test
// early, so Spanish comes back in that case too.
struct SettingsCatalogTest : ::testing::Test {
    void SetUp() override { AppStrings::setCurrentLocale(QStringLiteral("es")); }
    void TearDown() override { AppStrings::setCurrentLocale(QStringLiteral("es")); }
};

} // namespace

TEST_F(SettingsCatalogTest, CategoryTitlesAreFixedWordsPerLanguageAndCardTextsFollowTheTranslations)
{
    struct Case {
        const char *language;
        QStringList titles;
        QString accountsCard;
        QString autoDecoder;
        QString cache;       // the cache card's value
        QString hardware;    // the decoder card's value for the hardware decoder
        QString phone;       // the device type card's value for a phone
    };
    // Only the French row can tell whether the hardware label is translated at all: the other rows
    // expect the word Hardware unchanged.
    const QList<Case> cases{
        {"es", {"Cuenta", "Mis listas", "Control parental", "Avanzado", "Acerca de"}, "Cuentas IPTV",
         "Automático (recomendado)", "Imágenes · TMDB · EPG", "Hardware", "Teléfono"},
        {"pt", {"Conta", "Minhas listas", "Controle parental", "Avançado", "Sobre"}, "Contas IPTV",
         "Automático (recomendado)", "Imagens · TMDB · EPG", "Hardware", "Telefone"},
        {"fr", {"Compte", "Mes listes", "Contrôle parental", "Avancé", "À propos"}, "Comptes IPTV",
         "Automatique (recommandé)", "Images · TMDB · EPG", "Matériel", "Téléphone"},
        {"en", {"Account", "My lists", "Parental control", "Advanced", "About"}, "IPTV accounts",
         "Automatic (recommended)", "Images · TMDB · EPG", "Hardware", "Phone"},
        // An unknown code: English titles, and the card texts fall back to English.
        {"de", {"Account", "My lists", "Parental control", "Advanced", "About"}, "IPTV accounts",
         "Automatic (recommended)", "Images · TMDB · EPG", "Hardware", "Phone"},
        {"", {"Account", "My lists", "Parental control", "Advanced", "About"}, "IPTV accounts",
         "Automatic (recommended)", "Images · TMDB · EPG", "Hardware", "Phone"},
    };
    for (const Case &c : cases) {
        const QString language = QString::fromUtf8(c.language);
        // "" would mean "the current language" to the translation lookup: the titles
        // still come out English, the cards follow whatever is current.
        if (language.isEmpty())
            AppStrings::setCurrentLocale(QStringLiteral("en"));
        const QList<SettingsCategory> categories = buildSettingsCategories(
                DecoderPreference::automatic, language, std::nullopt, true, DeviceProfile::Setting::Auto);
        SCOPED_TRACE(c.language);
        EXPECT_EQ(titlesOf(categories), c.titles);
        // ASSERT ends the test here when the card is absent; the next line follows the pointer and
        // would crash instead of reporting.
        ASSERT_NE(cardWith(categories, SettingsAction::accountProfile), nullptr);
        EXPECT_EQ(cardWith(categories, SettingsAction::accountProfile)->title, c.accountsCard);
        EXPECT_EQ(cardWith(categories, SettingsAction::decoderPreference)->value, c.autoDecoder);
        // As they stand in every language.
        EXPECT_EQ(cardWith(categories, SettingsAction::languageSettings)->title, "Idioma / Language");
        EXPECT_EQ(cardWith(categories, SettingsAction::languageSettings)->value,
                  "English · Español · Português · Français");
        EXPECT_EQ(cardWith(categories, SettingsAction::cacheSettings)->value, c.cache);
        // A card shows one value at a time, so the hardware label and the phone label need a
        // second catalog; the first one was built with the automatic decoder and device mode Auto.
        const QList<SettingsCategory> hardware = buildSettingsCategories(
                DecoderPreference::hardware, language, std::nullopt, true, DeviceProfile::Setting::Phone);
        EXPECT_EQ(cardWith(hardware, SettingsAction::decoderPreference)->value, c.hardware);
        EXPECT_EQ(cardWith(hardware, SettingsAction::deviceType)->value, c.phone);
    }
}

TEST_F(SettingsCatalogTest, CardCountsAndTheCloudCardsFollowTheSignedInAccount)
{
    const QList<SettingsCategory> signedOut =
            buildSettingsCategories(DecoderPreference::automatic, "es", std::nullopt, true, DeviceProfile::Setting::Auto);
    // The size is asserted before indexes 0 and 4 are read, because reading past the end of a
    // QList is undefined.
    ASSERT_EQ(signedOut.size(), 5);
    EXPECT_EQ(signedOut[0].id, SettingsCategoryId::account);
    EXPECT_EQ(signedOut[4].id, SettingsCategoryId::about);
    QList<int> counts;
    for (const SettingsCategory &category : signedOut)
        counts << int(category.cards.size());
    // One number per category in display order: 5 + 4 + 1 + 6 + 1 = 17 cards. Adding, removing or
    // moving a card between categories has to change this list.
    EXPECT_EQ(counts, (QList<int>{5, 4, 1, 6, 1}));
    EXPECT_EQ(signedOut[0].cards.last().title, "Iniciar sesión");
    EXPECT_EQ(signedOut[0].cards.last().action, SettingsAction::cloudSignIn);
    EXPECT_TRUE(signedOut[0].cards.last().value.isEmpty());

    const QList<SettingsCategory> signedIn = buildSettingsCategories(
            DecoderPreference::automatic, "es", QStringLiteral("ana@example.com"), true, DeviceProfile::Setting::Auto);
    // The signed-out list had five cards with the sign-in one last, at index 4. The switch card
    // now has that place and sign-out follows at 5, which makes six.
    ASSERT_EQ(signedIn[0].cards.size(), 6);
    EXPECT_EQ(signedIn[0].cards[4].title, "Cambiar cuenta");
    EXPECT_EQ(signedIn[0].cards[4].subtitle, "Cierra sesión e inicia con otro email");
    EXPECT_EQ(signedIn[0].cards[4].value, "ana@example.com");
    EXPECT_EQ(signedIn[0].cards[5].title, "Cerrar sesión");
    EXPECT_EQ(signedIn[0].cards[5].value, "ana@example.com");
    EXPECT_EQ(signedIn[0].cards[5].action, SettingsAction::cloudSignOut);
    // No card carries the diagnostics, the refresh or the update check; none is disabled.
    for (const SettingsCategory &category : signedIn) {
        for (const SettingsCardData &card : category.cards) {
            EXPECT_NE(card.action, SettingsAction::exportDiagnostics);
            EXPECT_NE(card.action, SettingsAction::refreshPlaylist);
            EXPECT_NE(card.action, SettingsAction::checkForUpdate);
            EXPECT_FALSE(card.disabled);
            EXPECT_NE(card.kind, SettingsCardKind::info);
        }
    }
}

TEST_F(SettingsCatalogTest, ValuesShowTheClockTheDecoderAndTheDeviceMode)
{
    // The catalog is a temporary: cardWith points into it, and it lives until the end of the full
    // expression, just long enough for the value to be copied into the lambda's result. Keeping
    // the pointer instead would leave it dangling. The action asked for must have a card in the
    // catalog, since the pointer is followed unchecked.
    const auto valueOf = [](SettingsAction action, DecoderPreference decoder, bool use24h, DeviceProfile::Setting mode) {
        return cardWith(buildSettingsCategories(decoder, "es", std::nullopt, use24h, mode), action)->value;
    };
    const DecoderPreference a = DecoderPreference::automatic;
    EXPECT_EQ(valueOf(SettingsAction::timeFormat, a, true, DeviceProfile::Setting::Auto), "24 horas");
    EXPECT_EQ(valueOf(SettingsAction::timeFormat, a, false, DeviceProfile::Setting::Auto), "12 horas (AM / PM)");
    EXPECT_EQ(valueOf(SettingsAction::decoderPreference, DecoderPreference::software, true, DeviceProfile::Setting::Auto),
              "Software (compatibilidad)");
    EXPECT_EQ(valueOf(SettingsAction::deviceType, a, true, DeviceProfile::Setting::Tv), "TV");
    EXPECT_EQ(valueOf(SettingsAction::deviceType, a, true, DeviceProfile::Setting::Tablet), "Tablet");
    EXPECT_EQ(valueOf(SettingsAction::deviceType, a, true, DeviceProfile::Setting::Phone), "Teléfono");
    EXPECT_EQ(valueOf(SettingsAction::deviceType, a, true, DeviceProfile::Setting::Auto), "Automático");
    // Only the recordings card has an accent of its own.
    const QList<SettingsCategory> categories =
            buildSettingsCategories(a, "es", std::nullopt, true, DeviceProfile::Setting::Auto);
    for (const SettingsCategory &category : categories) {
        for (const SettingsCardData &card : category.cards) {
            // The number reads 0xAARRGGBB and fromRgba keeps the alpha: FF is opaque, E5 gives red
            // 229, 39 green 57 and 35 blue 53. Other cards must leave the optional empty instead
            // of holding a default colour.
            if (card.action == SettingsAction::openRecordings)
                EXPECT_EQ(card.accent, QColor::fromRgba(0xFFE53935));
            else
                EXPECT_FALSE(card.accent.has_value()) << qPrintable(card.title);
        }
    }
    // These label functions take no language argument, so they follow the current locale, unlike
    // the catalogs above, which were built with an explicit "es". TearDown undoes the switch.
    AppStrings::setCurrentLocale(QStringLiteral("en"));
    EXPECT_EQ(decoderPreferenceLabel(DecoderPreference::software), "Software (compatibility)");
    EXPECT_EQ(decoderPreferenceLabel(DecoderPreference::hardware), "Hardware");
    EXPECT_EQ(timeFormatLabel(false), "12 hours (AM / PM)");
}

// Every card text passes through the translation tables, so each must be a key of them
// unless the screen shows it as written; the cloud account's cards in each language.
TEST_F(SettingsCatalogTest, EveryTranslatedCardTextHasARowAndTheCloudCardsReadInEachLanguage)
{
    // Rows are keyed by their Spanish text, so a Spanish card text can be looked up directly. This
    // is why the catalogs below are built in "es": in another language the texts would be
    // translations, not keys.
    QSet<QString> keys;
    for (const QList<AppStrings::Row> *table : {&AppStrings::mainTable(), &AppStrings::secondTable()})
        for (const AppStrings::Row &row : *table)
            keys.insert(row.es);
    const QSet<QString> asWritten{"Idioma / Language", "English · Español · Português · Français", "ana@example.com"};
    // Two sign-in states by four device modes give eight catalogs, so the sign-in card, both
    // signed-in cards and the label of each device mode reach the check. The decoder stays
    // automatic and the clock 24-hour; labels for other choices are not looked up here.
    for (const std::optional<QString> &email : {std::optional<QString>(), std::optional<QString>("ana@example.com")}) {
        for (DeviceProfile::Setting mode : {DeviceProfile::Setting::Auto, DeviceProfile::Setting::Phone,
                                            DeviceProfile::Setting::Tablet, DeviceProfile::Setting::Tv}) {
            for (const SettingsCategory &category :
                 buildSettingsCategories(DecoderPreference::automatic, "es", email, true, mode)) {
                // A category subtitle has no exemption, unlike the card texts, which may be empty
                // or listed in asWritten.
                EXPECT_TRUE(keys.contains(category.subtitle)) << qPrintable(category.subtitle);
                for (const SettingsCardData &card : category.cards)
                    for (const QString &text : {card.title, card.subtitle, card.value})
                        EXPECT_TRUE(text.isEmpty() || asWritten.contains(text) || keys.contains(text)) << qPrintable(text);
            }
        }
    }

    struct Case {
        const char *language;
        QString signIn;
        QString switchAccount;
        QString switchSubtitle;
        QString signOut;
    };
    const QList<Case> cases{
        {"es", "Iniciar sesión", "Cambiar cuenta", "Cierra sesión e inicia con otro email", "Cerrar sesión"},
        {"en", "Sign in", "Switch account", "Signs out and signs in with another email", "Sign out"},
        {"pt", "Entrar", "Trocar conta", "Sai e entra com outro email", "Sair"},
        {"fr", "Se connecter", "Changer de compte", "Se déconnecte et se connecte avec un autre e-mail",
         "Se déconnecter"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language);
        const QString language = QString::fromLatin1(c.language);
        // The sign-in card and the two signed-in cards come from separate catalogs: one needs a
        // missing email, the others need one present. The current locale stays Spanish throughout,
        // so the texts have to follow the language argument.
        const QList<SettingsCategory> signedOut = buildSettingsCategories(
                DecoderPreference::automatic, language, std::nullopt, true, DeviceProfile::Setting::Auto);
        EXPECT_EQ(cardWith(signedOut, SettingsAction::cloudSignIn)->title, c.signIn);
        const QList<SettingsCategory> signedIn = buildSettingsCategories(
                DecoderPreference::automatic, language, QStringLiteral("ana@example.com"), true, DeviceProfile::Setting::Auto);
        EXPECT_EQ(cardWith(signedIn, SettingsAction::cloudSwitchAccount)->title, c.switchAccount);
        EXPECT_EQ(cardWith(signedIn, SettingsAction::cloudSwitchAccount)->subtitle, c.switchSubtitle);
        EXPECT_EQ(cardWith(signedIn, SettingsAction::cloudSignOut)->title, c.signOut);
    }
}
