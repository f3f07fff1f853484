/*
 * Checks the Spanish wording of playback errors for each kind of source, and how a diagnosis
 * chooses between a dead server and a missing connection. The tests compare PlayerErrorMessages
 * with literal texts first; the diagnosis test then compares results with those same functions, so
 * it depends only on which message is picked. The network is replaced by a stub with a fixed
 * answer. The current locale is shared state, which is why the fixture sets and restores it around
 * each test.
 */
#include "playback/engine/player_error_messages.h"
#include "playback/engine/reachability_stub.h"

#include "platform/i18n/app_strings.h"
#include "support/qstring_printer.h"
#include "support/wait.h"

#include <gtest/gtest.h>

using namespace tesk;

namespace {

struct SpanishTexts : ::testing::Test {
    // The texts are looked up in the current locale, so it must be Spanish before a test body asks
    // for one. TearDown runs even after a failed assertion, which keeps Spanish from leaking into
    // later tests of the same process.
    void SetUp() override { AppStrings::setCurrentLocale(QStringLiteral("es")); }
    void TearDown() override { AppStrings::setCurrentLocale(QStringLiteral("en")); }
};

PlayableSource sourceOf(bool isLive, bool isRadio)
{
    PlayableSource source;
    source.url = QStringLiteral("http://example.com/x");
    source.isLive = isLive;
    source.isRadio = isRadio;
    return source;
}

} // namespace

TEST_F(SpanishTexts, TextsFollowTheKindOfSourceRadioFirst)
{
    const PlayableSource radio = sourceOf(false, true);
    const PlayableSource live = sourceOf(true, false);
    const PlayableSource film = sourceOf(false, false);
    // A source flagged both ways does not arise, but radio must win if it did.
    const PlayableSource both = sourceOf(true, true);
    struct Case {
        // A pointer, because having no source is a case of its own: null gets the same three texts
        // as a film.
        const PlayableSource *source;
        QString invalid, serverDown, fallback;
    };
    const Case cases[] = {
        {&radio, QStringLiteral("Esta estación no tiene un enlace reproducible."),
            QStringLiteral("La estación no responde.\nEl servidor puede estar caído."),
            QStringLiteral("Estación de radio no disponible en este momento.")},
        {&both, QStringLiteral("Esta estación no tiene un enlace reproducible."),
            QStringLiteral("La estación no responde.\nEl servidor puede estar caído."),
            QStringLiteral("Estación de radio no disponible en este momento.")},
        {&live, QStringLiteral("Este canal no tiene un enlace reproducible."),
            QStringLiteral("El canal no responde.\nEl servidor de tu proveedor "
                           "puede estar caído."),
            QStringLiteral("Canal no disponible en este momento.")},
        {&film, QStringLiteral("No hay un enlace reproducible para este contenido."),
            QStringLiteral("El servidor no responde.\nPuede estar caído o el "
                           "contenido ya no está disponible."),
            QStringLiteral("No se pudo reproducir este contenido.\nPuede estar "
                           "fuera de línea o no disponible por ahora.")},
        {nullptr, QStringLiteral("No hay un enlace reproducible para este contenido."),
            QStringLiteral("El servidor no responde.\nPuede estar caído o el "
                           "contenido ya no está disponible."),
            QStringLiteral("No se pudo reproducir este contenido.\nPuede estar "
                           "fuera de línea o no disponible por ahora.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.invalid.toStdString());
        EXPECT_EQ(PlayerErrorMessages::forInvalidLink(c.source), c.invalid);
        EXPECT_EQ(PlayerErrorMessages::forServerDown(c.source), c.serverDown);
        EXPECT_EQ(PlayerErrorMessages::defaultFor(c.source), c.fallback);
    }
    EXPECT_EQ(PlayerErrorMessages::forOffline(),
        QStringLiteral("Sin conexión a internet.\nComprueba tu red y vuelve a intentarlo."));
    // A live preview passes no source, yet its text must equal the fallback of a live channel
    // above.
    EXPECT_EQ(PlayerErrorMessages::forLivePreview(), QStringLiteral("Canal no disponible en este momento."));
}

TEST_F(SpanishTexts, DiagnosisTellsServerDownFromOffline)
{
    const PlayableSource radio = sourceOf(false, true);
    tesk::testing::ReachabilityStub online(true);
    // With internet at hand the fault lies with the server, so the answer is the server text for
    // this kind of source.
    EXPECT_EQ(tesk::testing::waitFor(PlayerErrorMessages::diagnose(radio, &online)),
        PlayerErrorMessages::forServerDown(&radio));
    tesk::testing::ReachabilityStub offline(false);
    EXPECT_EQ(
        tesk::testing::waitFor(PlayerErrorMessages::diagnose(radio, &offline)), PlayerErrorMessages::forOffline());
    // Without a source the network is still asked, and the general server text comes back.
    EXPECT_EQ(tesk::testing::waitFor(PlayerErrorMessages::diagnose(std::nullopt, &online)),
        PlayerErrorMessages::forServerDown(nullptr));
    // One probe for the radio and one for the missing source: each diagnosis asks anew. The
    // offline stub keeps its own count.
    EXPECT_EQ(online.probes, 2);
}

TEST(PlayerErrorMessagesLanguage, TextsFollowTheInterfaceLanguage)
{
    // This test has no fixture, so it sets the locale itself. It pins no English wording, only
    // that the text is present and differs from the Spanish one.
    AppStrings::setCurrentLocale(QStringLiteral("en"));
    const QString english = PlayerErrorMessages::forOffline();
    EXPECT_NE(english, QStringLiteral("Sin conexión a internet.\nComprueba tu red y vuelve a intentarlo."));
    EXPECT_FALSE(english.isEmpty());
}
