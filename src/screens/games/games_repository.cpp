/*
 * Builds the catalogue of the games screen from literals in the code: nothing is read from disk or
 * network and nothing is cached, so a caller owns the list it gets. Each category nests its rows,
 * and a small helper turns a row of UTF-8 literals into a GameItem.
 */
#include "screens/games/games_repository.h"

namespace tesk::games {

namespace {

// All six parameters are plain C strings, so two swapped arguments still compile. Keep each row in
// the order id, title, description, address, category key, credit.
GameItem game(const char *id, const char *title, const char *description, const char *address,
              const char *categoryKey, const char *credit)
{
    // The braces fill GameItem by position, and the fourth value is imageUrl, which no row
    // supplies. Reordering the members of GameItem needs the same change here. The literals hold
    // accented letters such as the "ú" of "Fútbol HTML5", hence fromUtf8.
    return GameItem{QString::fromUtf8(id),      QString::fromUtf8(title),       QString::fromUtf8(description),
                    QString(),                  QString::fromUtf8(address),     QString::fromUtf8(categoryKey),
                    QString::fromUtf8(credit)};
}

} // namespace

QList<GameCategory> GamesRepository::getCategories()
{
    // The key of a row differs from the title shown: the category titled "Deportes" holds a row
    // with the key "sports". Compare keys with keys, not with titles, and give a new row the key
    // of its neighbours.
    return {
        GameCategory{QStringLiteral("Arcade"), QStringLiteral("Juegos clásicos y retro"), QStringLiteral("sports_esports"),
                     0xFF6C63FF,
                     {game("snake", "Snake", "El clásico juego de la serpiente", "https://playsnake.org/", "arcade",
                           "Classic"),
                      game("tetris", "Tetris", "Acomoda los bloques", "https://tetris.com/play-tetris", "arcade",
                           "Tetris Company"),
                      game("pacman", "Pac-Man", "Come puntos, evita fantasmas", "https://www.google.com/logos/2010/pacman10-i.html",
                           "arcade", "Namco")}},
        GameCategory{QStringLiteral("Puzzle"), QStringLiteral("Desafía tu mente"), QStringLiteral("extension"), 0xFF00BCD4,
                     {game("2048", "2048", "Une los números hasta 2048", "https://play2048.co/", "puzzle",
                           "Gabriele Cirulli"),
                      game("sudoku", "Sudoku", "El clásico puzzle de números", "https://sudoku.com/", "puzzle",
                           "Classic")}},
        GameCategory{QStringLiteral("Deportes"), QStringLiteral("Juegos de acción deportiva"), QStringLiteral("sports_soccer"),
                     0xFF4CAF50,
                     {game("football", "Fútbol HTML5", "Juega fútbol en tu TV", "https://www.miniclip.com/games/en/",
                           "sports", "Miniclip")}},
        GameCategory{QStringLiteral("Trivia"), QStringLiteral("Pon a prueba tu conocimiento"), QStringLiteral("quiz"),
                     0xFFFF9800,
                     {game("trivia_general", "Trivia General", "Preguntas de cultura general", "https://opentdb.com/",
                           "trivia", "Open Trivia")}},
        GameCategory{QStringLiteral("Estrategia"), QStringLiteral("Juegos de mesa para pensar"), QStringLiteral("military_tech"),
                     0xFFFFD700,
                     {game("chess", "Ajedrez", "Juega contra la IA o en línea", "https://lichess.org/", "strategy",
                           "Lichess")}},
    };
}

} // namespace tesk::games
