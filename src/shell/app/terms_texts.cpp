/*
 * Builds the fixed wording of the terms screen from literals and build settings. The clause lists
 * are the source, and the long texts are made from them by joining. A changed wording does not by
 * itself ask users again, because TermsService stores 1 and takes a number above 0 as accepted.
 */
#include "shell/app/terms_texts.h"

#include "build_settings.h"

namespace tesk {

namespace {
// QStringLiteral works on a literal at compile time, so TESK_MAKER_NAME must expand to a quoted
// string, not to a variable or an expression.
QString maker()
{
    return QStringLiteral(TESK_MAKER_NAME);
}
// TESK_TERMS_URL must likewise be a quoted literal; clause 7 of both lists puts it between
// parentheses.
QString termsUrl()
{
    return QStringLiteral(TESK_TERMS_URL);
}
} // namespace

QString TermsTexts::title()
{
    return QStringLiteral("Términos y Condiciones · Terms & Conditions");
}

// The version number is typed into the literal and follows no build setting; only the maker's name
// does.
QString TermsTexts::versionLine()
{
    return QStringLiteral("TESK Player v1.9.223 · ") + maker();
}

// The clauses carry their numbers in the text, so adding or moving one means renumbering by hand,
// here and in englishClauses(), which keeps the same order and subjects. Clauses 3, 5 and 7 are
// put together at run time because a build setting stands inside them; the others are single
// literals, split only for line length.
QStringList TermsTexts::spanishClauses()
{
    return {
        QStringLiteral("1. TESK Player es únicamente un REPRODUCTOR multimedia. No provee, vende, aloja ni distribuye "
                       "canales, películas, series, radios ni ningún otro contenido."),
        QStringLiteral("2. El usuario agrega sus propias listas de reproducción (M3U u otras) y es el ÚNICO responsable "
                       "de la legalidad del contenido que cargue y de contar con los derechos o suscripciones necesarios "
                       "en su país."),
        QStringLiteral("3. ") + maker()
                + QStringLiteral(" no tiene afiliación con ningún proveedor de listas ni con las marcas o plataformas que "
                                 "aparezcan en los catálogos cargados por el usuario."),
        QStringLiteral("4. Los metadatos e imágenes (p. ej. TMDB) se usan solo con fines informativos. Las marcas y "
                       "logotipos pertenecen a sus dueños. Este producto usa la API de TMDB sin estar avalado ni "
                       "certificado por TMDB."),
        QStringLiteral("5. Privacidad: tus datos (listas, favoritos, historial y ajustes) se guardan localmente en este "
                       "equipo, y las contraseñas de las listas en el almacén seguro del sistema. Si inicias sesión con "
                       "una cuenta, esos datos se sincronizan con los servidores de ")
                + maker()
                + QStringLiteral(" solo para esa cuenta, cifrados en tránsito. Para mostrar carátulas y el clima, la app "
                                 "envía a servicios externos los títulos de tu catálogo y tu ubicación aproximada. "
                                 "Nunca vendemos tus datos."),
        QStringLiteral("6. La app se ofrece \"tal cual\", sin garantías de ningún tipo. El uso indebido de contenidos "
                       "puede violar leyes locales: verifica la legislación de tu país."),
        QStringLiteral("7. Al pulsar ACEPTAR confirmas que leíste y aceptas estos Términos y la Política de Privacidad (")
                + termsUrl() + QStringLiteral(")."),
    };
}

// Mirrors spanishClauses() clause by clause, with the build settings in the same three clauses. In
// clause 5 the possessive follows the maker's name directly, so the literal after it begins
// without a space.
QStringList TermsTexts::englishClauses()
{
    return {
        QStringLiteral("1. TESK Player is a media PLAYER only. It does not provide, sell, host or distribute channels, "
                       "movies, series, radio stations or any other content."),
        QStringLiteral("2. Users add their own playlists (M3U or others) and are SOLELY responsible for the legality of "
                       "the content they load and for holding the required rights or subscriptions in their country."),
        QStringLiteral("3. ") + maker()
                + QStringLiteral(" is not affiliated with any playlist provider or with the brands/platforms appearing "
                                 "in user-loaded catalogs."),
        QStringLiteral("4. Metadata and artwork (e.g. TMDB) are used for informational purposes only. Trademarks belong "
                       "to their owners. This product uses the TMDB API but is not endorsed or certified by TMDB."),
        QStringLiteral("5. Privacy: your data (playlists, favorites, history and settings) is stored locally on this "
                       "device, and playlist passwords in the system's secure store. If you sign in to an account, that "
                       "data is synced to ")
                + maker()
                + QStringLiteral("'s servers for that account only, encrypted in transit. To show artwork and weather, "
                                 "the app sends the titles in your catalog and your approximate location to outside "
                                 "services. Your data is never sold."),
        QStringLiteral("6. The app is provided \"as is\", without warranties of any kind. Misuse of content may violate "
                       "local laws: check your country's legislation."),
        QStringLiteral("7. By pressing ACCEPT you confirm you have read and agree to these Terms and the Privacy Policy (")
                + termsUrl() + QStringLiteral(")."),
    };
}

// Seven clauses give six separators: the empty line stands between clauses, with none before the
// first or after the last.
QString TermsTexts::spanishText()
{
    return spanishClauses().join(QStringLiteral("\n\n"));
}

QString TermsTexts::englishText()
{
    return englishClauses().join(QStringLiteral("\n\n"));
}

QString TermsTexts::exitLabel()
{
    return QStringLiteral("Salir · Exit");
}

// Clause 7 refers to this button as ACEPTAR and ACCEPT, so a new label needs a new wording there
// too.
QString TermsTexts::acceptLabel()
{
    return QStringLiteral("Aceptar · Accept");
}

// Unlike the title and the button labels, the hint is in Spanish only. It names the keys that
// TermsScreenController::handleKey acts on, so the two must change together.
QString TermsTexts::hint()
{
    return QStringLiteral("↑↓ desplazar texto · ←→ elegir · OK confirmar");
}

} // namespace tesk
